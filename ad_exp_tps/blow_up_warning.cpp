#include "ad_exp_tps/blow_up_warning.h"

#include <cmath>
#include <cstdio>

#include "ad_exp_tps/pulse.h"

namespace {

// The largest |value| of the data, or NaN when some of it is not finite.
double largest_data(const Run& run) {
  const Mesh& mesh = run.mesh;
  double data = std::fabs(u_t0(0.3, 0.3));  // the crest: nodes may miss it
  if (!std::isfinite(data)) return NAN;
  for (int k = 0; k < mesh.n_total; ++k) {
    const double initial = u_t0(mesh.x[k], mesh.y[k]);
    const double final_exact = run.exact[k];
    if (!std::isfinite(initial) || !std::isfinite(final_exact)) return NAN;
    data = std::fmax(data, std::fmax(std::fabs(initial), std::fabs(final_exact)));
  }
  return data;
}

// The largest final |value|, +inf when one is not finite.
double largest_final(const Run& run) {
  double largest = 0.0;
  for (int k = 0; k < run.mesh.n_total; ++k) {
    const double value = run.numerical[k];
    if (!std::isfinite(value)) return INFINITY;
    largest = std::fmax(largest, std::fabs(value));
  }
  return largest;
}

}  // namespace

bool run_blew_up(const Run& run) {
  const double data = largest_data(run);
  return std::isfinite(data) && largest_final(run) > kBlowUpFactor * data;
}

void warn_if_blown_up(const Run& run, const RunArguments& args, const RunOptions& options) {
  if (!run_blew_up(run)) return;
  const double largest = largest_final(run);
  char reach[64];
  if (std::isfinite(largest)) {
    std::snprintf(reach, sizeof reach, "reach %.3g", largest);
  } else {
    std::snprintf(reach, sizeof reach, "are not finite");
  }
  std::fprintf(stderr,
               "ad_exp_tps: warning: the final values %s, against at most %.3g in the data: the "
               "time steps have amplified errors; see ad_exp_tps %s--stability %d %g %g %g and "
               "try a smaller stept\n",
               reach, largest_data(run), options.rk4 ? "--rk4 " : "", args.n, args.sigma,
               args.stept, args.tmax);
}
