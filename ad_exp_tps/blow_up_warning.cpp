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
    if (basis.reads_shape) {
      std::snprintf(kernel, sizeof kernel, "--kernel %s --shape %g ", basis.name, basis.shape);
    } else if (!is_default_basis(basis)) {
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

bool check_progress_line(void* context, double t, const double* values) {
  check(*static_cast<BlowUpWatch*>(context), t, values);
  return true;
}

}  // namespace

ProgressObserver blow_up_observer(BlowUpWatch* watch) {
  return ProgressObserver{check_progress_line, watch};
}

void check_final_state(const Run& run, double t, BlowUpWatch* watch) {
  check(*watch, t, run.numerical);
}

}  // namespace adv
