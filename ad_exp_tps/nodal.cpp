#include "ad_exp_tps/nodal.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "ad_exp_tps/assembly.h"
#include "ad_exp_tps/pulse.h"
#include "ad_exp_tps/rk4.h"
#include "libs/fast_solve/fast_solve.h"
#include "libs/nodal/nodal_operator.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// The boundary rows of values: the exact pulse at t, or 0 for the
// homogeneous step.
void set_boundary(const Mesh& mesh, bool homogeneous, double t, double* values) {
  if (homogeneous) {
    fill(values + mesh.n_interior, mesh.n_total - mesh.n_interior, 0.0);
  } else {
    corrige_bc(mesh.x, mesh.y, mesh.n_interior, mesh.n_total, t, values);
  }
}

// slope = -(D·values) on the interior rows.
void nodal_slope(const Run& run, const double* values, double* slope) {
  assert(run.step_matrix_holds == StepMatrix::kNodalDerivative);
  nodal_product(run.step_matrix, run.mesh.n_interior, run.mesh.n_total, values, slope);
  for (int i = 0; i < run.mesh.n_interior; ++i) slope[i] = -slope[i];
}

// One Euler step of the nodal values u (N entries) from t; `next` holds
// n_interior entries of scratch.
void nodal_euler_step(const Run& run, double t, double stept, bool homogeneous, double* u,
                      double* next) {
  assert(run.step_matrix_holds == StepMatrix::kNodalEvolution);
  nodal_product(run.step_matrix, run.mesh.n_interior, run.mesh.n_total, u, next);
  copy(next, run.mesh.n_interior, u);
  set_boundary(run.mesh, homogeneous, t + stept, u);
}

// One RK4 step of the nodal values u (boundary rows as the step expects them
// at t) to t + stept; `stage` holds N entries of scratch.
void nodal_rk4_step(const Run& run, Rk4Work& work, double t, double stept, bool homogeneous,
                    double* u, double* stage) {
  const int interior = run.mesh.n_interior;
  nodal_slope(run, u, work.slope);
  copy(work.slope, interior, work.slope_sum);
  for (int k = 0; k < 3; ++k) {
    const double advance = kLaterStageTime[k] * stept;
    for (int i = 0; i < interior; ++i) stage[i] = u[i] + advance * work.slope[i];
    set_boundary(run.mesh, homogeneous, t + advance, stage);
    nodal_slope(run, stage, work.slope);
    for (int i = 0; i < interior; ++i)
      work.slope_sum[i] = work.slope_sum[i] + kLaterStageWeight[k] * work.slope[i];
  }
  for (int i = 0; i < interior; ++i) u[i] = u[i] + stept * work.slope_sum[i] / 6.0;
  set_boundary(run.mesh, homogeneous, t + stept, u);
}

// run.coef = the fit of the N nodal values u, with the run's solve.
void fit_final_values(Run& run, const double* u) {
  const int N = run.mesh.n_total;
  copy(u, N, run.coef);
  fill(run.coef + N, kPolynomialTerms, 0.0);
  solve_with(run.factors, run.coef);
}

// The probes' homogeneous steps on N nodal values.
struct NodalProbe {
  Run* run;
  double stept;
  double* scratch;  // N entries
  Rk4Work work;     // RK4 only
};

void nodal_euler_probe_step(void* context, double* state) {
  NodalProbe& probe = *static_cast<NodalProbe*>(context);
  set_boundary(probe.run->mesh, true, 0.0, state);
  nodal_euler_step(*probe.run, 0.0, probe.stept, true, state, probe.scratch);
}

void nodal_rk4_probe_step(void* context, double* state) {
  NodalProbe& probe = *static_cast<NodalProbe*>(context);
  set_boundary(probe.run->mesh, true, 0.0, state);
  nodal_rk4_step(*probe.run, probe.work, 0.0, probe.stept, true, state, probe.scratch);
}

