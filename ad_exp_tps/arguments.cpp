#include "ad_exp_tps/arguments.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ad_exp_tps/run_memory.h"
#include "libs/parallel/parallel.h"

namespace adv {

int parse_int_saturating(const char* text) {
  // strtol reads the same leading number as atoi and saturates at the long
  // limits instead of overflowing; clamp those to int.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

// Refusals are the program's own messages: in English, on stderr, one line.
void refuse(const char* message) { std::fprintf(stderr, "ad_exp_tps: %s\n", message); }

}  // namespace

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

bool read_run_arguments(int argc, const char* const* argv, RunArguments* out,
                        int max_nodes_per_side) {
  if (argc != 5) {
    std::printf("ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n");
    return false;
  }
  const RunArguments args{parse_int_saturating(argv[1]), std::atof(argv[2]), std::atof(argv[3]),
                          std::atof(argv[4])};
  char message[256];
  if (run_arguments_refused(args, message, sizeof message, max_nodes_per_side)) {
    refuse(message);
    return false;
  }
  *out = args;
  return true;
}

bool run_fits_in_memory(int n, int threads, const MemorySources& sources) {
  char message[256];
  if (!run_memory_refused(n, threads, sources, message, sizeof message)) return true;
  refuse(message);
  return false;
}

namespace {

// Whether text has a digit where the number it is read as starts: after
// blanks and a sign, a digit or a point and a digit ("abc", "O.1", "",
// "nan" and "inf" have none).
bool starts_with_digits(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '+' || *text == '-') ++text;
  if (*text == '.') ++text;
  return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

}  // namespace

// Whether characters other than spaces follow the number that the
// conversion reads from the start of text (strtol for n, strtod, as atof,
// for the others): "0,001" is read as 0 and "1,5" as 1.
bool characters_after_number(const char* text, bool whole) {
  char* end = nullptr;
  if (whole) {
    std::strtol(text, &end, 10);
  } else {
    std::strtod(text, &end);
  }
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end != '\0';
}

void warn_about_arguments(const char* const* argv, const RunArguments& args) {
  const char* const names[] = {"n", "sigma", "stept", "tmax"};
  const double values[] = {static_cast<double>(args.n), args.sigma, args.stept, args.tmax};
  for (int k = 0; k < 4; ++k) {
    const bool number = starts_with_digits(argv[k + 1]);
    const bool bad_sigma = k == 1 && !(std::isfinite(args.sigma) && args.sigma > 0.0);
    const bool trailing = number && characters_after_number(argv[k + 1], k == 0);
    if (number && !bad_sigma && !trailing) continue;
    std::fprintf(stderr, "ad_exp_tps: warning: <%s> \"%s\" ", names[k], argv[k + 1]);
    if (trailing) {
      std::fprintf(stderr, "has characters after its number, read as %g", values[k]);
      if (bad_sigma) std::fprintf(stderr, ";");
    } else if (number) {
      std::fprintf(stderr, "= %g", values[k]);
    } else {
      std::fprintf(stderr, "is not a number, read as %g", values[k]);
    }
    if (bad_sigma) {
      std::fprintf(stderr,
                   "%s not a positive finite width: exp(-r^2/sigma) is no pulse of height 1, "
                   "and its errors say nothing",
                   number ? " is" : ",");
    }
    std::fprintf(stderr, "\n");
  }
}

bool parse_run_arguments(int argc, const char* const* argv, RunArguments* out) {
  RunArguments args{};
  if (!read_run_arguments(argc, argv, &args)) return false;
  if (!run_fits_in_memory(args.n, thread_count(), MemorySources{})) return false;
  warn_about_arguments(argv, args);
  *out = args;
  return true;
}

}  // namespace adv
