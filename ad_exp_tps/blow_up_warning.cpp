#include "ad_exp_tps/blow_up_warning.h"

#include <cmath>
#include <cstdio>

namespace adv {

namespace {

// One line: when, how large, and what to do about it (the probe for this run,
// a smaller step, and RK4 after forward Euler). Data that is not finite
// itself (sigma NaN or 0) is no matter of the step.
void warn(const BlowUpWatch& watch, double t, const StateSize& size) {
  const RunArguments& a = watch.args;
  char what[128];
  describe_blow_up(size, what, sizeof what);
  if (!size.exact_finite) {
    std::fprintf(stderr, "%s%f: %s; the pulse itself is not finite (sigma = %g)\n", kBlownUpPrefix,
                 t, what, a.sigma);
    return;
  }
  const bool rk4 = watch.options.rk4;
  char problem[512];
  format_repeated_options(watch.options, problem, sizeof problem);
  char local[128];  // the local method's options, if it ran
  format_local_options(watch.options.local, local, sizeof local);
  // An ill-conditioned basis can grow errors at any step: the shape first.
  if (watch.condition != nullptr && *watch.condition > kIllConditioned) {
    char kernel[96] = "";
    const Basis& basis = watch.options.basis;
    if (basis_takes_shape(basis)) {
      std::snprintf(kernel, sizeof kernel, "--kernel %s --shape %g ", basis.name, basis.shape);
    } else if (basis.kernel != kTps4Basis.kernel) {
      std::snprintf(kernel, sizeof kernel, "--kernel %s ", basis.name);
    }
    std::fprintf(stderr,
                 "%s%f: %s: errors grow; the condition estimate %.1e passes %.0e, so the basis "
                 "itself may grow them at any step: see ad_exp_tps %s%s%s%s--stability %d %g %g %g "
                 "and try a smaller shape, another kernel or fewer nodes before a smaller stept\n",
                 kBlownUpPrefix, t, what, *watch.condition, kIllConditioned, rk4 ? "--rk4 " : "",
                 kernel, local, problem, a.n, a.sigma, a.stept, a.tmax);
    return;
  }
  std::fprintf(stderr,
               "%s%f: %s: the time steps amplify errors; see ad_exp_tps %s%s%s--stability %d %g "
               "%g %g and try a smaller stept%s\n",
               kBlownUpPrefix, t, what, rk4 ? "--rk4 " : "", local, problem, a.n, a.sigma, a.stept,
               a.tmax, rk4 ? "" : " or --rk4");
}

// Inaccurate but not blown up: the figures, and that the step may be sound.
void warn_inaccurate(double t, const StateSize& size) {
  char text[320];
  describe_inaccuracy(size, text, sizeof text);
  std::fprintf(stderr, "%s%f: %s\n", kInaccuratePrefix, t, text);
}

// Warns once of inaccuracy and once of blow-up, at the first state that
// fails each; the run goes on either way.
void check(BlowUpWatch& watch, double t, const double* values) {
  if (watch.warned) return;
  const StateSize size = measure_state(*watch.mesh, t, values, watch.options.problem);
  if (!blown_up(size)) {
    if (inaccurate(size) && !watch.warned_inaccurate) {
      warn_inaccurate(t, size);
      watch.warned_inaccurate = true;
    }
    return;
  }
  warn(watch, t, size);
  watch.warned = true;
}

bool check_progress_line(void* context, double t, const double* values, int /*n_nodes*/) {
  check(*static_cast<BlowUpWatch*>(context), t, values);
  return true;
}

}  // namespace

void describe_inaccuracy(const StateSize& size, char* text, std::size_t length) {
  std::snprintf(text, length,
                "the largest error %.3g passes %g of the data's height %.3g: the results are no "
                "longer accurate (not blown up: the data is not resolved, the time steps are too "
                "coarse or the basis is ill-conditioned)",
                size.largest_error, kInaccurateFraction, size.height);
}

void describe_blow_up(const StateSize& size, char* text, std::size_t length) {
  if (!size.values_finite) {
    std::snprintf(text, length, "a value is not finite");
  } else if (size.blow_up_heights == 1.0) {
    std::snprintf(text, length, "the largest error %.3g exceeds the pulse's height %.3g",
                  size.largest_error, size.height);
  } else {
    std::snprintf(text, length, "the largest error %.3g exceeds %g times the data's height %.3g",
                  size.largest_error, size.blow_up_heights, size.height);
  }
}

StateSize measure_state(const Mesh& mesh, double t, const double* values, const Problem& problem) {
  StateSize s{0.0, problem.initial->height, true, true, problem.initial->blow_up_heights};
  for (int k = 0; k < mesh.n_total; ++k) {
    const double exact = exact_value(problem, mesh.x[k], mesh.y[k], t);
    s.values_finite = s.values_finite && std::isfinite(values[k]);
    s.exact_finite = s.exact_finite && std::isfinite(exact);
    s.height = std::fmax(s.height, std::fabs(exact));
    s.largest_error = std::fmax(s.largest_error, std::fabs(exact - values[k]));
  }
  return s;
}

bool blown_up(const StateSize& size) {
  return !size.values_finite || size.largest_error > size.blow_up_heights * size.height;
}

bool inaccurate(const StateSize& size) {
  return blown_up(size) || size.largest_error > kInaccurateFraction * size.height;
}

ProgressObserver blow_up_observer(BlowUpWatch* watch) {
  return ProgressObserver{check_progress_line, watch};
}

void check_final_state(const Run& run, double t, BlowUpWatch* watch) {
  check(*watch, t, run.numerical);
}

}  // namespace adv
