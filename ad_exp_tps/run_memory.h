// The memory a run needs, counted allocation by allocation beside what it
// sizes, and the check of that need against the room the machine gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ad_exp_tps/memory_limit.h"

namespace adv {

// Bytes a run with n nodes per side on `threads` threads needs: both
// matrices, the vectors, the solver's work space, the heap's overhead on
// every block and the threads' stacks. Counted for N = n² nodes: an upper
// bound for every node set and domain (the disc has fewer).
[[nodiscard]] std::uint64_t run_memory_bytes(int n, int threads);

// Room kept free beside a need of `need` bytes.
[[nodiscard]] std::uint64_t memory_margin_bytes(std::uint64_t need);

// Whether a run with n nodes per side on `threads` threads does not fit the
// room the sources give, its reason then in message (run_fits_in_memory in
// arguments.h prints it). The note of an unreadable limit goes to stderr.
[[nodiscard]] bool run_memory_refused(int n, int threads, const MemorySources& sources,
                                      char* message, std::size_t size);

// As run_memory_refused for a run that needs `need` bytes.
[[nodiscard]] bool memory_need_refused(std::uint64_t need, const MemorySources& sources,
                                       char* message, std::size_t size);

}  // namespace adv
