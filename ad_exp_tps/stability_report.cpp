#include "ad_exp_tps/stability_report.h"

#include <cmath>
#include <cstdio>

#include "advection/local_probe.h"
#include "advection/nodal.h"
#include "advection/schemes.h"
#include "libs/eigen/dense_eigen.h"

namespace adv {

namespace {

// A value written as 1.8e+05, or as 10^1234 beyond the double range.
void print_power_of_ten(double log10_value) {
  // A log10 of 5.255 prints as 1.8e+05. Past ±300 pow would near the ends of the double range, so
  // the exponent itself is printed; an infinite logarithm, as from g = 0, goes there too.
  if (std::isfinite(log10_value) && std::fabs(log10_value) < 300.0) {
    std::printf("%.2g", std::pow(10.0, log10_value));
  } else {
    std::printf("10^%.0f", log10_value);
  }
}

// How far the probe got. Converged, with the value from the eigenvalues of
// L (exact, NaN where they were not computed): "converged in 51 steps, 4e-06
// from the eigenvalues' 1.0134484"; without it the last change of the
// estimate, which is no bound on its error (measured against the
// eigenvalues up to n = 50, the error reaches 0.7 times that change at
// n = 50 and grows with n). Else "exact after …" or "not converged: …".
void print_convergence(const GrowthEstimate& e, double exact = NAN) {
  if (e.converged && e.spread == 0.0) {
    std::printf("exact after %d steps", e.steps);
  } else if (e.converged && !std::isnan(exact)) {
    std::printf("converged in %d steps, %.0e from the eigenvalues' %.8g", e.steps,
                std::fabs(e.g - exact), exact);
  } else if (e.converged) {
    std::printf("converged: moved by %.0e over its last %d of %d steps, no bound on its error",
                e.spread, kGrowthCheckEvery, e.steps);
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
  // A spread of 3e-6 gives ceil(5.52) = 6 decimals, and 0.02 gives 2, raised to 4. A spread of 0
  // must skip the logarithm: converting its infinity to int is undefined.
  int digits = spread > 0.0 ? static_cast<int>(std::ceil(-std::log10(spread))) : 8;
  if (digits < 4) digits = 4;
  if (digits > 8) digits = 8;
  std::printf("%.*f", digits, g);
}

// "g = 1.01344 (converged ...)" and, on the next line, the amplification
// over the run; or, for a g that is not shown, that neither is known.
void print_growth_lines(const GrowthEstimate& e, double steps, double log10_amp, bool shown,
                        double exact) {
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
  print_convergence(e, exact);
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
  print_convergence(r.radius, r.spectrum_known ? r.spectrum_radius : NAN);
  std::printf(")\n");
}

// RK4: the step limit and the recommended step.
void print_rk4_step_limit(const RunArguments& args, const StabilityReport& r) {
  if (std::isnan(r.omega)) return;
  std::printf("step limit 2 sqrt(2) / omega = %.4g, stept = %g is %s it\n", r.recommended_step,
              args.stept, args.stept < r.recommended_step ? "below" : "above");
}

// The eigenvalues of L and the exact growth from them.
void print_spectrum(const StabilityReport& r, double steps) {
  if (r.spectrum_status == kSpectrumTooLarge) {
    std::printf("eigenvalues of L: not computed (formed densely up to n = %d only)\n",
                kLargestDenseSide);
    return;
  }
  if (r.spectrum_status == kNoLapack) {
    std::printf("eigenvalues of L: not computed (%s could not be loaded)\n", kLapackLibrary);
    return;
  }
  if (!r.spectrum_known) {
    if (r.spectrum_status != 0)
      std::printf("eigenvalues of L: not computed (dgeev's status %d)\n", r.spectrum_status);
    return;
  }
  std::printf(
      "eigenvalues of L (%d, dense): real parts up to %.5g (%d above rounding %.1e, %d above 0), "
      "largest modulus %.4g; from them g = %.8f, amplification over the run ",
      r.eigenvalues, r.largest_real, r.above_rounding, r.spectrum_rounding, r.positive_real,
      r.spectrum_radius, r.spectrum_g);
  print_power_of_ten(steps * std::log10(r.spectrum_g));
  std::printf("\n");
}

// "blown up" or "inaccurate": how a trial failed.
const char* failure(const TrialRun& t) { return t.worst_ratio > 1.0 ? "blown up" : "inaccurate"; }

// What the recommendation rests on: the trial runs, or the growth no step cures.
void print_recommendation(const RunArguments& args, const RunOptions& options,
                          const StabilityReport& r) {
  if (r.no_step_cures && uses_local_method(options.local)) {
    std::printf(
        "no step cures this growth: L has eigenvalues with real part up to %.4g (%s), e^%.0f "
        "over tmax = %g however small the step; it comes from the local stencils: add "
        "--hyperviscosity (e.g. 2,0.01) or take larger stencils; no step is recommended\n",
        r.growth_rate, r.spectrum_known ? "from the dense eigenvalues" : "estimated from g",
        r.growth_rate * args.tmax, args.tmax);
    return;
  }
  if (r.no_step_cures) {
    char basis[64];
    format_basis(options.basis, basis, sizeof basis);
    std::printf(
        "no step cures this growth: L has eigenvalues with real part up to %.4g (%s), e^%.0f "
        "over tmax = %g however small the step; it comes from the basis (%s, condition %.1e): "
        "take a smaller shape, another kernel or fewer nodes; no step is recommended\n",
        r.growth_rate, r.spectrum_known ? "from the dense eigenvalues" : "estimated from g",
        r.growth_rate * args.tmax, args.tmax, basis, r.condition);
    return;
  }
  const MeasuredStep& m = r.trial;
  if (m.runs == 0) return;
  if (!m.found) {
    std::printf(
        "no step found that runs sound to tmax = %g: at stept = %g the run on the initial and "
        "boundary data is %s at t = %f (largest error %.2g of the height); %d trial runs%s\n",
        args.tmax, m.unsound.stept, failure(m.unsound), m.unsound.failed_at, m.unsound.worst_ratio,
        m.runs,
        m.unsound.worst_ratio > 1.0 ? ""
                                    : ": the error is the mesh's, not the step's: try more nodes");
    return;
  }
  std::printf(
      "recommended stept = %g for tmax = %g, from %d trial runs on the initial and boundary data: "
      "at %g the run ends sound (largest error %.2g of the height)",
      m.recommended, args.tmax, m.runs, m.sound.stept, m.sound.worst_ratio);
  if (std::isnan(m.unsound.stept)) {
    std::printf(", no larger step tried failed\n");
  } else {
    std::printf(", at %g it is %s at t = %f\n", m.unsound.stept, failure(m.unsound),
                m.unsound.failed_at);
  }
}

// Euler: where RK4's limit, 2√2/omega, is well beyond the step Euler can
// take, says so with the command that probes it.
void print_rk4_suggestion(const RunArguments& args, const RunOptions& run_options,
                          const char* method_options, const StabilityReport& r) {
  if (std::isnan(r.omega)) return;
  const double rk4_limit = round_down_to_two_digits(kRk4ImaginaryReach / r.omega);
  const double euler_step = std::isnan(r.recommended_step) ? args.stept : r.recommended_step;
  if (!(rk4_limit > 4.0 * euler_step)) return;
  char options[512];
  format_repeated_options(run_options, options, sizeof options);
  std::printf(
      "--rk4 is stable up to about 2 sqrt(2) / omega = %.2g, %.0f times that step: see "
      "ad_exp_tps --rk4 %s%s--stability %d %g %.2g %g\n",
      rk4_limit, std::floor(rk4_limit / euler_step), method_options, options, args.n, args.sigma,
      rk4_limit, args.tmax);
}

void print_report(const RunArguments& args, const RunOptions& options, int nodes,
                  const ProbedScheme& scheme, const StabilityReport& r) {
  char method_options[128];  // the local method's, for the suggested command
  format_local_options(options.local, method_options, sizeof method_options);
  std::printf("stability of the %s step: n = %d (N = %d), stept = %g, tmax = %g\n", scheme.name,
              args.n, nodes, args.stept, args.tmax);
  // A time-dependent flow is probed with its operator frozen at t = 0.
  if (time_dependent(options.problem))
    std::printf(
        "flow %s: the operator at t = 0, where its time factor is 1, frozen for every "
        "step\n",
        options.problem.flow->name);
  const bool shown = growth_shown(r, scheme, args.stept);
  print_growth_lines(r.at_step, r.steps, r.log10_amplification, shown,
                     r.spectrum_known ? r.spectrum_g : NAN);
  if (!scheme.euler_growth_law) {
    print_omega(r);
    print_rk4_step_limit(args, r);
    print_spectrum(r, r.steps);
    print_recommendation(args, options, r);
    return;
  }
  print_omega(r);
  std::printf("largest step with an amplification over tmax = %g under %.0e: ", args.tmax,
              kAmplificationLimit);
  if (std::isnan(r.recommended_step)) {
    std::printf("none found in %d probes\n", r.probes);
    print_rk4_suggestion(args, options, method_options, r);
    print_spectrum(r, r.steps);
    print_recommendation(args, options, r);
    return;
  }
  std::printf("stept = %.2g (g = ", round_down_to_two_digits(r.recommended_step));
  print_growth(r.at_recommended.g, r.at_recommended.spread);
  std::printf(", amplification ");
  print_power_of_ten(r.log10_amplification_recommended);
  std::printf(", ");
  print_convergence(r.at_recommended, r.spectrum_known ? r.spectrum_g_recommended : NAN);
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
  print_rk4_suggestion(args, options, method_options, r);
  print_spectrum(r, r.steps);
  print_recommendation(args, options, r);
}

// The run both modes probe: the options' basis, problem, solve and nodes
// (their note on stderr); with --stencil the local operator built on them.
// False when the node set is refused (its message printed).
bool start_probe_run(const RunArguments& args, const RunOptions& options, Run* run,
                     LocalMethod* method) {
  run->basis = options.basis;
  run->problem = options.problem;
  if (options.fast) use_fast_solve(*run);
  if (!make_reported_nodes(options.nodes, args.n, &run->mesh)) return false;
  run->domain = options.nodes.domain;
  method->settings = options.local;
  if (uses_local_method(options.local)) setup_local_probe_on_mesh(*run, *method);
  return true;
}

}  // namespace

int run_stability_probe(const RunArguments& args, const RunOptions& options) {
  if (!(args.tmax > 0.0)) {
    std::fprintf(stderr, "ad_exp_tps: %s\n", kProbeNeedsSteps);
    return 1;
  }
  Run run{};
  LocalMethod method;
  if (!start_probe_run(args, options, &run, &method)) return 1;
  const bool local = uses_local_method(options.local);
  const bool singular = !local && setup_probe_on_mesh(run) > 0;
  if (!singular && !local) warn_if_ill_conditioned(run.factors.condition);
  int status = 1;
  if (singular) {
    std::fprintf(stderr, "ad_exp_tps: %s\n", kSingularMatrix);
  } else {
    const ProbedScheme& scheme = local ? (options.rk4 ? kLocalRk4Scheme : kLocalEulerScheme)
                                       : *choose_scheme(options.rk4, options.nodal).probed;
    StabilityReport r =
        assess_stability(run, args.stept, args.tmax, scheme, !options.probe_only);
    const int nodes = run.mesh.n_total;
    // The trial runs build runs of their own: the probe's is given back first
    // unless the formed step's comparison below still needs it.
    if (!options.nodal) {
      release_run(run);
      method = LocalMethod{};
    }
    if (!options.probe_only) {
      recommend_by_trial(r,
                         TrialSetup{args.n, options.basis, options.problem, options.fast,
                                    &choose_scheme(options.rk4, options.nodal, local),
                                    options.nodes, options.local},
                         args.stept, args.tmax);
    }
    if (r.measurable) {
      print_report(args, options, nodes, scheme, r);
      if (options.nodal)
        print_growth_against_implicit(run, args.stept, *choose_scheme(options.rk4, false).probed,
                                      r.at_step);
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

int run_spectrum_listing(const RunArguments& args, const RunOptions& options) {
  if (args.n > kLargestDenseSide) {
    std::fprintf(stderr,
                 "ad_exp_tps: --spectrum: n = %d is beyond %d, the largest mesh whose operator is "
                 "formed densely\n",
                 args.n, kLargestDenseSide);
    return 1;
  }
  Run run{};
  LocalMethod method;
  if (!start_probe_run(args, options, &run, &method)) return 1;
  const bool local = uses_local_method(options.local);
  int status = 1;
  if (!local && setup_probe_on_mesh(run) > 0) {
    std::fprintf(stderr,
                 "ad_exp_tps: --spectrum: the collocation matrix is singular: no operator\n");
  } else {
    if (!local) warn_if_ill_conditioned(run.factors.condition);
    OperatorSpectrum s = operator_spectrum(run);
    if (s.info == kNoLapack) {
      std::fprintf(stderr, "ad_exp_tps: --spectrum: %s could not be loaded\n", kLapackLibrary);
    } else if (s.info != 0) {
      std::fprintf(stderr, "ad_exp_tps: --spectrum: LAPACK's dgeev failed (status %d)\n", s.info);
    } else {
      char basis[64];
      format_basis(options.basis, basis, sizeof basis);
      if (local)  // short: the figure's title carries it
        std::snprintf(basis, sizeof basis, "local stencil %d r^%d", options.local.stencil,
                      options.local.phs);
      std::printf(
          "# stept times the %d eigenvalues of L: n = %d, stept = %g, kernel %s, condition %.2g, "
          "real parts up to %.3g, largest modulus %.4g\n",
          s.count, args.n, args.stept, basis,
          local ? method.weights.largest_condition : run.factors.condition, s.largest_real,
          s.radius);
      for (int k = 0; k < s.count; ++k)
        std::printf("%.17g %.17g\n", args.stept * s.re[k], args.stept * s.im[k]);
      status = 0;
    }
    free_operator_spectrum(s);
  }
  release_run(run);
  return status;
}

}  // namespace adv
