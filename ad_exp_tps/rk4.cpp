#include "ad_exp_tps/rk4.h"

#include <cassert>

#include "ad_exp_tps/assembly.h"
#include "ad_exp_tps/pulse.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// The boundary rows n_interior … N-1 of values: the exact pulse at time t,
// or 0 for the homogeneous problem.
void set_boundary_rows(const Run& run, bool homogeneous, double t, double* values) {
  const Mesh& mesh = run.mesh;
  if (homogeneous) {
    fill(values + mesh.n_interior, mesh.n_total - mesh.n_interior, 0.0);
  } else {
    corrige_bc(mesh.x, mesh.y, mesh.n_interior, mesh.n_total, t, values);
  }
}

// out (N+6) = fit of the N nodal values: the collocation system's solution
// with right-hand side (values, 0, …, 0).
void fit_nodal_values(Run& run, const double* values, double* out) {
  const int N = run.mesh.n_total;
  copy(values, N, out);
  fill(out + N, kPolynomialTerms, 0.0);
  solve_with(run.factors, out);
}

// slope = -(D·coefficients) on the interior rows (the boundary rows are
// never read, nor written).
void stage_slope(const Run& run, const double* coefficients, double* slope) {
  assert(run.step_matrix_holds == StepMatrix::kDerivative);
  mult_matrix_rows(run.step_matrix, coefficients, run.mesh.n_interior,
                   run.mesh.n_total + kPolynomialTerms, slope);
  for (int i = 0; i < run.mesh.n_interior; ++i) slope[i] = -slope[i];
}

// One step of the nodal values u from t. stage_one is the fit of u (with its
// boundary rows as the step expects them); it is read before run.scratch
// is first written, so it may be run.scratch itself.
void rk4_step(Run& run, Rk4Work& work, double t, double stept, bool homogeneous,
              const double* stage_one, double* u) {
  const int interior = run.mesh.n_interior;
  double* rhs = run.scratch;
  stage_slope(run, stage_one, work.slope);
  copy(work.slope, interior, work.slope_sum);
  for (int k = 0; k < 3; ++k) {
    const double advance = kLaterStageTime[k] * stept;
    for (int i = 0; i < interior; ++i) rhs[i] = u[i] + advance * work.slope[i];
    set_boundary_rows(run, homogeneous, t + advance, rhs);
    fit_nodal_values(run, rhs, rhs);
    stage_slope(run, rhs, work.slope);
    for (int i = 0; i < interior; ++i)
      work.slope_sum[i] = work.slope_sum[i] + kLaterStageWeight[k] * work.slope[i];
  }
  for (int i = 0; i < interior; ++i) u[i] = u[i] + stept * work.slope_sum[i] / 6.0;
  set_boundary_rows(run, homogeneous, t + stept, u);
}

}  // namespace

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
  set_boundary_rows(run, true, 0.0, state);
  fit_nodal_values(run, state, run.scratch);
  rk4_step(run, work, 0.0, stept, true, run.scratch, state);
}

RunResult rk4_time_stepping(Run& run, double stept, double tmax) {
  const Mesh& mesh = run.mesh;
  Rk4Work work = rk4_setup(run);
  double* u = make_dvector_lf(mesh.n_total, ALLOC_HERE);
  // The initial values, the exact pulse at every node (corrige_bc from row
  // 0): the data collocation_setup fitted into run.coef.
  corrige_bc(mesh.x, mesh.y, 0, mesh.n_total, 0.0, u);

  const double t = step_until(run, u, stept, tmax, [&](double t_now) {
    rk4_step(run, work, t_now, stept, false, run.coef, u);
    fit_nodal_values(run, u, run.coef);
  });
  free_dvector_lf(u);
  free_rk4_work(work);

  RunResult result{t, 0.0, 0.0};
  evaluate_and_save(run, t, "numericat", "realt", "realnumericat", &result.e_rms, &result.e_inf);
  return result;
}

}  // namespace adv
