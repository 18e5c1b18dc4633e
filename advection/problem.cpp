/*
 * Evaluates a Problem and writes it out as text. Velocities and exact values come from the
 * callbacks of the chosen flow and initial data. The two formatters compare the record with a
 * default-constructed one, so a changed default also changes what they leave out; one writes a
 * rounded description, the other options whose numbers read back exactly.
 */
#include "advection/problem.h"

#include <cstdio>
#include <cstdlib>

namespace adv {

// The profile receives the two offsets from foot_offset, not a position, so each flow and each
// profile must agree on the point they are measured from.
double exact_value(const Problem& problem, double x, double y, double t) {
  double dx = 0.0;
  double dy = 0.0;
  problem.flow->foot_offset(problem, x, y, t, &dx, &dy);
  return problem.initial->profile(problem, dx, dy);
}

void exact_values(const Problem& problem, const double* x, const double* y, int first, int end,
                  double t, double* out) {
  // x, y and out share the index i, and entries outside [first, end) stay untouched, so a caller
  // can fill one array in separate ranges.
  for (int i = first; i < end; ++i) out[i] = exact_value(problem, x[i], y[i], t);
}

void velocity_at(const Problem& problem, double x, double y, double t, double* a, double* b) {
  problem.flow->velocity(problem, x, y, t, a, b);
}

bool time_dependent(const Problem& problem) { return problem.flow->time_factor != nullptr; }

double time_factor(const Problem& problem, double t) {
  return time_dependent(problem) ? problem.flow->time_factor(problem, t) : 1.0;
}

void format_problem(const Problem& problem, char* text, int size) {
  const Problem d{};
  char flow[96] = "";
  char initial[128] = "";
  // A flow that reads the velocity is described even at (1, 1), and one with a period even at the
  // default period; only the last case compares with the default flow.
  if (problem.flow->reads_velocity) {
    std::snprintf(flow, sizeof flow, "flow velocity (%g, %g)", problem.velocity_a,
                  problem.velocity_b);
  } else if (problem.flow->reads_period) {
    std::snprintf(flow, sizeof flow, "flow %s, period %g", problem.flow->name, problem.period);
  } else if (problem.flow != d.flow) {
    std::snprintf(flow, sizeof flow, "flow %s", problem.flow->name);
  }
  if (problem.initial != d.initial || problem.center_x != d.center_x ||
      problem.center_y != d.center_y) {
    char radius[48] = "";
    if (problem.initial->reads_radius)
      std::snprintf(radius, sizeof radius, ", radius %g", problem.radius);
    std::snprintf(initial, sizeof initial, "initial %s at (%g, %g)%s", problem.initial->name,
                  problem.center_x, problem.center_y, radius);
  }
  const char* boundary = problem.inflow_boundary ? "boundary inflow" : "";
  const char* parts[3] = {flow, initial, boundary};
  int used = 0;
  text[0] = '\0';
  for (const char* part : parts) {
    // snprintf returns the length it wanted, not what it stored. After a cut, used can reach or
    // pass size, and this test keeps size - used from becoming zero or negative. size must be at
    // least 1 for the terminator above.
    if (part[0] == '\0' || used >= size) continue;
    used += std::snprintf(text + used, size - used, "%s%s", used > 0 ? ", " : "", part);
  }
}

namespace {

// The shortest %.*g text of v that reads back as v.
struct ShortestText {
  char text[32];
  // Six digits are tried first and 17 are enough for every finite double. 0.1 stops at once as
  // "0.1"; 1234567 gives 1.23457e+06 at six digits, which reads back as 1234570, so it takes
  // seven.
  explicit ShortestText(double v) {
    for (int digits = 6; digits <= 17; ++digits) {
      std::snprintf(text, sizeof text, "%.*g", digits, v);
      if (std::strtod(text, nullptr) == v) return;
    }
  }
};

}  // namespace

void format_problem_options(const Problem& problem, char* text, int size) {
  const Problem d{};
  int used = 0;
  text[0] = '\0';
  const auto add = [&](const char* format, auto... values) {
    if (used < size) used += std::snprintf(text + used, size - used, format, values...);
  };
  if (problem.flow->reads_velocity) {
    // The ShortestText temporaries live until the end of the full statement, so the pointers to
    // their text stay valid while add formats them.
    add("--velocity %s,%s ", ShortestText(problem.velocity_a).text,
        ShortestText(problem.velocity_b).text);
  } else if (problem.flow != d.flow) {
    add("--flow %s ", problem.flow->name);
  }
  // Unlike format_problem, this leaves out a period equal to the default, since the suggested
  // command would get it anyway.
  if (problem.flow->reads_period && problem.period != d.period)
    add("--period %s ", ShortestText(problem.period).text);
  if (problem.initial != d.initial) add("--initial %s ", problem.initial->name);
  if (problem.center_x != d.center_x || problem.center_y != d.center_y)
    add("--center %s,%s ", ShortestText(problem.center_x).text,
        ShortestText(problem.center_y).text);
  if (problem.initial->reads_radius && problem.radius != d.radius)
    add("--radius %s ", ShortestText(problem.radius).text);
  if (problem.inflow_boundary) add("--boundary inflow ");
}

}  // namespace adv