GrowthEstimate probe_growth(Run& run, double stept, bool rk4, const GrowthProbeSettings& settings) {
  form_nodal_operator(run, stept, rk4, nullptr, nullptr);
  const int N = run.mesh.n_total;
  NodalProbe probe{&run, stept, make_dvector_lf(N, ALLOC_HERE), Rk4Work{}};
  if (rk4) probe.work = make_rk4_work(N);
  const HomogeneousStep step{rk4 ? nodal_rk4_probe_step : nodal_euler_probe_step, &probe, N};
  const GrowthEstimate e = estimate_growth(step, settings);
  if (rk4) free_rk4_work(probe.work);
  free_dvector_lf(probe.scratch);
  return e;
}

}  // namespace

void form_nodal_operator(Run& run, double stept, bool rk4, const double* coef, double* exact_step) {
  const Mesh& mesh = run.mesh;
  const int size = mesh.n_total + kPolynomialTerms;
  if (rk4) {
    build_derivative_matrix(run);
  } else {
    build_evolution_matrix(run, stept);
  }
  if (coef != nullptr) mult_matrix_rows(run.step_matrix, coef, mesh.n_interior, size, exact_step);
  // The sweeps rearrange the factors as Factor left them, not FastSolve's.
  assert(run.factors.solve != FastSolve);
  CollocationFactors& factors = run.factors;
  final_multiplier_order(factors.lu, size, factors.pivot);
  form_nodal_rows(factors.lu, size, factors.pivot, run.step_matrix, mesh.n_interior);
  restore_multiplier_order(factors.lu, size, factors.pivot);
  run.step_matrix_holds = rk4 ? StepMatrix::kNodalDerivative : StepMatrix::kNodalEvolution;
}

double nodal_deviation(const Run& run, double stept, bool rk4, const double* u,
                       const double* exact_step) {
  const int interior = run.mesh.n_interior;
  double* formed_step = make_dvector_lf(interior, ALLOC_HERE);
  nodal_product(run.step_matrix, interior, run.mesh.n_total, u, formed_step);
  const double scale = rk4 ? stept : 1.0;
  double deviation = 0.0;
  for (int i = 0; i < interior && !std::isnan(deviation); ++i) {
    const double d = std::fabs(scale * formed_step[i] - scale * exact_step[i]);
    if (!(d <= deviation)) deviation = d;  // a NaN is kept
  }
  free_dvector_lf(formed_step);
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

GrowthEstimate nodal_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  return probe_growth(run, stept, false, settings);
}

GrowthEstimate nodal_rk4_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  return probe_growth(run, stept, true, settings);
}

void print_growth_against_implicit(Run& run, double stept, bool rk4, const GrowthEstimate& formed) {
  const GrowthEstimate implicit =
      (rk4 ? rk4_growth : euler_growth)(run, stept, kDefaultGrowthProbe);
  std::printf(
      "growth per step of the implicit step g = %.8f (%s); the formed step's differs by %.1e\n",
      implicit.g, implicit.converged ? "converged" : "not converged",
      std::fabs(formed.g - implicit.g));
}

RunResult nodal_time_stepping(Run& run, double stept, double tmax, bool rk4) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  run.step_matrix = make_dmatrix_lf(N, N + kPolynomialTerms, ALLOC_HERE);
  double* u = make_dvector_lf(N, ALLOC_HERE);
  double* scratch = make_dvector_lf(N, ALLOC_HERE);
  // The initial values: the data collocation_setup fitted into run.coef.
  copy(run.rhs, N, u);
  form_nodal_operator(run, stept, rk4, run.coef, scratch);
  const double deviation = nodal_deviation(run, stept, rk4, u, scratch);
  if (!run.quiet) report_nodal_deviation(deviation);

  double t = 0.0;
  if (rk4) {
    Rk4Work work = make_rk4_work(N);
    t = step_until(run, u, stept, tmax, [&](double t_now) {
      nodal_rk4_step(run, work, t_now, stept, false, u, scratch);
    });
    free_rk4_work(work);
  } else {
    t = step_until(run, u, stept, tmax,
                   [&](double t_now) { nodal_euler_step(run, t_now, stept, false, u, scratch); });
  }
  fit_final_values(run, u);
  free_dvector_lf(scratch);
  free_dvector_lf(u);

  RunResult result{t, 0.0, 0.0};
  evaluate_and_save(run, t, "numericat", "realt", "realnumericat", &result.e_rms, &result.e_inf);
  return result;
}

}  // namespace adv
