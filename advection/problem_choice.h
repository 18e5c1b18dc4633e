// The problem as the user names it (--flow, --velocity, --initial, --center,
// --radius, --period, --boundary, or the Python module's keywords), checked
// and turned into the record a run carries. Each check gives its reason in
// one line.
#pragma once

#include "advection/problem.h"

namespace adv {

// What was given; a null name or a false *_given: the default.
struct ProblemChoice {
  const char* flow = nullptr;
  bool velocity_given = false;
  double velocity[2] = {1.0, 1.0};
  const char* initial = nullptr;
  bool center_given = false;
  double center[2] = {0.3, 0.3};
  bool radius_given = false;
  double radius = 0.15;
  bool period_given = false;
  double period = 1.5;
  const char* boundary = nullptr;
};

// "A,B": two numbers and a comma, nothing else (spaces after the comma
// allowed); false for anything else.
[[nodiscard]] bool read_number_pair(const char* text, double* first, double* second);

// One number, nothing else; false otherwise.
[[nodiscard]] bool read_number(const char* text, double* value);

// The problem of the choice into *problem; false with the reason (without
// "ad_exp_tps: ") when it is refused: an unknown flow, initial data or
// boundary name; --velocity with --flow; a velocity, centre, radius or
// period that is not finite; a centre outside the unit square; a radius or
// period not positive; --period without the swirl, --radius with the
// Gaussian.
[[nodiscard]] bool choose_problem(const ProblemChoice& choice, Problem* problem, char* reason,
                                  int size);

}  // namespace adv
