/*
 * Measures how much homogeneous steps of the local method, or its bare operator, grow a vector of
 * N nodal values. A setup function builds the operator frozen at t = 0 and hands it to the run
 * through run.local; it has to come first, because the probes read the operator and the inflow set
 * from the run. Each estimate then pairs a callback with a context holding its scratch and passes
 * both to estimate_growth, which sees just a map from state to state.
 */
#include "ad_exp_tps/local_probe.h"

#include "ad_exp_tps/inflow.h"
#include "ad_exp_tps/local_run.h"

namespace adv {

namespace {

struct LocalProbe {
  Run* run;
  std::vector<double> stage, slope, slope_sum;  // N each
  double stept;
  bool rk4;
};

// Starts from t = 0 on each call, with boundary values 0, so repeated calls apply one and the same
// linear map.
void probe_step(void* context, double* state) {
  LocalProbe& p = *static_cast<LocalProbe*>(context);
  if (p.rk4) {
    local_rk4_step(*p.run, p.stage.data(), p.slope.data(), p.slope_sum.data(), 0.0, p.stept, true,
                   state);
  } else {
    local_euler_step(*p.run, p.slope.data(), 0.0, p.stept, true, state);
  }
}

GrowthEstimate local_growth(Run& run, double stept, const GrowthProbeSettings& settings,
                            bool rk4) {
  const std::size_t N = static_cast<std::size_t>(run.mesh.n_total);
  LocalProbe probe{&run, std::vector<double>(N), std::vector<double>(N), std::vector<double>(N),
                   stept, rk4};
  const HomogeneousStep step{probe_step, &probe, run.mesh.n_total};
  return estimate_growth(step, settings);
}

struct OperatorProbe {
  Run* run;
  std::vector<double> slope;
};

void operator_probe_step(void* context, double* state) {
  OperatorProbe& p = *static_cast<OperatorProbe*>(context);
  local_operator_step(*p.run, state, p.slope.data());
}

}  // namespace

// Replaces state by the operator's image of it. The boundary entries are zeroed first because the
// stencils of evolved rows read them.
void local_operator_step(Run& run, double* state, double* slope) {
  set_boundary_values(run, true, 0.0, state);
  local_slope(*run.local, 0.0, state, slope);
  const int rows = evolved_rows(run);
  for (int i = 0; i < run.mesh.n_total; ++i) state[i] = i < rows ? slope[i] : 0.0;
  // With inflow rows among the evolved ones, the loop above has just copied their slopes into
  // state; this zeroes them again.
  set_boundary_values(run, true, 0.0, state);
}

GrowthEstimate local_euler_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  return local_growth(run, stept, settings, false);
}

GrowthEstimate local_rk4_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  return local_growth(run, stept, settings, true);
}

GrowthEstimate local_operator_radius(Run& run, const GrowthProbeSettings& settings) {
  OperatorProbe probe{&run, std::vector<double>(run.mesh.n_total, 0.0)};
  const HomogeneousStep step{operator_probe_step, &probe, run.mesh.n_total};
  return estimate_growth(step, settings);
}

void setup_local_probe_run(Run& run, int n, LocalMethod& method) {
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  setup_local_probe_on_mesh(run, method);
}

void setup_local_probe_on_mesh(Run& run, LocalMethod& method) {
  method.problem = run.problem;
  method.frozen = true;  // a time-dependent flow probed at its operator of t = 0
  build_local_method(method, run.mesh);
  // The run keeps a bare pointer, so method must outlive the probes made on run.
  run.local = &method;
  const bool quiet = run.quiet;
  run.quiet = true;  // the probe's report says nothing of the inflow set
  setup_inflow(run);
  run.quiet = quiet;
}

}  // namespace adv
