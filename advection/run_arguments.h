// The four numbers of a run (n sigma stept tmax) and their working range,
// checked without printing: the program reads and refuses them
// (arguments.h), the Python module refuses them with the same reasons.
#pragma once

#include <cstddef>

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

// The reason arguments are refused (outside the working range above, the
// memory aside), written into message (size bytes); false when they are in it.
[[nodiscard]] bool run_arguments_refused(const RunArguments& args, char* message, std::size_t size,
                                         int max_nodes_per_side = kMaxNodesPerSide);

// The time loop ends: t starting at 0 and growing by stept reaches tmax.
[[nodiscard]] bool time_loop_ends(double stept, double tmax);

}  // namespace adv
