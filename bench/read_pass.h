// The read pass the benchmarks measure memory by: every thread of the pool
// sums its own contiguous parts of an array. The floor of a memory-bound
// step is the bytes it reads divided by the GB/s this gives.
#pragma once

#include <vector>

namespace adv {

// Best of `passes` passes over data (its `parts` equal parts shared among
// the pool's threads), in GB/s. Each pass adds every part's sum into
// sums[chunk] (sums: thread_count() entries), so no read can be left out.
[[nodiscard]] double read_bandwidth(const std::vector<double>& data, int parts, int passes,
                                    std::vector<double>& sums);

}  // namespace adv
