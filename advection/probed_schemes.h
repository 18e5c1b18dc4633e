// The time schemes as the stability probe sees them: each scheme's
// homogeneous step (the step with the boundary data set to zero, which a
// perturbation of the solution follows) on a run's factors, and the
// semi-discrete operator whose spectral radius bounds the step.
#pragma once

#include "advection/growth_estimate.h"
#include "advection/run.h"
#include "advection/stability_eigenvalues.h"

namespace adv {

// The growth of a time scheme at the step stept: builds whatever the scheme
// needs for that step from the run's factors, then runs estimate_growth on
// its homogeneous step.
using GrowthAtStep = GrowthEstimate (*)(Run& run, double stept,
                                        const GrowthProbeSettings& settings);

// The GrowthAtStep of forward Euler: fills run.step_matrix (already obtained)
// for stept and measures the homogeneous forward-Euler step with it on
// run.factors; run.scratch is scratch.
[[nodiscard]] GrowthEstimate euler_growth(Run& run, double stept,
                                          const GrowthProbeSettings& settings);

// The GrowthAtStep of --rk4: fills run.step_matrix (already obtained) with the
// derivative matrix and measures rk4_homogeneous_step at stept on the N
// nodal values; the stage scratch is obtained and given back here.
[[nodiscard]] GrowthEstimate rk4_growth(Run& run, double stept,
                                        const GrowthProbeSettings& settings);

// The semi-discrete operator L on the N nodal values, the slope of the
// method of lines: its boundary entries set to 0, the fit of the values with
// solve_with, then -(D·fit) on the interior rows with D the derivative matrix
// in run.step_matrix, the boundary rows 0. A forward-Euler step is I + stept·L,
// an RK4 step the quartic Taylor polynomial of stept·L. context is the Run;
// run.scratch is the scratch.
void operator_step(void* context, double* state);

// The spectral radius omega of L (estimate_growth on operator_step, to
// kOperatorProbe's tolerance): the largest frequency of the operator, which
// hardly depends on anything but n. Fills run.step_matrix (already obtained)
// with the derivative matrix.
[[nodiscard]] GrowthEstimate operator_radius(Run& run, const GrowthProbeSettings& settings);

// omega to a relative 1e-5 (the growth law's tolerance is relative to g - 1,
// here omega - 1).
constexpr GrowthProbeSettings kOperatorProbe = {20261222ULL, 20, 200, 1e-5};

// RK4 contains the imaginary axis up to |stept·omega| = 2√2: |R(iz)| < 1 for
// 0 < |z| < 2√2, and > 1 beyond.
constexpr double kRk4ImaginaryReach = 2.8284271247461903;

// A time scheme as the probe sees it.
struct ProbedScheme {
  const char* name;  // in the report's first line
  GrowthAtStep growth_at;
  // Whether ln g ≈ stept·α + (stept·omega)²/2 holds, as for forward Euler: it
  // guides the step search. RK4 damps
  // small steps (|R(iz)|² = 1 - z⁶/72 + z⁸/576) and grows only past
  // |stept·omega| ≈ 2.8, where few steps amplify little however unstable
  // each is: for it g at the given step is measured, and the step limit
  // kRk4ImaginaryReach/omega follows from the operator's own radius.
  bool euler_growth_law;
  // How omega is measured (null: it is not).
  GrowthEstimate (*radius_of_operator)(Run& run, const GrowthProbeSettings& settings) = nullptr;
  // |R(z)| of one step at z = stept·λ, for the growth from L's eigenvalues
  // (null: not used).
  AmplificationFactor factor = nullptr;
};

constexpr ProbedScheme kEulerScheme = {"forward-Euler", euler_growth, true, operator_radius,
                                       euler_factor};
constexpr ProbedScheme kRk4Scheme = {"fourth-order Runge-Kutta", rk4_growth, false,
                                     operator_radius, rk4_factor};

}  // namespace adv
