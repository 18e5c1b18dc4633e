// Classical fourth-order Runge-Kutta time stepping (--rk4), the method of
// lines in nodal values on the same collocation factors as the forward-Euler
// run.
//
// With D the derivative matrix (fill_derivative_matrix, built where the
// evolution matrix would be) and fit(U) the solution of the collocation
// system with right-hand side (U, 0, …, 0) by solve_with, one step from t with
// nodal values u is, for the stages k = 1 … 4 with c = (0, ½, ½, 1):
//   U_k = u + c_k·stept·K_(k-1) on the interior rows (K_0 = 0), the boundary
//         rows the exact solution at t + c_k·stept;
//   K_k = -(D·fit(U_k)) on the interior rows;
// then u ← u + stept·(((K_1 + 2·K_2) + 2·K_3) + K_4)/6 on the interior rows and
// the exact solution at t + stept on the boundary rows; run.coef becomes fit(u).
// The first stage's fit is the previous step's run.coef (the same right-hand
// side), so a step takes four solves.
//
// With a flow other than (1, 1) D holds a ∂/∂x + b ∂/∂y, the rows the stages
// evolve are evolved_rows(run) (every row with --boundary inflow, the inflow
// rows then taking the exact values), and a time-dependent flow scales each
// stage's slope by its time factor at the stage's time.
#pragma once

#include "advection/run.h"
#include "advection/slope.h"
#include "advection/step_work.h"

namespace adv {

// The stages after the first (whose slope, at t, enters the sum with weight
// 1 as it is): their times as fractions of the step, and the weights of
// their slopes in the sum that is divided by 6.
constexpr double kLaterStageTime[3] = {0.5, 0.5, 1.0};
constexpr double kLaterStageWeight[3] = {2.0, 2.0, 1.0};

// One step of the N nodal values u from t to t + stept, the stage loop of
// every RK4 scheme: for k = 1 … 4 the stage values U_k (in `stage`, N + 6
// entries of scratch; U_1 is u itself) with boundary rows from
// set_boundary_values at t + c_k·stept (0 when homogeneous), K_k their slope,
// then u ← u + stept·(((K_1 + 2·K_2) + 2·K_3) + K_4)/6 on the evolved rows
// and the boundary values at t + stept. u's boundary rows must be as the
// step expects them at t.
void rk4_step(Run& run, const Slope& slope, Rk4Work& work, double t, double stept, bool homogeneous,
              double* u, double* stage);

// Obtains the scratch for a mesh of `nodes` nodes.
[[nodiscard]] Rk4Work make_rk4_work(int nodes);

// Obtains the scratch, run.scratch and the N × (N+6) derivative matrix into
// run.step_matrix (both must be null; release_run gives them back).
[[nodiscard]] Rk4Work rk4_setup(Run& run);

// Gives back the scratch of rk4_setup.
void free_rk4_work(Rk4Work& work);

// One step of the homogeneous problem: the same as a step of the run with
// every boundary row (of u and of every stage) 0 instead of the exact solution.
// state holds N nodal values; its boundary entries are set to 0 first and
// stay 0. Uses run.scratch and leaves run.rhs and run.coef alone; run must have
// its factors and have been through rk4_setup.
void rk4_homogeneous_step(Run& run, Rk4Work& work, double stept, double* state);

// The RK4 scheme's prepare and step (schemes.h): rk4_prepare builds the
// derivative matrix and the scratch (rk4_setup) and starts from the exact
// solution at the nodes (whose fit is run.coef from collocation_setup);
// rk4_advance takes one step and fits the new values into run.coef.
void rk4_prepare(Run& run, double stept, StepWork* work);
void rk4_advance(Run& run, StepWork& work, double t, double stept);

}  // namespace adv
