/*
 * Advances nodal values with one four-stage loop that gets its slopes through a callback, so the
 * run's own step and the homogeneous step differ in the fit they hand in and in how boundary rows
 * are set. The setup must come first, as it obtains the matrix and the scratch the steps use. The
 * run's step ends by fitting the new values into run.coef, and the next step's first stage reads
 * that fit, so the two must agree between steps.
 */
#include "advection/rk4.h"

#include <cassert>

#include "advection/inflow.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// out (N+6) = fit of the N nodal values: the collocation system's solution
// with right-hand side (values, 0, …, 0).
void fit_nodal_values(Run& run, const double* values, double* out) {
  const int N = run.mesh.n_total;
  copy(values, N, out);
  // The solve works in place, so leftovers in these six rows would enter the fit as data.
  fill(out + N, kPolynomialTerms, 0.0);
  solve_with(run.factors, out);
}

}  // namespace

void rk4_step(Run& run, const Slope& slope, Rk4Work& work, double t, double stept, bool homogeneous,
              double* u, double* stage) {
  const int rows = evolved_rows(run);
  slope.at(slope.context, t, u, true, work.slope);
  copy(work.slope, rows, work.slope_sum);
  for (int k = 0; k < 3; ++k) {
    const double advance = kLaterStageTime[k] * stept;
    // Stages start from u, not from the stage before, so u must stay untouched until the sum is
    // complete. With stept = 0.1 the advances are 0.05, 0.05 and 0.1.
    for (int i = 0; i < rows; ++i) stage[i] = u[i] + advance * work.slope[i];
    set_boundary_values(run, homogeneous, t + advance, stage);
    slope.at(slope.context, t + advance, stage, false, work.slope);
    for (int i = 0; i < rows; ++i)
      work.slope_sum[i] = work.slope_sum[i] + kLaterStageWeight[k] * work.slope[i];
  }
  // The weights 1 + 2 + 2 + 1 add up to the divisor, so a constant slope s moves u by exactly
  // stept·s, up to rounding.
  for (int i = 0; i < rows; ++i) u[i] = u[i] + stept * work.slope_sum[i] / 6.0;
  set_boundary_values(run, homogeneous, t + stept, u);
}

Rk4Work make_rk4_work(int nodes) {
  Rk4Work work{};
  work.slope = make_dvector_lf(nodes, ALLOC_HERE);
  work.slope_sum = make_dvector_lf(nodes, ALLOC_HERE);
  return work;
}

Rk4Work rk4_setup(Run& run) {
  const int N = run.mesh.n_total;
  run.step_matrix = make_dmatrix_lf(N, N + kPolynomialTerms, ALLOC_HERE);
  run.scratch = make_dvector_lf(N + kPolynomialTerms, ALLOC_HERE);
  build_derivative_matrix(run);
  return make_rk4_work(N);
}

void free_rk4_work(Rk4Work& work) {
  free_dvector_lf(work.slope);
  free_dvector_lf(work.slope_sum);
  work = Rk4Work{};
}

void rk4_homogeneous_step(Run& run, Rk4Work& work, double stept, double* state) {
  set_boundary_values(run, true, 0.0, state);
  fit_nodal_values(run, state, run.scratch);
  // The first stage's fit is read before the stages write run.scratch.
  ImplicitSlope implicit{&run, run.scratch, true};
  rk4_step(run, Slope{implicit_slope, &implicit}, work, 0.0, stept, true, state, run.scratch);
}

void rk4_prepare(Run& run, double, StepWork* work) {
  const Mesh& mesh = run.mesh;
  work->rk4 = rk4_setup(run);
  work->u = make_dvector_lf(mesh.n_total, ALLOC_HERE);
  // The initial values, the exact solution at every node: the data
  // collocation_setup fitted into run.coef.
  exact_values(run.problem, mesh.x, mesh.y, 0, mesh.n_total, 0.0, work->u);
  // An alias, not a copy: steps update u in place, so this pointer keeps showing the current
  // values.
  work->values = work->u;
}

void rk4_advance(Run& run, StepWork& work, double t, double stept) {
  ImplicitSlope implicit{&run, run.coef, false};
  rk4_step(run, Slope{implicit_slope, &implicit}, work.rk4, t, stept, false, work.u, run.scratch);
  fit_nodal_values(run, work.u, run.coef);
}

}  // namespace adv
