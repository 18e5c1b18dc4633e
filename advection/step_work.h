// The scratch a time scheme's steps use, obtained by the scheme's prepare
// (schemes.h) from the checked allocators and given back by free_step_work.
#pragma once

namespace adv {

// Scratch of the RK4 stage loop: two vectors of N entries.
struct Rk4Work {
  double* slope;      // K_k of the stage in hand
  double* slope_sum;  // the weighted sum of the stages so far
};

// What a scheme holds between its steps; the arrays it does not use stay null.
struct StepWork {
  double* u = nullptr;      // N, the nodal values the RK4 and nodal schemes advance
  double* stage = nullptr;  // N, the nodal schemes' stage values (or the next step's)
  double* slope = nullptr;  // N, the slope of a time-dependent flow's Euler step
  Rk4Work rk4{};            // the RK4 stage loop's scratch
  // The N nodal values the progress observer is told of: run.rhs for
  // forward Euler, u for the others.
  const double* values = nullptr;
  // Set before prepare when tmax is not positive: the loop takes no step, so
  // a scheme may leave out what only its steps need.
  bool no_step = false;
};

// Gives back every array of work (null ones skipped) and clears it.
void free_step_work(StepWork& work);

}  // namespace adv
