// How much one time step amplifies a perturbation, measured with the run's
// own step, and the largest step that keeps that amplification bounded.
//
// A perturbation of the solution evolves by the homogeneous step: the step
// with the boundary data set to zero. Its growth per step g (the
// spectral radius of that step) is measured by power iteration on the step
// itself, never on a formed matrix: forming A^-1·P·E rounds it and adds
// growth that the run does not have.
#pragma once

#include <cmath>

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
  bool overflowed = false;  // a step gave values that are not finite: g is +inf
  // |step(v) - v| for the unit start v: near rounding, the step is the
  // identity to rounding and no growth can be read from it (NaN: not taken).
  double first_change = NAN;
};

constexpr int kGrowthCheckEvery = 10;

// Power iteration on the step, accelerated: the iterates from one step of a
// seeded random vector are orthogonalised against each other (Arnoldi, in
// the 2-norm), and g is the spectral radius of the step on their span. The
// dominant eigenvalues come in complex-conjugate pairs and cluster in
// modulus, so plain norm ratios oscillate and creep for thousands of steps;
// the span resolves the outermost eigenvalues in tens to a hundred or two.
// Eigenvalues that crowd together near the largest modulus (RK4's slow modes
// near |R| = 1) are not separated in that many steps: g then creeps up and
// the probe ends unconverged.
// Every kGrowthCheckEvery steps g is re-evaluated; the probe stops once at
// least min_steps steps are done and g moved by at most
// tolerance·max(|g - 1|, 1e-4) since the last evaluation (converged), when
// the span stops growing (g exact), or after max_steps steps, or as soon as
// a step gives values that are not finite (overflowed). Obtains and
// gives back max_steps vectors of step.size entries and a few small
// matrices through the checked allocators.
[[nodiscard]] GrowthEstimate estimate_growth(const HomogeneousStep& step,
                                             const GrowthProbeSettings& settings);

// The forward-Euler homogeneous step of a run on its right-hand side: solve_with
// on the stored factors (the coefficients), then the interior rows of the next
// right-hand side from mult_matrix_vec on run.step_matrix, boundary and
// polynomial rows 0. context is the Run; run.scratch is the scratch.
void euler_homogeneous_step(void* context, double* state);

// The growth of a time scheme at the step stept: builds whatever the scheme
// needs for that step from the run's factors, then runs estimate_growth on
// its homogeneous step.
using GrowthAtStep = GrowthEstimate (*)(Run& run, double stept,
                                        const GrowthProbeSettings& settings);

// The GrowthAtStep of forward Euler: fills run.step_matrix (already obtained)
// for stept and measures euler_homogeneous_step with it on run.factors; run.scratch is scratch.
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
};

constexpr ProbedScheme kEulerScheme = {"forward-Euler", euler_growth, true, operator_radius};
constexpr ProbedScheme kRk4Scheme = {"fourth-order Runge-Kutta", rk4_growth, false,
                                     operator_radius};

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
[[nodiscard]] StabilityReport assess_stability(Run& run, double stept, double tmax,
                                               const ProbedScheme& scheme = kEulerScheme);

// The arrays the probe needs for n nodes per side, obtained with the checked
// allocators into run (a fresh Run, its solve and basis as the caller chose
// them): the mesh, the collocation matrix factored by factor_collocation
// (its factors and the right-hand side; then prepare_factors), the step matrix
// (filled by each GrowthAtStep) and the scratch. Returns the status of
// Factor; the factors must not be used after a positive one. release_run
// gives all of it back.
[[nodiscard]] int setup_probe_run(Run& run, int n);

// Whether the report may state g at stept and the amplification over the
// run: always for a g of at least 1; below 1 only from a probe that
// converged, and for RK4 below its step limit only from an exact one (its
// slow modes crowd at |R| = 1, and their creeping estimate is no evidence of
// damping).
[[nodiscard]] bool growth_shown(const StabilityReport& r, const ProbedScheme& scheme,
                                double stept);

// Why g at stept cannot be measured (e, the probe at stept, overflowed or
// is rounding; see StabilityReport::measurable), into text.
void format_unmeasurable(double stept, const GrowthEstimate& e, char* text, int size);

// Why the probe refuses a tmax <= 0.
constexpr const char* kProbeNeedsSteps =
    "--stability needs tmax > 0: a run without steps amplifies nothing";

// The --stability mode: builds the mesh, factors the collocation matrix,
// runs assess_stability and prints the report on the standard output; writes
// no data file. Returns the exit status: 0, or 1 when tmax <= 0 (nothing
// to amplify) or g at stept cannot be measured (the step overflows, or is so
// small that its growth is rounding), with a message on stderr, or the
// collocation matrix is singular. With --rk4 the RK4 step is probed. A g or
// an amplification below 1 is printed only from a probe that converged
// (for RK4 below its step limit, only from an exact one: its slow modes
// crowd at |R| = 1).
[[nodiscard]] int run_stability_probe(const RunArguments& args, const RunOptions& options);
