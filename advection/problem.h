// The problem a run solves: its flow, its initial data and which boundary
// nodes take the exact values. One record, chosen from the options and
// carried by the run; every stage asks it for velocities and exact values.
// The default record is today's problem: velocity (1, 1), the Gaussian pulse
// at (0.3, 0.3), every boundary node exact.
#pragma once

#include "advection/flows.h"
#include "advection/initial_data.h"

namespace adv {

struct Problem {
  const Flow* flow = &kDiagonalFlow;
  double velocity_a = 1.0;  // the constant flows' velocity (--velocity A,B)
  double velocity_b = 1.0;
  double period = 1.5;  // the swirl's T (--period)
  const InitialData* initial = &kGaussian;
  // The Gaussian's width: the program sets it from its second argument, as
  // it sets SIGMA; a run reads it here, so runs at once keep their own.
  double sigma = 0.01;
  double center_x = 0.3;  // the initial data's centre (--center X,Y)
  double center_y = 0.3;
  double radius = 0.15;          // the cosine bell's and the cylinder's R (--radius)
  bool inflow_boundary = false;  // --boundary inflow: only inflow nodes exact
};

// The exact solution at (x, y) and time t: the initial data at the foot of
// the characteristic. For the default problem, u_t(x, y, t) bit for bit.
[[nodiscard]] double exact_value(const Problem& problem, double x, double y, double t);

// out[i] = exact_value at (x[i], y[i]) for first <= i < end.
void exact_values(const Problem& problem, const double* x, const double* y, int first, int end,
                  double t, double* out);

// The velocity at (x, y) and time t.
void velocity_at(const Problem& problem, double x, double y, double t, double* a, double* b);

// Whether the velocity changes with time (the swirl).
[[nodiscard]] bool time_dependent(const Problem& problem);

// The flow's time factor at t (1 for a steady flow).
[[nodiscard]] double time_factor(const Problem& problem, double t);

// "flow rotation, initial cosine-bell at (0.5, 0.75) radius 0.15, boundary
// inflow": what the note adds for a problem that is not the default (only
// the parts that differ); empty for the default.
void format_problem(const Problem& problem, char* text, int size);

// The options that choose this problem, each followed by a space
// ("--flow rotation --center 0.5,0.75 "), for the commands the messages
// suggest; empty for the default problem.
void format_problem_options(const Problem& problem, char* text, int size);

}  // namespace adv
