#include "ad_exp_tps/arguments.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "libs/rbf.h"

int parse_int_saturating(const char* text) {
  // strtol reads the same leading number as atoi and saturates at the long
  // limits instead of overflowing; clamp those to int.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::uint64_t run_memory_bytes(int n) {
  const std::uint64_t nodes = static_cast<std::uint64_t>(n) * static_cast<std::uint64_t>(n);
  const std::uint64_t size = nodes + kPolynomialTerms;
  const std::uint64_t collocation = size * size * sizeof(double) + size * sizeof(double*);
  const std::uint64_t evolution = nodes * size * sizeof(double) + nodes * sizeof(double*);
  const std::uint64_t vectors = 3 * size * sizeof(double) + size * sizeof(int) +
                                5 * nodes * sizeof(double) + nodes * sizeof(int);
  return collocation + evolution + vectors;
}

std::uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

bool time_loop_ends(double stept, double tmax) {
  if (!(tmax > 0.0)) return true;  // no step at all (also for a NaN tmax)
  if (!(stept > 0.0) || std::isinf(stept) || std::isinf(tmax)) return false;
  // The largest t below tmax has the largest spacing of all the times the
  // loop sees; a step more than half that spacing advances every one of them.
  const double last = std::nextafter(tmax, 0.0);
  const double spacing = std::nextafter(last, INFINITY) - last;
  return stept > 0.5 * spacing;
}

namespace {

void refuse(const char* message) { std::printf("ERROR:  %s\n\n", message); }

}  // namespace

bool parse_run_arguments(int argc, const char* const* argv, RunArguments* out) {
  if (argc != 5) {
    std::printf("ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n");
    return false;
  }
  const RunArguments args{parse_int_saturating(argv[1]), std::atof(argv[2]), std::atof(argv[3]),
                          std::atof(argv[4])};
  char message[256];
  if (args.n < kMinNodesPerSide || args.n > kMaxNodesPerSide) {
    std::snprintf(message, sizeof message, "<n> = %d fuera de rango, se requiere %d <= n <= %d",
                  args.n, kMinNodesPerSide, kMaxNodesPerSide);
    refuse(message);
    return false;
  }
  if (args.tmax > 0.0 && !(args.stept > 0.0 && std::isfinite(args.stept))) {
    std::snprintf(message, sizeof message,
                  "<stept> = %g no es valido, se requiere 0 < stept < inf cuando tmax > 0",
                  args.stept);
    refuse(message);
    return false;
  }
  if (std::isinf(args.tmax) && args.tmax > 0.0) {
    std::snprintf(message, sizeof message, "<tmax> = %g no es valido, se requiere tmax finito",
                  args.tmax);
    refuse(message);
    return false;
  }
  if (!time_loop_ends(args.stept, args.tmax)) {
    std::snprintf(message, sizeof message,
                  "<stept> = %g demasiado pequeno para <tmax> = %g: t + stept == t antes de "
                  "llegar a tmax",
                  args.stept, args.tmax);
    refuse(message);
    return false;
  }
  const std::uint64_t needed = run_memory_bytes(args.n);
  const std::uint64_t available = physical_memory_bytes();
  if (available != 0 && needed > available) {
    std::snprintf(message, sizeof message,
                  "memoria insuficiente: la corrida requiere %.0f MiB y la maquina tiene %.0f MiB",
                  static_cast<double>(needed) / 1048576.0,
                  static_cast<double>(available) / 1048576.0);
    refuse(message);
    return false;
  }
  *out = args;
  return true;
}
