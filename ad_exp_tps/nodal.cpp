#include "ad_exp_tps/nodal.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "ad_exp_tps/inflow.h"
#include "ad_exp_tps/rk4.h"
#include "libs/fast_solve/fast_solve.h"
#include "libs/nodal/nodal_operator.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

void form_nodal_operator(Run& run, double stept, bool rk4, const double* coef, double* exact_step);  // defined below

// Whether the formed operator is the derivative matrix: for RK4, and for
// a time-dependent flow, whose Euler step scales it by the time factor.
bool derivative_form(const Run& run, bool rk4) { return rk4 || time_dependent(run.problem); }

// One Euler step of the nodal values u (N entries) from t; `next` holds
// N entries of scratch. A steady flow: u ← G·u on the evolved rows; a
// time-dependent one: u ← u + stept·slope(t).
void nodal_euler_step(Run& run, double t, double stept, bool homogeneous, double* u, double* next) {
  const int rows = evolved_rows(run);
  if (run.step_matrix_holds == StepMatrix::kNodalDerivative) {
    NodalSlope nodal{&run, homogeneous};
    nodal_slope(&nodal, t, u, true, next);
    for (int i = 0; i < rows; ++i) u[i] = u[i] + stept * next[i];
  } else {
    assert(run.step_matrix_holds == StepMatrix::kNodalEvolution);
    nodal_product(run.step_matrix, rows, run.mesh.n_total, u, next);
    copy(next, rows, u);
  }
  set_boundary_values(run, homogeneous, t + stept, u);
}

// One RK4 step of the nodal values u (boundary rows as the step expects them
// at t) to t + stept; `stage` holds N entries of scratch.
void nodal_rk4_step(Run& run, Rk4Work& work, double t, double stept, bool homogeneous, double* u,
                    double* stage) {
  NodalSlope nodal{&run, homogeneous};
  rk4_step(run, Slope{nodal_slope, &nodal}, work, t, stept, homogeneous, u, stage);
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
  set_boundary_values(*probe.run, true, 0.0, state);
  nodal_euler_step(*probe.run, 0.0, probe.stept, true, state, probe.scratch);
}

void nodal_rk4_probe_step(void* context, double* state) {
  NodalProbe& probe = *static_cast<NodalProbe*>(context);
  set_boundary_values(*probe.run, true, 0.0, state);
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

// Fills run.step_matrix (already obtained, N × (N+6)) with the evolution matrix
// for stept (or, for rk4, the derivative matrix) and turns its interior rows
// into G (D) in place, with the factors in run.factors (rearranged for
// the sweeps and restored bit for bit). When coef is not null, exact_step
// (n_interior entries) first receives the matrix's interior rows times coef:
// the run's own step (slope) from those coefficients.
void form_nodal_operator(Run& run, double stept, bool rk4, const double* coef, double* exact_step) {
  const Mesh& mesh = run.mesh;
  const int size = mesh.n_total + kPolynomialTerms;
  const int rows = evolved_rows(run);
  const bool derivative = derivative_form(run, rk4);
  if (derivative) {
    build_derivative_matrix(run);
  } else {
    build_evolution_matrix(run, stept);
  }
  if (coef != nullptr) mult_matrix_rows(run.step_matrix, coef, rows, size, exact_step);
  // The sweeps rearrange the factors as Factor left them, not FastSolve's.
  assert(run.factors.solve != FastSolve);
  CollocationFactors& factors = run.factors;
  final_multiplier_order(factors.lu, size, factors.pivot);
  form_nodal_rows(factors.lu, size, factors.pivot, run.step_matrix, rows);
  restore_multiplier_order(factors.lu, size, factors.pivot);
  run.step_matrix_holds = derivative ? StepMatrix::kNodalDerivative : StepMatrix::kNodalEvolution;
}

}  // namespace

double nodal_deviation(const Run& run, double stept, bool rk4, const double* u,
                       const double* exact_step) {
  const int interior = evolved_rows(run);
  double* formed_step = make_dvector_lf(interior, ALLOC_HERE);
  nodal_product(run.step_matrix, interior, run.mesh.n_total, u, formed_step);
  const double scale = derivative_form(run, rk4) ? stept : 1.0;
  double deviation = 0.0;
  for (int i = 0; i < interior && !std::isnan(deviation); ++i) {
    const double d = std::fabs(scale * formed_step[i] - scale * exact_step[i]);
    if (!(d <= deviation)) deviation = d;  // a NaN is kept
  }
  free_dvector_lf(formed_step);
  return deviation;
}

void report_nodal_deviation(double deviation) {
  // A NaN deviation fails this comparison and so gets the warning. Neither branch stops the run.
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

void print_growth_against_implicit(Run& run, double stept, const ProbedScheme& implicit_scheme,
                                   const GrowthEstimate& formed) {
  const GrowthEstimate implicit = implicit_scheme.growth_at(run, stept, kDefaultGrowthProbe);
  std::printf(
      "growth per step of the implicit step g = %.8f (%s); the formed step's differs by %.1e\n",
      implicit.g, implicit.converged ? "converged" : "not converged",
      std::fabs(formed.g - implicit.g));
}

void nodal_prepare(Run& run, double stept, bool rk4, StepWork* work) {
  const int N = run.mesh.n_total;
  work->u = make_dvector_lf(N, ALLOC_HERE);
  work->stage = make_dvector_lf(N, ALLOC_HERE);
  // The initial values: the data collocation_setup fitted into run.coef.
  copy(run.rhs, N, work->u);
  work->values = work->u;
  // Without a step no operator is needed: forming one would be the run's
  // longest stage for nothing.
  if (work->no_step) {
    if (!run.quiet) {
      std::fprintf(stderr,
                   "ad_exp_tps: --nodal: no step (tmax is not positive), so no nodal operator is "
                   "formed\n");
    }
    return;
  }
  run.step_matrix = make_dmatrix_lf(N, N + kPolynomialTerms, ALLOC_HERE);
  form_nodal_operator(run, stept, rk4, run.coef, work->stage);
  const double deviation = nodal_deviation(run, stept, rk4, work->u, work->stage);
  if (!run.quiet) report_nodal_deviation(deviation);
  if (rk4) work->rk4 = make_rk4_work(N);
}

void nodal_euler_prepare(Run& run, double stept, StepWork* work) {
  nodal_prepare(run, stept, false, work);
}

void nodal_rk4_prepare(Run& run, double stept, StepWork* work) {
  nodal_prepare(run, stept, true, work);
}

void nodal_euler_advance(Run& run, StepWork& work, double t, double stept) {
  nodal_euler_step(run, t, stept, false, work.u, work.stage);
}

void nodal_rk4_advance(Run& run, StepWork& work, double t, double stept) {
  nodal_rk4_step(run, work.rk4, t, stept, false, work.u, work.stage);
}

void nodal_finish(Run& run, StepWork& work) { fit_final_values(run, work.u); }

}  // namespace adv
