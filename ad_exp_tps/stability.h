// The stability probe: how much one time step amplifies a perturbation over
// a run, measured with the run's own step, and the largest step that keeps
// that amplification bounded.
//
// A perturbation of the solution evolves by the homogeneous step: the step
// with the boundary data set to zero (probed_schemes.h). Its growth per step
// g (the spectral radius of that step) is measured by estimate_growth.
#pragma once

#include "ad_exp_tps/probed_schemes.h"
#include "ad_exp_tps/run.h"
#include "ad_exp_tps/stability_trial.h"

namespace adv {

// Amplification over a run of tmax is kept under this. What the steps
// amplify is not rounding alone but every step's truncation error and the
// boundary forcing, about 1e-10 of the solution: measured at twice the
// recommended step (amplification near 1e11) a run ends with values of 6 to
// 9 where the pulse is 1, at the recommended one it is sound.
constexpr double kAmplificationLimit = 1e6;

// Below this |g - 1| (forward Euler) or this first_change (RK4, whose g may
// be 1 exactly: the operator has zero eigenvalues) one step changes a
// perturbation by no more than the probe's rounding: g, omega and the
// amplification cannot be measured.
constexpr double kSmallestMeasurableGrowth = 1e-11;
constexpr double kSmallestMeasurableChange = 1e-9;

// Everything the probe reports for one n, stept and tmax.
struct StabilityReport {
  GrowthEstimate at_step;      // g at the given stept
  double steps;                // steps of the run, ceil(tmax / stept)
  double log10_amplification;  // log10 of g^steps
  bool measurable;             // false: g overflowed or the step is too
                               // close to the identity (kSmallestMeasurable…);
                               // nothing else is set
  double omega;                // the radius of the operator, NaN when that
                               // probe did not converge or the scheme has none
  GrowthEstimate radius;       // the operator probe behind omega
  double largest_searched;     // min(tmax, 1/omega), or min(tmax, 100·stept)
                               // without omega
  double recommended_step;     // Euler: the largest probed step up to
                               // largest_searched whose amplification over
                               // tmax stayed under the limit; RK4: the step
                               // limit kRk4ImaginaryReach / omega; NaN if none
  GrowthEstimate at_recommended;
  double log10_amplification_recommended;
  int probes;  // growth probes run, the first one included

  // From the eigenvalues of L (n <= kLargestDenseSide; spectrum_known).
  bool spectrum_known;
  int spectrum_status;      // why not: dgeev's status, or kSpectrumTooLarge
  int eigenvalues;          // the interior nodes
  int positive_real;        // with a real part above 0
  int above_rounding;       // with a real part above spectrum_rounding
  double largest_real;      // the largest real part α
  double spectrum_radius;   // the largest modulus
  double spectrum_rounding;  // kRealPartRounding times the radius
  double spectrum_g;        // max |R(stept·λ)|: the exact growth per step
  double spectrum_g_recommended;  // the same at recommended_step (NaN without one)

  // Growth that no step cures: L has eigenvalues whose real part alone
  // amplifies by more than kAmplificationLimit over tmax, e^(α·tmax), however
  // small the step. α from the spectrum, or without it from g at stept
  // (growth_rate_estimate).
  double growth_rate;  // α, NaN where not known
  bool no_step_cures;
  double condition;    // of the collocation matrix

  // The recommendation from trial runs (measure_recommended_step); set by
  // recommend_by_trial, none while trial.runs is 0.
  MeasuredStep trial;
};

// Measures g at stept and omega (the scheme's radius_of_operator), then
// searches the step whose amplification over tmax
// is just under kAmplificationLimit: the rate ln(g)/h per unit time grows
// about linearly with the step h (ln g ≈ h·α + (h·ω)²/2, α the real part of
// the dominant eigenvalue of the semi-discrete operator), so the first guess
// takes α = 0 and later ones solve the line through the last two probes;
// each guess is probed. At most four probes. Steps
// beyond 1/ω are not searched: there a step no longer resolves the fastest
// mode, and with few steps the amplification stops growing with the step.
// Without the Euler growth law (RK4) there is no search: the recommended
// step is the step limit. When g at stept cannot be measured (overflow, or rounding) nothing else is
// probed. tmax > 0 and stept > 0 finite.
// With dense_spectrum false the eigenvalues of L are not computed (α then
// comes from g).
[[nodiscard]] StabilityReport assess_stability(Run& run, double stept, double tmax,
                                               const ProbedScheme& scheme = kEulerScheme,
                                               bool dense_spectrum = true);

// spectrum_status of a mesh beyond kLargestDenseSide.
constexpr int kSpectrumTooLarge = -2000;

// After assess_stability, with the probe's run given back if memory is
// short: unless no step cures the growth, the trial runs of setup from the
// probe's step (Euler: the amplification rule's; RK4: its limit) into
// r.trial.
void recommend_by_trial(StabilityReport& r, const TrialSetup& setup, double stept, double tmax);

// The arrays the probe needs for n nodes per side, obtained with the checked
// allocators into run (a fresh Run, its solve and basis as the caller chose
// them): the mesh, the collocation matrix factored by factor_collocation
// (its factors and the right-hand side; then prepare_factors), the step matrix
// (filled by each GrowthAtStep) and the scratch. Returns the status of
// Factor; the factors must not be used after a positive one. release_run
// gives all of it back.
[[nodiscard]] int setup_probe_run(Run& run, int n);

// As setup_probe_run on the nodes already in run.mesh (another node set).
[[nodiscard]] int setup_probe_on_mesh(Run& run);

// Within a tenth of the largest step searched, which later probes may still
// move a little.
[[nodiscard]] bool near_largest_searched(const StabilityReport& r, double h);

}  // namespace adv
