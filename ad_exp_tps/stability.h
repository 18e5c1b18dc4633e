// How much one time step amplifies a perturbation, measured with the run's
// own step, and the largest step that keeps that amplification bounded.
//
// A perturbation of the solution evolves by the homogeneous step: the step
// with the boundary data set to zero. Its growth per step g (the
// spectral radius of that step) is measured by power iteration on the step
// itself, never on a formed matrix: forming A^-1·P·E rounds it and adds
// growth that the run does not have.
#pragma once

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/run.h"

// One homogeneous step: advance(context, state) overwrites `state` (size
// entries) with the state one step later, computed exactly as the time
// scheme computes a step but with every boundary row of its right-hand sides
// set to zero (no boundary data, no source). It must be linear in the state
// and may use scratch arrays of its own (reached through context), but no
// others. For the collocation schemes the state is the right-hand side of the
// fit: interior nodal values, boundary and polynomial rows 0; the growth is
// then measured on the field, not on coefficients whose scale the
// conditioning of the matrix sets (for RK4, whose state is the N nodal
// values, rk4_growth supplies its step the same way: a time scheme is one
// advance function and one GrowthAtStep).
struct HomogeneousStep {
  void (*advance)(void* context, double* state);
  void* context;
  int size;
};

// The probe's settings.
struct GrowthProbeSettings {
  unsigned long long seed;  // of the random start vector
  int min_steps;            // steps before convergence is tested
  int max_steps;            // the cap
  double tolerance;         // relative to |g - 1|, see estimate_growth
};

// 200 steps at most; converged when g - 1 is settled to 0.1 %.
constexpr GrowthProbeSettings kDefaultGrowthProbe = {20261222ULL, 20, 200, 1e-3};

struct GrowthEstimate {
  double g;       // growth per step
  double spread;  // change of g over the last kGrowthCheckEvery steps (0: exact)
  int steps;      // steps taken
  bool converged;
};

constexpr int kGrowthCheckEvery = 10;

// Power iteration on the step, accelerated: the iterates from one step of a
// seeded random vector are orthogonalised against each other (Arnoldi, in
// the 2-norm), and g is the spectral radius of the step on their span. The
// dominant eigenvalues come in complex-conjugate pairs and cluster in
// modulus, so plain norm ratios oscillate and creep for thousands of steps;
// the span resolves the outermost eigenvalues in tens to a hundred or two.
// Every kGrowthCheckEvery steps g is re-evaluated; the probe stops once at
// least min_steps steps are done and g moved by at most
// tolerance·max(|g - 1|, 1e-4) since the last evaluation (converged), when
// the span stops growing (g exact), or after max_steps steps. Obtains and
// gives back max_steps vectors of step.size entries and a few small
// matrices through the checked allocators.
[[nodiscard]] GrowthEstimate estimate_growth(const HomogeneousStep& step,
                                             const GrowthProbeSettings& settings);

// The forward-Euler homogeneous step of a run on its right-hand side: run.solve
// on the stored factors (the coefficients), then the interior rows of the next
// right-hand side from mult_matrix_vec on run.evolution, boundary and
// polynomial rows 0. context is the Run; run.rhs is the scratch.
void euler_homogeneous_step(void* context, double* state);

// The growth of a time scheme at the step stept: builds whatever the scheme
// needs for that step from the run's factors, then runs estimate_growth on
// its homogeneous step.
using GrowthAtStep = GrowthEstimate (*)(Run& run, double stept,
                                        const GrowthProbeSettings& settings);

// The GrowthAtStep of forward Euler: fills run.evolution (already obtained)
// for stept and measures euler_homogeneous_step with it. run.collocation and
// run.pivot hold the factors; run.rhs is scratch.
[[nodiscard]] GrowthEstimate euler_growth(Run& run, double stept,
                                          const GrowthProbeSettings& settings);

