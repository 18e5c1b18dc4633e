#include "advection/run_arguments.h"

#include <cmath>
#include <cstdio>

namespace adv {

bool time_loop_ends(double stept, double tmax) {
  if (!(tmax > 0.0)) return true;  // no step at all (also for a NaN tmax)
  if (!(stept > 0.0) || std::isinf(stept) || std::isinf(tmax)) return false;
  // The largest t below tmax has the largest spacing of all the times the
  // loop sees; a step more than half that spacing advances every one of them.
  const double last = std::nextafter(tmax, 0.0);
  const double spacing = std::nextafter(last, INFINITY) - last;
  return stept > 0.5 * spacing;
}

bool run_arguments_refused(const RunArguments& args, char* message, std::size_t size,
                           int max_nodes_per_side) {
  if (args.n < kMinNodesPerSide || args.n > max_nodes_per_side) {
    std::snprintf(message, size, "<n> = %d is out of range: %d <= n <= %d is needed", args.n,
                  kMinNodesPerSide, max_nodes_per_side);
    return true;
  }
  if (args.tmax > 0.0 && !(args.stept > 0.0 && std::isfinite(args.stept))) {
    std::snprintf(message, size,
                  "<stept> = %g is not valid: 0 < stept < inf is needed when tmax > 0",
                  args.stept);
    return true;
  }
  if (std::isinf(args.tmax) && args.tmax > 0.0) {
    std::snprintf(message, size, "<tmax> = %g is not valid: tmax must be finite", args.tmax);
    return true;
  }
  if (args.tmax > 0.0 && args.tmax / args.stept > kMaxSteps) {
    std::snprintf(message, size,
                  "<stept> = %g is too small for <tmax> = %g: %.3g steps, at most %.0e are "
                  "allowed",
                  args.stept, args.tmax, args.tmax / args.stept, kMaxSteps);
    return true;
  }
  if (!time_loop_ends(args.stept, args.tmax)) {
    std::snprintf(message, size,
                  "<stept> = %g is too small for <tmax> = %g: t + stept == t before t reaches "
                  "tmax",
                  args.stept, args.tmax);
    return true;
  }
  return false;
}

}  // namespace adv
