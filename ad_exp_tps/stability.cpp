#include "ad_exp_tps/stability.h"

#include <cassert>
#include <cmath>
#include <cstdio>

#include "ad_exp_tps/assembly.h"
#include "ad_exp_tps/nodal.h"
#include "ad_exp_tps/rk4.h"
#include "libs/nup_cond.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace {

// splitmix64: a seeded, platform-independent sequence.
unsigned long long next_random(unsigned long long* state) {
  unsigned long long z = (*state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Uniform in [-1, 1).
double random_signed(unsigned long long* state) {
  return static_cast<double>(next_random(state) >> 11) * 0x1.0p-52 - 1.0;
}

// The 2-norm; where the plain sum of squares overflows or underflows, the
// same on v scaled by its largest entry (+inf or NaN when v is not finite).
double norm2(const double* v, int n) {
  const double plain = std::sqrt(dot(v, v, n));
  if (std::isfinite(plain) && plain > 1e-150) return plain;
  double largest = 0.0;
  for (int k = 0; k < n; ++k) {
    if (!std::isfinite(v[k])) return std::fabs(v[k]);
    largest = std::fmax(largest, std::fabs(v[k]));
  }
  if (largest == 0.0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += (v[k] / largest) * (v[k] / largest);
  return largest * std::sqrt(sum);
}

void scale(double* v, int n, double factor) {
  for (int k = 0; k < n; ++k) v[k] *= factor;
}

// Spectral radius of the m × m matrix h (rows of at least m entries), as
// ||h^K||^(1/K) with K = 2^40, by repeated squaring rescaled to a largest
// entry of 1 each time. The factor that norm adds to the limit (from the
// eigenvector basis) is taken to the power 1/K and vanishes. m·m doubles of
// work in a and b.
double spectral_radius(const double* const* h, int m, double* a, double* b) {
  for (int i = 0; i < m; ++i) copy(h[i], m, a + i * m);
  double log_radius = 0.0;
  double power = 1.0;
  for (int squaring = 0;; ++squaring) {
    double largest = 0.0;
    for (int k = 0; k < m * m; ++k) largest = std::fmax(largest, std::fabs(a[k]));
    if (largest == 0.0) return 0.0;  // nilpotent
    log_radius += std::log(largest) / power;
    if (squaring == 40) return std::exp(log_radius);
    scale(a, m * m, 1.0 / largest);
    fill(b, m * m, 0.0);
    for (int i = 0; i < m; ++i) {
      for (int k = 0; k < m; ++k) {
        const double aik = a[i * m + k];
        for (int j = 0; j < m; ++j) b[i * m + j] += aik * a[k * m + j];
      }
    }
    double* t = a;
    a = b;
    b = t;
    power *= 2.0;
  }
}

double log10_amplification(double g, double steps) { return steps * std::log10(g); }

// The number of steps of a run: ceil(tmax / stept) (the accumulated time may
// add one more).
double run_steps(double stept, double tmax) { return std::ceil(tmax / stept); }

// A value written as 1.8e+05, or as 10^1234 beyond the double range.
void print_power_of_ten(double log10_value) {
  if (std::isfinite(log10_value) && std::fabs(log10_value) < 300.0) {
    std::printf("%.2g", std::pow(10.0, log10_value));
  } else {
    std::printf("10^%.0f", log10_value);
  }
}

// "converged to 1e-04 in 120 steps" or "not converged: still moving by ...".
void print_convergence(const GrowthEstimate& e) {
  if (e.converged && e.spread == 0.0) {
    std::printf("exact after %d steps", e.steps);
  } else if (e.converged) {
    std::printf("converged to %.0e in %d steps", e.spread, e.steps);
  } else {
    std::printf("not converged: still moving by %.0e after %d steps", e.spread, e.steps);
  }
}

// g with as many decimals as its convergence supports (4 to 8); four
// digits from 10^4 on.
void print_growth(double g, double spread) {
  if (g >= 1e4) {
    std::printf("%.4g", g);
    return;
  }
  int digits = spread > 0.0 ? static_cast<int>(std::ceil(-std::log10(spread))) : 8;
  if (digits < 4) digits = 4;
  if (digits > 8) digits = 8;
  std::printf("%.*f", digits, g);
}

// Within a tenth of the largest step searched, which later probes may still
// move a little.
bool near_largest_searched(const StabilityReport& r, double h) {
  return h >= 0.9 * r.largest_searched;
}

// Rounded toward zero, so the printed step is never above the probed one.
double round_down_to_two_digits(double h) {
  const double unit = std::pow(10.0, std::floor(std::log10(h)) - 1.0);
  return std::floor(h / unit) * unit;
}

// "g = 1.01344 (converged ...)" and, on the next line, the amplification
// over the run; or, for a g that is not shown, that neither is known.
void print_growth_lines(const GrowthEstimate& e, double steps, double log10_amp, bool shown) {
  if (!shown) {
    std::printf("growth per step g: about 1, not resolved (estimate %.6f, ", e.g);
    print_convergence(e);
    std::printf("; no damping is shown)\n");
    std::printf("amplification over the run g^%.0f: not known, g is not resolved\n", steps);
    return;
  }
  std::printf("growth per step g = ");
  print_growth(e.g, e.spread);
  std::printf(" (");
  print_convergence(e);
  std::printf(")\n");
  std::printf("amplification over the run g^%.0f = ", steps);
  print_power_of_ten(log10_amp);
  std::printf("\n");
}

// The largest frequency, from the operator probe.
void print_omega(const StabilityReport& r) {
  if (std::isnan(r.omega)) {
    std::printf("largest frequency omega: not measured (the operator probe: ");
    print_convergence(r.radius);
    std::printf(")\n");
    return;
  }
  std::printf("largest frequency omega = %.4g (the operator's spectral radius, ", r.omega);
  print_convergence(r.radius);
  std::printf(")\n");
}

// RK4: the step limit and the recommended step.
void print_rk4_step_limit(const RunArguments& args, const StabilityReport& r) {
  if (std::isnan(r.omega)) return;
  std::printf("step limit 2 sqrt(2) / omega = %.4g, stept = %g is %s it: recommended stept = %.2g\n",
              r.recommended_step, args.stept, args.stept < r.recommended_step ? "below" : "above",
              round_down_to_two_digits(r.recommended_step));
}

// Euler: where RK4's limit, 2√2/omega, is well beyond the step Euler can
// take, says so with the command that probes it.
void print_rk4_suggestion(const RunArguments& args, const StabilityReport& r) {
  if (std::isnan(r.omega)) return;
  const double rk4_limit = round_down_to_two_digits(kRk4ImaginaryReach / r.omega);
  const double euler_step = std::isnan(r.recommended_step) ? args.stept : r.recommended_step;
  if (!(rk4_limit > 4.0 * euler_step)) return;
  std::printf(
      "--rk4 is stable up to about 2 sqrt(2) / omega = %.2g, %.0f times that step: see "
      "ad_exp_tps --rk4 --stability %d %g %.2g %g\n",
      rk4_limit, std::floor(rk4_limit / euler_step), args.n, args.sigma, rk4_limit, args.tmax);
}

void print_report(const RunArguments& args, const ProbedScheme& scheme, const StabilityReport& r) {
  std::printf("stability of the %s step: n = %d (N = %d), stept = %g, tmax = %g\n", scheme.name,
              args.n, args.n * args.n, args.stept, args.tmax);
  const bool shown = growth_shown(r, scheme, args.stept);
  print_growth_lines(r.at_step, r.steps, r.log10_amplification, shown);
  if (!scheme.euler_growth_law) {
    print_omega(r);
    print_rk4_step_limit(args, r);
    return;
  }
  print_omega(r);
  std::printf("largest step with an amplification over tmax = %g under %.0e: ", args.tmax,
              kAmplificationLimit);
  if (std::isnan(r.recommended_step)) {
    std::printf("none found in %d probes\n", r.probes);
    print_rk4_suggestion(args, r);
    return;
  }
  std::printf("stept = %.2g (g = ", round_down_to_two_digits(r.recommended_step));
  print_growth(r.at_recommended.g, r.at_recommended.spread);
  std::printf(", amplification ");
  print_power_of_ten(r.log10_amplification_recommended);
  std::printf(", ");
  print_convergence(r.at_recommended);
  std::printf(")");
  if (r.log10_amplification_recommended < 0.9 * std::log10(kAmplificationLimit)) {
    if (near_largest_searched(r, r.recommended_step)) {
      std::printf(", the largest step searched (%s)", r.largest_searched == args.tmax ? "tmax"
                                                      : std::isnan(r.omega)           ? "100 stept"
                                                                            : "stept = 1/omega");
    } else {
      std::printf(", where the search stopped: larger steps may do");
    }
  }
  std::printf("\n");
  print_rk4_suggestion(args, r);
}

}  // namespace

bool growth_shown(const StabilityReport& r, const ProbedScheme& scheme, double stept) {
  // RK4 below its step limit, also when the limit is unknown.
  const bool crowded = !scheme.euler_growth_law && !(stept > r.recommended_step);
  const GrowthEstimate& e = r.at_step;
  return !(e.g < 1.0) || (e.converged && (!crowded || e.spread == 0.0));
}

void format_unmeasurable(double stept, const GrowthEstimate& e, char* text, int size) {
  if (e.overflowed) {
    std::snprintf(text, size,
                  "--stability: at stept = %g one step of a perturbation of size 1 overflows: "
                  "the growth per step cannot be measured",
                  stept);
  } else {
    std::snprintf(text, size,
                  "--stability: at stept = %g one step changes a perturbation by no more than "
                  "the probe's rounding: the growth per step cannot be measured; probe a larger "
                  "stept",
                  stept);
  }
}

GrowthEstimate estimate_growth(const HomogeneousStep& step, const GrowthProbeSettings& settings) {
  const int n = step.size;
  const int cap = settings.max_steps;
  assert(cap >= 2 && n >= 1);
  double** basis = make_dmatrix_lf(cap, n, ALLOC_HERE);
  double** hessenberg = make_dmatrix_lf(cap, cap, ALLOC_HERE);
  double* work_a = make_dvector_lf(cap * cap, ALLOC_HERE);
  double* work_b = make_dvector_lf(cap * cap, ALLOC_HERE);
  for (int i = 0; i < cap; ++i) fill(hessenberg[i], cap, 0.0);

  // Start: one step of a seeded random vector, so the start already lies
  // where the step maps (its boundary rows zero).
  unsigned long long random_state = settings.seed;
  for (int k = 0; k < n; ++k) basis[0][k] = random_signed(&random_state);
  step.advance(step.context, basis[0]);
  GrowthEstimate e{0.0, INFINITY, 1, false};
  const double start_norm = norm2(basis[0], n);
  if (!std::isfinite(start_norm)) {
    e = GrowthEstimate{INFINITY, 0.0, 1, false, true};
  } else if (start_norm == 0.0) {
    e.spread = 0.0;
    e.converged = true;
  } else {
    scale(basis[0], n, 1.0 / start_norm);
  }

  // Arnoldi: each new iterate orthogonalised (twice, for rounding) against
  // the earlier ones and normalised; the Hessenberg matrix holds the step on
  // their span, its spectral radius estimates g.
  double previous = NAN;
  for (int m = 1; !e.converged && !e.overflowed && m < cap; ++m) {
    double* w = basis[m];
    copy(basis[m - 1], n, w);
    step.advance(step.context, w);
    ++e.steps;
    const double raw_norm = norm2(w, n);
    if (!std::isfinite(raw_norm)) {
      e = GrowthEstimate{INFINITY, 0.0, e.steps, false, true};
      break;
    }
    if (m == 1) {
      double change = 0.0;
      for (int k = 0; k < n; ++k) change += (w[k] - basis[0][k]) * (w[k] - basis[0][k]);
      e.first_change = std::sqrt(change);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (int j = 0; j < m; ++j) {
        const double c = dot(w, basis[j], n);
        hessenberg[j][m - 1] += c;
        for (int k = 0; k < n; ++k) w[k] -= c * basis[j][k];
      }
    }
    const double new_norm = norm2(w, n);
    // An invariant subspace: the Hessenberg matrix holds the step exactly.
    const bool exhausted = !(new_norm > 1e-12 * raw_norm);
    hessenberg[m][m - 1] = new_norm;
    if (!exhausted) scale(w, n, 1.0 / new_norm);
    if (!exhausted && m % kGrowthCheckEvery != 0 && m != cap - 1) continue;
    e.g = spectral_radius(hessenberg, m, work_a, work_b);
    e.spread = exhausted ? 0.0 : std::fabs(e.g - previous);
    previous = e.g;
    const double scale_of_g = std::fmax(std::fabs(e.g - 1.0), 1e-4);
    e.converged =
        exhausted || (m >= settings.min_steps && e.spread <= settings.tolerance * scale_of_g);
  }
  free_dmatrix_lf(basis, cap);
  free_dmatrix_lf(hessenberg, cap);
  free_dvector_lf(work_a);
  free_dvector_lf(work_b);
  return e;
}

void euler_homogeneous_step(void* context, double* state) {
  Run& run = *static_cast<Run*>(context);
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int size = N + kPolynomialTerms;
  assert(run.step_matrix_holds == StepMatrix::kEvolution);
  solve_with(run.factors, state);
  fill(run.scratch, size, 0.0);  // the boundary and polynomial rows stay 0
  mult_matrix_rows(run.step_matrix, state, mesh.n_interior, size, run.scratch);
  copy(run.scratch, size, state);
}

GrowthEstimate euler_growth(Run& run, double stept, const GrowthProbeSettings& settings) {
  build_evolution_matrix(run, stept);
  const HomogeneousStep step{euler_homogeneous_step, &run, run.mesh.n_total + kPolynomialTerms};
  return estimate_growth(step, settings);
}

void operator_step(void* context, double* state) {
  Run& run = *static_cast<Run*>(context);
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int size = N + kPolynomialTerms;
  assert(run.step_matrix_holds == StepMatrix::kDerivative);
  copy(state, mesh.n_interior, run.scratch);
  fill(run.scratch + mesh.n_interior, size - mesh.n_interior, 0.0);
  solve_with(run.factors, run.scratch);
  mult_matrix_rows(run.step_matrix, run.scratch, mesh.n_interior, size, state);
  for (int i = 0; i < mesh.n_interior; ++i) state[i] = -state[i];
  fill(state + mesh.n_interior, N - mesh.n_interior, 0.0);
}

GrowthEstimate operator_radius(Run& run, const GrowthProbeSettings& settings) {
  build_derivative_matrix(run);
  const HomogeneousStep step{operator_step, &run, run.mesh.n_total};
  return estimate_growth(step, settings);
}

namespace {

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

StabilityReport assess_stability(Run& run, double stept, double tmax, const ProbedScheme& scheme) {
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
    if (under && (log10_amp >= 0.9 * limit || near_largest_searched(r, h))) break;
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
    if (!(next > 0.0) || next == h) break;
    h_prev = h;
    rate_prev = rate;
    h = next;
    e = scheme.growth_at(run, h, kDefaultGrowthProbe);
    ++r.probes;
  }
  return r;
}

int setup_probe_run(Run& run, int n) {
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  const int status = factor_collocation(run);
  if (status <= 0) prepare_factors(run.factors, run.fast_solve);
  const int size = run.mesh.n_total + kPolynomialTerms;
  run.step_matrix = make_dmatrix_lf(run.mesh.n_total, size, ALLOC_HERE);
  run.scratch = make_dvector_lf(size, ALLOC_HERE);
  return status;
}

int run_stability_probe(const RunArguments& args, const RunOptions& options) {
  if (!(args.tmax > 0.0)) {
    std::fprintf(stderr, "ad_exp_tps: %s\n", kProbeNeedsSteps);
    return 1;
  }
  Run run{};
  run.basis = options.basis;
  if (options.fast) use_fast_solve(run);
  const bool singular = setup_probe_run(run, args.n) > 0;
  if (!singular) warn_if_ill_conditioned(run.factors.condition);
  int status = 1;
  if (singular) {
    std::printf("ERROR:  la matriz de colocacion es singular, no se puede resolver\n\n");
  } else {
    const ProbedScheme& scheme = options.nodal ? (options.rk4 ? kNodalRk4Scheme : kNodalEulerScheme)
                                 : options.rk4 ? kRk4Scheme
                                               : kEulerScheme;
    const StabilityReport r = assess_stability(run, args.stept, args.tmax, scheme);
    if (r.measurable) {
      print_report(args, scheme, r);
      if (options.nodal) print_growth_against_implicit(run, args.stept, options.rk4, r.at_step);
    } else {
      char reason[256];
      format_unmeasurable(args.stept, r.at_step, reason, sizeof reason);
      std::fprintf(stderr, "ad_exp_tps: %s\n", reason);
    }
    status = r.measurable ? 0 : 1;
  }
  release_run(run);
  return status;
}
