#include "ad_exp_tps/blow_up_warning.h"

#include <cmath>
#include <cstdio>

#include "ad_exp_tps/pulse.h"

bool run_blew_up(const Run& run) {
  const Mesh& mesh = run.mesh;
  double data = 0.0;
  for (int k = 0; k < mesh.n_total; ++k) {
    const double initial = u_t0(mesh.x[k], mesh.y[k]);
    const double final_exact = run.exact[k];
    if (!std::isfinite(initial) || !std::isfinite(final_exact)) return false;
    data = std::fmax(data, std::fmax(std::fabs(initial), std::fabs(final_exact)));
  }
  for (int k = 0; k < mesh.n_total; ++k) {
    const double value = run.numerical[k];
    if (!std::isfinite(value) || std::fabs(value) > kBlowUpFactor * data) return true;
  }
  return false;
}

void warn_if_blown_up(const Run& run, const RunArguments& args) {
  if (!run_blew_up(run)) return;
  std::fprintf(stderr,
               "ad_exp_tps: warning: the final values are far beyond the data: the steps have "
               "amplified rounding; see ad_exp_tps --stability %d %g %g %g and use a smaller "
               "stept\n",
               args.n, args.sigma, args.stept, args.tmax);
}
