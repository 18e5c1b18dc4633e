// Classical fourth-order Runge-Kutta time stepping (--rk4), the method of
// lines in nodal values on the same collocation factors as the forward-Euler
// run.
//
// With D the derivative matrix (fill_derivative_matrix, built where the
// evolution matrix would be) and fit(U) the solution of the collocation
// system with right-hand side (U, 0, …, 0) by solve_with, one step from t with
// nodal values u is, for the stages k = 1 … 4 with c = (0, ½, ½, 1):
//   U_k = u + c_k·stept·K_(k-1) on the interior rows (K_0 = 0), the boundary
//         rows the exact pulse at t + c_k·stept;
//   K_k = -(D·fit(U_k)) on the interior rows;
// then u ← u + stept·(((K_1 + 2·K_2) + 2·K_3) + K_4)/6 on the interior rows and
// the exact pulse at t + stept on the boundary rows; run.coef becomes fit(u).
// The first stage's fit is the previous step's run.coef (the same right-hand
// side), so a step takes four solves.
#pragma once

#include "ad_exp_tps/run.h"

namespace adv {

// The stages after the first (whose slope, at t, enters the sum with weight
// 1 as it is): their times as fractions of the step, and the weights of
// their slopes in the sum that is divided by 6 (the nodal RK4 step uses them
// too).
constexpr double kLaterStageTime[3] = {0.5, 0.5, 1.0};
constexpr double kLaterStageWeight[3] = {2.0, 2.0, 1.0};

// Scratch of the RK4 steps: two vectors of N entries, from the checked
// allocators.
struct Rk4Work {
  double* slope;      // K_k of the stage in hand
  double* slope_sum;  // the weighted sum of the stages so far
};

// Obtains the scratch for a mesh of `nodes` nodes.
[[nodiscard]] Rk4Work make_rk4_work(int nodes);

// Obtains the scratch, run.scratch and the N × (N+6) derivative matrix into
// run.step_matrix (both must be null; release_run gives them back).
[[nodiscard]] Rk4Work rk4_setup(Run& run);

// Gives back the scratch of rk4_setup.
void free_rk4_work(Rk4Work& work);

// One step of the homogeneous problem: the same as a step of the run with
// every boundary row (of u and of every stage) 0 instead of the exact pulse.
// state holds N nodal values; its boundary entries are set to 0 first and
// stay 0. Uses run.scratch and leaves run.rhs and run.coef alone; run must have
// its factors and have been through rk4_setup.
void rk4_homogeneous_step(Run& run, Rk4Work& work, double stept, double* state);

// The RK4 stage in place of time_stepping: builds the derivative matrix,
// starts from the exact pulse at the nodes (whose fit is run.coef from
// collocation_setup) and steps while t < tmax, with the same progress lines,
// empty line, final evaluation and files.
[[nodiscard]] RunResult rk4_time_stepping(Run& run, double stept, double tmax);

}  // namespace adv
