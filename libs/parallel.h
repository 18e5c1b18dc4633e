// A small pool of worker threads for the solver's parallel loops.
//
// Work is split statically into contiguous chunks, one per thread, so which
// thread computes an element never changes its arithmetic: results are the
// same for every thread count. An idle worker spins for up to 200 µs, long
// enough to catch the next of a quick series of parallel phases, and then
// sleeps on a condition variable: between longer serial stretches the pool
// leaves the machine to others, so a busy neighbour slows a run down
// gracefully instead of fighting spinning threads. With more threads than
// processors the spin is cut to a few microseconds.
//
// The thread count is read once from OMP_NUM_THREADS (a positive integer);
// by default it is one less than the number of processors available to the
// process (at least 1), leaving a core for whatever else runs there.
#pragma once

#include <functional>

// Threads the parallel loops use, including the calling thread.
[[nodiscard]] int thread_count();

// Changes the thread count (at least 1); for tests and benchmarks.
void set_thread_count(int threads);

// Calls body(lo, hi) on disjoint contiguous chunks that cover [begin, end),
// one chunk per thread, and returns when all are done. A range shorter than
// min_per_thread·threads uses fewer threads. Calls must not nest.
void parallel_for(int begin, int end, int min_per_thread,
                  const std::function<void(int, int)>& body);

// As parallel_for, with the chunk's index (0 … chunks-1, in the order of the
// range) passed first: body(chunk, lo, hi). Returns the number of chunks.
int parallel_chunks(int begin, int end, int min_per_thread,
                    const std::function<void(int, int, int)>& body);
