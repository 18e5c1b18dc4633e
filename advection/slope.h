// The slope of the method of lines, L(t)·u = -(a ∂/∂x + b ∂/∂y) of the
// expansion, in the two forms the schemes take it: from the coefficients
// with the derivative matrix (the implicit form), or from the nodal values
// with the derivative matrix formed in nodal values (--nodal). A flow whose
// velocity changes with time scales the matrix of t = 0 by its time factor.
// The RK4 stage loop (rk4.h) and the time-dependent forward-Euler step take
// a slope through this one record.
#pragma once

#include "advection/run.h"

namespace adv {

// out (the evolved rows, evolved_rows(run)) = the slope at time t of the
// stage values `stage` (N entries in a buffer of N + 6): `first` for the
// first stage of a step, whose stage values are the step's start.
struct Slope {
  void (*at)(void* context, double t, double* stage, bool first, double* out);
  void* context;
};

// The implicit form: the stage values fitted in place with the run's solve
// (the first stage's fit is first_fit, the step's start already fitted),
// then -(D·fit) on the evolved rows. frozen: the operator of t = 0, as the
// stability probe takes it, for every t.
struct ImplicitSlope {
  Run* run;
  const double* first_fit;  // N + 6
  bool frozen;
};
void implicit_slope(void* context, double t, double* stage, bool first, double* out);

// The nodal form: -(D·stage) with run.step_matrix the derivative matrix
// formed in nodal values.
struct NodalSlope {
  const Run* run;
  bool frozen;
};
void nodal_slope(void* context, double t, double* stage, bool first, double* out);

}  // namespace adv