// The GrowthAtStep of --rk4: fills run.evolution (already obtained) with the
// derivative matrix and measures rk4_homogeneous_step at stept on the N
// nodal values; the stage scratch is obtained and given back here.
[[nodiscard]] GrowthEstimate rk4_growth(Run& run, double stept,
                                        const GrowthProbeSettings& settings);

// A time scheme as the probe sees it.
struct ProbedScheme {
  const char* name;  // in the report's first line
  GrowthAtStep growth_at;
  // Whether ln g ≈ stept·α + (stept·omega)²/2 holds, as for forward Euler: it
  // gives the largest frequency omega and guides the step search. RK4 damps
  // small steps (|R(iz)|² = 1 - z⁶/72 + z⁸/576) and grows only past
  // |stept·omega| ≈ 2.8, where few steps amplify little however unstable
  // each is: for it only g at the given step is measured.
  bool euler_growth_law;
};

constexpr ProbedScheme kEulerScheme = {"forward-Euler", euler_growth, true};
constexpr ProbedScheme kRk4Scheme = {"fourth-order Runge-Kutta", rk4_growth, false};

// Amplification over a run of tmax is kept under this (rounding at 1e-16
// then stays below 1e-10).
constexpr double kAmplificationLimit = 1e6;

// Everything the probe reports for one n, stept and tmax.
struct StabilityReport {
  GrowthEstimate at_step;      // g at the given stept
  double steps;                // steps of the run, ceil(tmax / stept)
  double log10_amplification;  // log10 of g^steps
  double omega;                // sqrt(2·(g - 1)) / stept; NaN when g <= 1 or
                               // the scheme has no such rule
  double largest_searched;     // min(tmax, 1/omega) with the smallest omega
                               // of the probes, or min(tmax, 100·stept)
  double recommended_step;     // the largest probed step up to largest_searched
                               // whose amplification over tmax stayed under
                               // the limit; NaN if none
  GrowthEstimate at_recommended;
  double log10_amplification_recommended;
  int probes;  // growth probes run, the first one included
};

// Measures g at stept, then searches the step whose amplification over tmax
// is just under kAmplificationLimit: the rate ln(g)/h per unit time grows
// about linearly with the step h (ln g ≈ h·α + (h·ω)²/2, α the real part of
// the dominant eigenvalue of the semi-discrete operator), so the first guess
// takes α = 0 and later ones solve the line through the last two probes;
// each guess is probed. At most four probes. Steps
// beyond 1/ω are not searched: there a step no longer resolves the fastest
// mode, and with few steps the amplification stops growing with the step.
// Without the Euler growth law (RK4) only g at stept is measured: omega and
// the recommended step are NaN. tmax > 0 and stept > 0 finite.
[[nodiscard]] StabilityReport assess_stability(Run& run, double stept, double tmax,
                                               const ProbedScheme& scheme = kEulerScheme);

// The arrays the probe needs for n nodes per side, obtained with the checked
// allocators into run (a fresh Run, its solve and basis as the caller chose
// them): the mesh, the collocation matrix factored by Factor (pivots,
// condition; then run.prepare, if set), the evolution matrix (filled by
// euler_growth) and the right-hand side. Returns the status of Factor; the
// factors must not be used after a positive one. release_probe_run gives
// all of it back.
[[nodiscard]] int setup_probe_run(Run& run, int n);
void release_probe_run(Run& run);

// Why the probe refuses a tmax <= 0.
constexpr const char* kProbeNeedsSteps =
    "--stability needs tmax > 0: a run without steps amplifies nothing";

// The --stability mode: builds the mesh, factors the collocation matrix,
// runs assess_stability and prints the report on the standard output; writes
// no data file. Returns the exit status: 0, or 1 when tmax <= 0 (nothing
// to amplify), with a message on stderr, or the collocation matrix is
// singular. With --rk4 the RK4 step is probed.
[[nodiscard]] int run_stability_probe(const RunArguments& args, const RunOptions& options);
