#include "ad_exp_tps/nodal.h"

#include <cmath>
#include <cstdio>

#include "ad_exp_tps/assembly.h"
#include "ad_exp_tps/pulse.h"
#include "ad_exp_tps/rk4.h"
#include "libs/nodal_operator.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace {

// Stage times as fractions of the step and the stage weights of the sum
// divided by 6: those of rk4_time_stepping.
constexpr double kStageTime[4] = {0.0, 0.5, 0.5, 1.0};
constexpr double kStageWeight[4] = {1.0, 2.0, 2.0, 1.0};

// slope = -(D·values) on the interior rows.
void nodal_slope(const Run& run, const double* values, double* slope) {
  nodal_product(run.evolution, run.mesh.n_interior, run.mesh.n_total, values, slope);
  for (int i = 0; i < run.mesh.n_interior; ++i) slope[i] = -slope[i];
}

// One RK4 step of the nodal values u (boundary rows exact at t) to t + stept;
// `stage` holds N entries of scratch.
void nodal_rk4_step(const Run& run, Rk4Work& work, double t, double stept, double* u,
                    double* stage) {
  const Mesh& mesh = run.mesh;
  const int interior = mesh.n_interior;
  nodal_slope(run, u, work.slope);
  copy(work.slope, interior, work.slope_sum);
  for (int k = 1; k < 4; ++k) {
    const double advance = kStageTime[k] * stept;
    for (int i = 0; i < interior; ++i) stage[i] = u[i] + advance * work.slope[i];
    corrige_bc(mesh.x, mesh.y, interior, mesh.n_total, t + advance, stage);
    nodal_slope(run, stage, work.slope);
    for (int i = 0; i < interior; ++i)
      work.slope_sum[i] = work.slope_sum[i] + kStageWeight[k] * work.slope[i];
  }
  for (int i = 0; i < interior; ++i) u[i] = u[i] + stept * work.slope_sum[i] / 6.0;
  corrige_bc(mesh.x, mesh.y, interior, mesh.n_total, t + stept, u);
}

// run.coef = the fit of the N nodal values u, with the exact Solve.
void fit_final_values(Run& run, const double* u) {
  const int N = run.mesh.n_total;
  copy(u, N, run.coef);
  fill(run.coef + N, kPolynomialTerms, 0.0);
  run.solve(run.collocation, N + kPolynomialTerms, run.pivot, run.coef);
}

}  // namespace

double form_nodal_operator(Run& run, double stept, bool rk4, const double* u, const double* coef) {
  const Mesh& mesh = run.mesh;
  const int interior = mesh.n_interior;
  const int size = mesh.n_total + kPolynomialTerms;
  if (rk4) {
    fill_derivative_matrix(mesh, run.evolution);
  } else {
    fill_evolution_matrix(mesh, stept, run.evolution);
  }
  // The run's own step on the initial data, before the matrix is overwritten.
  double* exact_step = make_dvector_lf(interior, ALLOC_HERE);
  double* formed_step = make_dvector_lf(interior, ALLOC_HERE);
  mult_matrix_rows(run.evolution, coef, interior, size, exact_step);

  final_multiplier_order(run.collocation, size, run.pivot);
  form_nodal_rows(run.collocation, size, run.pivot, run.evolution, interior);
  restore_multiplier_order(run.collocation, size, run.pivot);

  nodal_product(run.evolution, interior, mesh.n_total, u, formed_step);
  const double scale = rk4 ? stept : 1.0;
  double deviation = 0.0;
  for (int i = 0; i < interior; ++i) {
    const double d = std::fabs(scale * formed_step[i] - scale * exact_step[i]);
    if (!(d <= deviation)) deviation = d;  // a NaN stays
    if (std::isnan(deviation)) break;
  }
  free_dvector_lf(formed_step);
  free_dvector_lf(exact_step);
  return deviation;
}

void report_nodal_deviation(double deviation) {
  if (deviation <= kNodalDeviationLimit) {
    std::fprintf(stderr,
                 "ad_exp_tps: --nodal: one step of the formed operator on the initial data "
                 "differs from the exact step by %.1e\n",
                 deviation);
  } else {
    std::fprintf(stderr,
                 "ad_exp_tps: warning: --nodal: one step of the formed operator on the initial "
                 "data differs from the exact step by %.1e (more than %.0e): it does not carry "
                 "this run's step; run without --nodal\n",
                 deviation, kNodalDeviationLimit);
  }
}

void nodal_homogeneous_step(const Run& run, double* state, double* scratch) {
  const Mesh& mesh = run.mesh;
  fill(state + mesh.n_interior, mesh.n_total - mesh.n_interior, 0.0);
  nodal_product(run.evolution, mesh.n_interior, mesh.n_total, state, scratch);
  copy(scratch, mesh.n_interior, state);
}

RunResult nodal_time_stepping(Run& run, double stept, double tmax, bool rk4) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int interior = mesh.n_interior;
  run.evolution = make_dmatrix_lf(N, N + kPolynomialTerms, ALLOC_HERE);
  double* u = make_dvector_lf(N, ALLOC_HERE);
  // The initial values: the data collocation_setup fitted into run.coef.
  copy(run.rhs, N, u);
  report_nodal_deviation(form_nodal_operator(run, stept, rk4, u, run.coef));

  double t = 0.0;
  if (rk4) {
    Rk4Work work = make_rk4_work(N);
    t = step_until(run, u, stept, tmax, [&](double t_now) {
      nodal_rk4_step(run, work, t_now, stept, u, run.rhs);
    });
    free_rk4_work(work);
  } else {
    double* next = make_dvector_lf(interior, ALLOC_HERE);
    t = step_until(run, u, stept, tmax, [&](double t_now) {
      nodal_product(run.evolution, interior, N, u, next);
      copy(next, interior, u);
      corrige_bc(mesh.x, mesh.y, interior, N, t_now + stept, u);
    });
    free_dvector_lf(next);
  }
  fit_final_values(run, u);
  free_dvector_lf(u);

  RunResult result{t, 0.0, 0.0};
  evaluate_and_save(run, t, "numericat", "realt", "realnumericat", &result.e_rms, &result.e_inf);
  return result;
}
