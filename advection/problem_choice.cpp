/*
 * Turns the user's choices into a Problem, or refuses them with a one-line reason. choose_problem
 * fills a local default record in a fixed order: flow before period and initial data before
 * radius, because those checks ask the chosen entry whether it reads the value. The number readers
 * share one strtod wrapper that moves a cursor, and each decides what may follow the number.
 */
#include "advection/problem_choice.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace adv {

namespace {

// A number from *text on, no leading space; *text moves past it.
bool read_leading_number(const char** text, double* value) {
  // strtod would skip leading space by itself, so it has to be refused beforehand. The cast
  // matters because isspace is undefined for negative char values.
  if (**text == '\0' || std::isspace(static_cast<unsigned char>(**text))) return false;
  char* end = nullptr;
  *value = std::strtod(*text, &end);
  // Nothing was converted. Text such as "inf" or "nan" does convert, so finiteness is left to
  // choose_problem.
  if (end == *text) return false;
  *text = end;
  return true;
}

}  // namespace

// *value can be written even on refusal: "2x" stores 2 and returns false because of the x.
bool read_number(const char* text, double* value) {
  return read_leading_number(&text, value) && *text == '\0';
}

// "0.5, 0.75" gives 0.5 and 0.75; "0.5 ,0.75" fails because the comma must follow the first number
// directly. A refusal can leave *first already set.
bool read_number_pair(const char* text, double* first, double* second) {
  if (!read_leading_number(&text, first) || *text != ',') return false;
  ++text;
  while (*text == ' ') ++text;
  return read_leading_number(&text, second) && *text == '\0';
}

// On refusal *problem is untouched. On success it is replaced whole, sigma included, which returns
// to its default, so a caller with its own sigma must set it afterwards.
bool choose_problem(const ProblemChoice& choice, Problem* problem, char* reason, int size) {
  Problem p{};
  if (choice.flow != nullptr) {
    p.flow = find_flow(choice.flow);
    if (p.flow == nullptr) {
      std::snprintf(reason, size, "unknown flow '%s' (diagonal, rotation or swirl)", choice.flow);
      return false;
    }
  }
  if (choice.velocity_given) {
    // Any named flow conflicts, even one with a constant velocity, since the flow set below would
    // replace it.
    if (choice.flow != nullptr) {
      std::snprintf(reason, size, "--velocity sets a constant flow: not with --flow %s",
                    choice.flow);
      return false;
    }
    if (!std::isfinite(choice.velocity[0]) || !std::isfinite(choice.velocity[1])) {
      std::snprintf(reason, size, "--velocity needs two finite numbers A,B");
      return false;
    }
    p.flow = &kConstantFlow;
    p.velocity_a = choice.velocity[0];
    p.velocity_b = choice.velocity[1];
  }
  if (choice.period_given) {
    // Asks the flow as settled above, so a period given without a flow name is tested against the
    // default flow.
    if (!p.flow->reads_period) {
      std::snprintf(reason, size, "--period is read by --flow swirl only");
      return false;
    }
    // Written as !(period > 0) so that NaN, which fails every comparison, is refused too.
    if (!(choice.period > 0.0) || !std::isfinite(choice.period)) {
      std::snprintf(reason, size, "--period needs a positive finite number, not %g",
                    choice.period);
      return false;
    }
    p.period = choice.period;
  }
  if (choice.initial != nullptr) {
    p.initial = find_initial_data(choice.initial);
    if (p.initial == nullptr) {
      std::snprintf(reason, size,
                    "unknown initial data '%s' (gaussian, cosine-bell or slotted-cylinder)",
                    choice.initial);
      return false;
    }
  }
  if (choice.center_given) {
    const double x = choice.center[0];
    const double y = choice.center[1];
    // The edges 0 and 1 are allowed; NaN and infinities fail the negated test, so no separate
    // finiteness check is needed.
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) {
      std::snprintf(reason, size, "--center %g,%g is outside the unit square", x, y);
      return false;
    }
    p.center_x = x;
    p.center_y = y;
  }
  if (choice.radius_given) {
    if (!p.initial->reads_radius) {
      std::snprintf(reason, size, "--radius is read by cosine-bell and slotted-cylinder only");
      return false;
    }
    if (!(choice.radius > 0.0) || !std::isfinite(choice.radius)) {
      std::snprintf(reason, size, "--radius needs a positive finite number, not %g",
                    choice.radius);
      return false;
    }
    p.radius = choice.radius;
  }
  if (choice.boundary != nullptr) {
    if (std::strcmp(choice.boundary, "inflow") == 0) {
      p.inflow_boundary = true;
    } else if (std::strcmp(choice.boundary, "all") != 0) {
      // "all" matches neither branch and keeps the default, inflow_boundary false.
      std::snprintf(reason, size, "unknown boundary '%s' (all or inflow)", choice.boundary);
      return false;
    }
  }
  *problem = p;
  return true;
}

}  // namespace adv
