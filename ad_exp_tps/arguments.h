// The command line of a run and its working range.
//
// A run takes exactly four arguments, n sigma stept tmax. n is read as atoi
// reads a text (leading blanks, a sign, decimal digits; no number gives 0)
// but saturating at the int limits instead of overflowing; the others as
// atof reads them. The run is refused, with a message on the standard output
// followed by an empty line, when
//   - the argument count is wrong (the usage message);
//   - n is outside 3 … kMaxNodesPerSide (fewer nodes leave the quadratic
//     terms undetermined; more would overflow the int sizes (n·n + 6)²);
//   - tmax > 0 and stept is not a finite positive number, tmax is +inf, or
//     stept is too small for t + stept to grow before t reaches tmax: the
//     time loop would never end;
//   - tmax > 0 and tmax / stept passes kMaxSteps: no run on one machine
//     finishes that many steps;
//   - the run's whole need (run_memory_bytes, run_memory.h) and a margin exceed the memory
//     the machine can still give it (memory_room). When no limit can be read
//     at all, a note goes to the standard error stream and the run goes on.
// A run that is not refused goes on as the arguments were read, with a
// warning on the standard error stream for each argument that holds no
// number ("abc", "O.1": read as 0) and for a sigma that is not a positive
// finite width (no pulse of height 1: its errors say nothing).
#pragma once

#include <cstddef>
#include <cstdint>

#include "ad_exp_tps/memory_limit.h"

namespace adv {

constexpr int kMinNodesPerSide = 3;
constexpr int kMaxNodesPerSide = 215;
// A billion steps of the smallest run take hours; more would take years.
constexpr double kMaxSteps = 1e9;

struct RunArguments {
  int n;
  double sigma;
  double stept;
  double tmax;
};

// atoi's leading-number reading of text, saturated to [INT_MIN, INT_MAX].
[[nodiscard]] int parse_int_saturating(const char* text);

// Converts and checks the arguments, the memory check with the pool's thread
// count and the machine's own sources. On success fills *out, writes the
// warnings of warn_about_arguments and returns true; otherwise prints the
// message and returns false (the caller exits with 1).
[[nodiscard]] bool parse_run_arguments(int argc, const char* const* argv, RunArguments* out);

// As parse_run_arguments, without the memory check; a method whose memory
// grows more slowly (the local one) passes its own largest n.
[[nodiscard]] bool read_run_arguments(int argc, const char* const* argv, RunArguments* out,
                                      int max_nodes_per_side = kMaxNodesPerSide);

// The reason arguments are refused (outside the working range above, the
// memory aside), written into message (size bytes); false when they are in it.
[[nodiscard]] bool run_arguments_refused(const RunArguments& args, char* message, std::size_t size,
                                         int max_nodes_per_side = kMaxNodesPerSide);

// The memory check of a run with n nodes per side on `threads` threads
// against the room the sources give: true when it fits or no limit can be
// read (then with the note on stderr); otherwise prints the refusal.
[[nodiscard]] bool run_fits_in_memory(int n, int threads, const MemorySources& sources);

// One "ad_exp_tps: warning:" line on stderr for each of argv[1 … 4] (n,
// sigma, stept, tmax) that holds no number or has characters after its
// number (a decimal comma: "0,001" is read as 0), saying what it was read
// as, and for sigma when args.sigma is not finite or not positive.
void warn_about_arguments(const char* const* argv, const RunArguments& args);

// The time loop ends: t starting at 0 and growing by stept reaches tmax.
[[nodiscard]] bool time_loop_ends(double stept, double tmax);

}  // namespace adv
