#include "ad_exp_tps/probed_schemes.h"

#include <cassert>

#include "ad_exp_tps/inflow.h"
#include "ad_exp_tps/rk4.h"
#include "libs/rbf.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// The forward-Euler homogeneous step of a run on its right-hand side: solve_with
// on the stored factors (the coefficients), then the interior rows of the next
// right-hand side from mult_matrix_vec on run.step_matrix, boundary and
// polynomial rows 0. context is the Run; run.scratch is the scratch.
void euler_homogeneous_step(void* context, double* state) {
  Run& run = *static_cast<Run*>(context);
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int size = N + kPolynomialTerms;
  assert(run.step_matrix_holds == StepMatrix::kEvolution);
  solve_with(run.factors, state);
  fill(run.scratch, size, 0.0);  // the boundary and polynomial rows stay 0
  mult_matrix_rows(run.step_matrix, state, evolved_rows(run), size, run.scratch);
  set_boundary_values(run, true, 0.0, run.scratch);
  copy(run.scratch, size, state);
}

}  // namespace

GrowthEstimate euler_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  build_evolution_matrix(run, stept);
  // The Euler state is a whole right-hand side, polynomial rows included; the other two probes
  // carry nodal values only.
  const HomogeneousStep step{euler_homogeneous_step, &run, run.mesh.n_total + kPolynomialTerms};
  return estimate_growth(step, settings);
}

void operator_step(void* context, double* state) {
  Run& run = *static_cast<Run*>(context);
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int size = N + kPolynomialTerms;
  assert(run.step_matrix_holds == StepMatrix::kDerivative);
  const int rows = evolved_rows(run);
  copy(state, N, run.scratch);
  set_boundary_values(run, true, 0.0, run.scratch);
  fill(run.scratch + N, kPolynomialTerms, 0.0);
  solve_with(run.factors, run.scratch);
  mult_matrix_rows(run.step_matrix, run.scratch, rows, size, state);
  for (int i = 0; i < rows; ++i) state[i] = -state[i];
  set_boundary_values(run, true, 0.0, state);
}

GrowthEstimate operator_radius(Run& run, const GrowthProbeSettings& settings) {
  build_derivative_matrix(run);
  const HomogeneousStep step{operator_step, &run, run.mesh.n_total};
  return estimate_growth(step, settings);
}

namespace {

// Bundles what an RK4 step needs, since the callback receives a single context pointer.
struct Rk4Probe {
  Run* run;
  Rk4Work work;
  double stept;
};

void rk4_probe_step(void* context, double* state) {
  Rk4Probe& probe = *static_cast<Rk4Probe*>(context);
  rk4_homogeneous_step(*probe.run, probe.work, probe.stept, state);
}

}  // namespace

GrowthEstimate rk4_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  build_derivative_matrix(run);
  Rk4Probe probe{&run, make_rk4_work(run.mesh.n_total), stept};
  const HomogeneousStep step{rk4_probe_step, &probe, run.mesh.n_total};
  const GrowthEstimate e = estimate_growth(step, settings);
  free_rk4_work(probe.work);
  return e;
}

}  // namespace adv
