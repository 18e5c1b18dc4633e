// The local method's time schemes as the stability probe sees them: the
// homogeneous steps on the N nodal values (boundary values 0) and the
// semi-discrete operator L, whose radius gives RK4's step limit.
#pragma once

#include "advection/local_method.h"
#include "advection/probed_schemes.h"
#include "advection/run.h"
#include "advection/stability_eigenvalues.h"

namespace adv {

// The GrowthAtStep of the local method's forward Euler and RK4 on run.local.
[[nodiscard]] GrowthEstimate local_euler_growth(Run& run, double stept,
                                                const GrowthProbeSettings& settings);
[[nodiscard]] GrowthEstimate local_rk4_growth(Run& run, double stept,
                                              const GrowthProbeSettings& settings);
// The spectral radius of L on the advanced nodes.
[[nodiscard]] GrowthEstimate local_operator_radius(Run& run, const GrowthProbeSettings& settings);

constexpr ProbedScheme kLocalEulerScheme = {"forward-Euler (local stencils)", local_euler_growth,
                                            true, local_operator_radius, euler_factor};
constexpr ProbedScheme kLocalRk4Scheme = {"fourth-order Runge-Kutta (local stencils)",
                                          local_rk4_growth, false, local_operator_radius,
                                          rk4_factor};

// state (N entries) ← L·state on the evolved rows, the boundary values 0:
// one column of the semi-discrete operator from a unit state, as the dense
// spectrum forms it (stability_eigenvalues.h). slope: N entries of scratch.
void local_operator_step(Run& run, double* state, double* slope);

// The probe's run: the n × n mesh and method built on it for run.problem
// (method.settings set by the caller), run.local pointing to it, the inflow
// marks; release_run gives back the mesh and the marks.
void setup_local_probe_run(Run& run, int n, LocalMethod& method);

// As setup_local_probe_run on the nodes already in run.mesh (another node set).
void setup_local_probe_on_mesh(Run& run, LocalMethod& method);

}  // namespace adv
