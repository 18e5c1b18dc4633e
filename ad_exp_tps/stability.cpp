#include "ad_exp_tps/stability.h"

#include <cmath>

#include "libs/rbf.h"
#include "varios1/allocation.h"

namespace adv {

namespace {

// The number of steps of a run: ceil(tmax / stept) (the accumulated time may
// add one more).
double run_steps(double stept, double tmax) { return std::ceil(tmax / stept); }

double log10_amplification(double g, double steps) { return steps * std::log10(g); }

// The spectrum of L where it is formed densely: its figures and the exact g
// at stept and at the recommended step.
void add_spectrum(StabilityReport& r, Run& run, double stept, const ProbedScheme& scheme) {
  if (scheme.factor == nullptr) return;
  if (run.mesh.n_side > kLargestDenseSide) {
    r.spectrum_status = kSpectrumTooLarge;
    return;
  }
  OperatorSpectrum s = operator_spectrum(run);
  r.spectrum_status = s.info;
  if (s.info == 0 && s.count > 0) {
    r.spectrum_known = true;
    r.eigenvalues = s.count;
    r.positive_real = s.positive_real;
    r.above_rounding = s.above_rounding;
    r.largest_real = s.largest_real;
    r.spectrum_radius = s.radius;
    r.spectrum_rounding = s.rounding_level;
    r.spectrum_g = growth_from_spectrum(s, stept, scheme.factor);
    r.spectrum_g_recommended = std::isnan(r.recommended_step)
                                   ? NAN
                                   : growth_from_spectrum(s, r.recommended_step, scheme.factor);
  }
  free_operator_spectrum(s);
}

// α without the spectrum: Euler's growth law ln g = h·α + (h·ω)²/2 at the
// probed step, RK4's ln g = h·α below its limit (its damping is of order
// (h·ω)⁶); NaN where g did not converge or is not above 1.
double growth_rate_estimate(const StabilityReport& r, double stept, const ProbedScheme& scheme) {
  const GrowthEstimate& e = r.at_step;
  if (!e.converged || !(e.g > 1.0) || std::isnan(r.omega)) return NAN;
  if (scheme.euler_growth_law) return std::log(e.g) / stept - stept * r.omega * r.omega / 2.0;
  if (stept * r.omega < kRk4ImaginaryReach) return std::log(e.g) / stept;
  return NAN;
}

// After the probes: the spectrum, and from it (or from g) α and whether any
// step can cure the growth.
void add_growth_rate(StabilityReport& r, Run& run, double stept, double tmax,
                     const ProbedScheme& scheme, bool dense_spectrum) {
  if (dense_spectrum) add_spectrum(r, run, stept, scheme);
  r.growth_rate = r.spectrum_known ? r.largest_real : growth_rate_estimate(r, stept, scheme);
  r.no_step_cures = r.growth_rate * tmax > std::log(kAmplificationLimit) &&
                    (!r.spectrum_known || r.largest_real > r.spectrum_rounding);
}

}  // namespace

// Within a tenth of the largest step searched, which later probes may still
// move a little.
bool near_largest_searched(const StabilityReport& r, double h) {
  return h >= 0.9 * r.largest_searched;
}

StabilityReport assess_stability(Run& run, double stept, double tmax, const ProbedScheme& scheme,
                                 bool dense_spectrum) {
  constexpr int kMaxProbes = 4;
  const double limit = std::log10(kAmplificationLimit);
  // Aim a little inside the limit; accept what lands in the top tenth below it.
  const double rate_aimed = 0.95 * limit * std::log(10.0) / tmax;

  StabilityReport r{};
  r.at_step = scheme.growth_at(run, stept, kDefaultGrowthProbe);
  r.probes = 1;
  r.steps = run_steps(stept, tmax);
  r.recommended_step = NAN;
  r.omega = NAN;
  r.measurable = !r.at_step.overflowed &&
                 (scheme.euler_growth_law
                      ? !(std::fabs(r.at_step.g - 1.0) < kSmallestMeasurableGrowth)
                      : !(r.at_step.first_change < kSmallestMeasurableChange));
  r.condition = run.factors.condition;
  r.growth_rate = NAN;
  if (!r.measurable) return r;
  r.log10_amplification = log10_amplification(r.at_step.g, r.steps);
  // omega from the operator itself: from g at a small step the real parts of
  // the eigenvalues (ln g ≈ stept·α + …) would pass for frequency.
  if (scheme.radius_of_operator != nullptr) {
    r.radius = scheme.radius_of_operator(run, kOperatorProbe);
    if (r.radius.converged && r.radius.g > 0.0) r.omega = r.radius.g;
  }
  if (!scheme.euler_growth_law) {
    r.recommended_step = kRk4ImaginaryReach / r.omega;
    add_growth_rate(r, run, stept, tmax, scheme, dense_spectrum);
    return r;
  }
  r.largest_searched = std::fmin(tmax, std::isnan(r.omega) ? 100.0 * stept : 1.0 / r.omega);

  double h = stept;
  GrowthEstimate e = r.at_step;
  double h_prev = NAN;
  double rate_prev = NAN;
  for (;;) {
    const double log10_amp = log10_amplification(e.g, run_steps(h, tmax));
    // A damping the probe did not converge to recommends nothing.
    const bool under = log10_amp <= limit && (e.g >= 1.0 || e.converged);
    if (under && h <= r.largest_searched && !(h <= r.recommended_step)) {
      r.recommended_step = h;
      r.at_recommended = e;
      r.log10_amplification_recommended = log10_amp;
    }
    // Done when the amplification is near the limit, or at the largest step
    // searched; just below that step, that step itself is probed next, so
    // that every start finds the same largest step.
    if (under && (log10_amp >= 0.9 * limit || !(h < r.largest_searched))) break;
    const bool below_largest = under && near_largest_searched(r, h);
    if (r.probes == kMaxProbes) break;
    // The rate per unit time: a line through the last two probes, or through
    // the origin (α = 0) from one, or four times the step if it decays.
    const double rate = std::log(e.g) / h;
    double next;
    if (!std::isnan(h_prev) && (rate - rate_prev) / (h - h_prev) > 0.0) {
      next = h + (rate_aimed - rate) * (h - h_prev) / (rate - rate_prev);
    } else if (rate > 0.0) {
      next = h * rate_aimed / rate;
    } else {
      next = 4.0 * h;
    }
    next = std::fmin(std::fmin(std::fmax(next, h / 100.0), 100.0 * h), r.largest_searched);
    if (below_largest) next = r.largest_searched;
    if (!(next > 0.0) || next == h) break;
    h_prev = h;
    rate_prev = rate;
    h = next;
    e = scheme.growth_at(run, h, kDefaultGrowthProbe);
    ++r.probes;
  }
  add_growth_rate(r, run, stept, tmax, scheme, dense_spectrum);
  return r;
}

void recommend_by_trial(StabilityReport& r, const TrialSetup& setup, double stept, double tmax) {
  if (!r.measurable || r.no_step_cures || setup.scheme == nullptr) return;
  const double guess = std::isnan(r.recommended_step) ? stept : r.recommended_step;
  r.trial = measure_recommended_step(setup, guess, tmax);
}

int setup_probe_run(Run& run, int n) {
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  return setup_probe_on_mesh(run);
}

int setup_probe_on_mesh(Run& run) {
  const int status = factor_collocation(run);
  if (status <= 0) prepare_factors(run.factors, run.fast_solve);
  const int size = run.mesh.n_total + kPolynomialTerms;
  run.step_matrix = make_dmatrix_lf(run.mesh.n_total, size, ALLOC_HERE);
  run.scratch = make_dvector_lf(size, ALLOC_HERE);
  return status;
}

}  // namespace adv
