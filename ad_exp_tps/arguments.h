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
//   - the two matrices of the run do not fit in the machine's memory.
#pragma once

#include <cstdint>

constexpr int kMinNodesPerSide = 3;
constexpr int kMaxNodesPerSide = 215;

struct RunArguments {
  int n;
  double sigma;
  double stept;
  double tmax;
};

// atoi's leading-number reading of text, saturated to [INT_MIN, INT_MAX].
[[nodiscard]] int parse_int_saturating(const char* text);

// Converts and checks the arguments. On success fills *out and returns true;
// otherwise prints the message and returns false (the caller exits with 1).
[[nodiscard]] bool parse_run_arguments(int argc, const char* const* argv, RunArguments* out);

// Bytes the arrays of a run with n nodes per side need.
[[nodiscard]] std::uint64_t run_memory_bytes(int n);

// Physical memory of the machine in bytes (0 when it cannot be read).
[[nodiscard]] std::uint64_t physical_memory_bytes();

// The time loop ends: t starting at 0 and growing by stept reaches tmax.
[[nodiscard]] bool time_loop_ends(double stept, double tmax);
