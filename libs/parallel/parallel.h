// A small pool of worker threads for the solver's parallel loops.
//
// Work is split statically into contiguous chunks, at most one per thread,
// and a chunk computes the same whichever thread runs it: results are the
// same for every thread count. Workers are started one by one, only when a
// phase first needs that many; one that cannot be started (no memory for its
// stack, a thread limit) leaves the pool with the threads it has, after a
// note on stderr. The calling thread runs every chunk that no worker has
// taken by the time it has finished its own, so a worker that is slow to wake
// or has lost its processor does not hold a phase up. An idle worker spins
// for up to kPoolIdleSpin, long enough to catch the next of a quick series of
// parallel phases (the elimination's), and then sleeps on a condition
// variable; it is woken only for a phase that follows a long one (see
// kPoolWakeWorth; both tunings are in libs/parallel/progress_wait.h). Between phases
// further apart, such as one product per time step of a small run, the pool
// so leaves the machine to others and the caller does the short phase
// itself. With more threads than processors the spin is cut to a few
// microseconds.
//
// Several threads may call the library at once (two runs side by side): the
// pool serves one caller's phase at a time, each caller's phases in its own
// order, so each computes what it computes alone. The thread count, its
// limits and the no-nesting check belong to the calling thread.
//
// The thread count is read once from OMP_NUM_THREADS (its leading positive
// integer, at most 4 per processor available to the process); by default it
// is one less than the number of processors available (at least 1), leaving
// a core for whatever else runs there; a value that does not start with a
// positive integer ("lots", 0, -1, 0x10) gets that default with a note on
// stderr. A parallel phase allocates nothing
// (the time loop relies on that); if the pool cannot obtain its own small
// block, the process ends as the checked allocators end it (a two-line
// diagnostic on stderr, status 1).
#pragma once

#include <chrono>
#include <climits>
#include <type_traits>

namespace adv {

// Threads the calling thread's parallel loops use, including itself.
[[nodiscard]] int thread_count();

// Stack size of every worker, whatever the stack limit (RLIMIT_STACK) the
// process was started with: the memory check counts exactly this much per
// thread. Workers recurse nowhere and keep their buffers on the heap.
constexpr unsigned long kWorkerStackBytes = 8UL << 20;

// Changes the thread count of every caller that sets none of its own (at
// least 1, not capped); for tests and benchmarks. The pool is kept when the
// count is unchanged, else started again.
void set_thread_count(int threads);

// While it lives, the calling thread's parallel loops use `threads` threads
// (at least 1, not capped) whatever the process's count; other threads keep
// theirs. An inner one replaces an outer one until it goes. Set and released
// by the calling thread outside parallel phases.
class CallerThreadCount {
 public:
  explicit CallerThreadCount(int threads);
  ~CallerThreadCount();
  CallerThreadCount(const CallerThreadCount&) = delete;
  CallerThreadCount& operator=(const CallerThreadCount&) = delete;

 private:
  int outer_;
};

// While it lives, the calling thread's thread_count() is at most `most` (at
// least 1; an inner limit never raises an outer one). A routine on a small problem sets one:
// spread over many threads, its short phases cost more in cache misses,
// page faults and spinning than the shares save. Set and released by the
// calling thread outside parallel phases.
class ThreadLimit {
 public:
  explicit ThreadLimit(int most);
  ~ThreadLimit();
  ThreadLimit(const ThreadLimit&) = delete;
  ThreadLimit& operator=(const ThreadLimit&) = delete;

 private:
  int outer_;
};

// While it lives, the pool's workers, after each of the calling thread's
// phases, spin up to `spin` (at least their usual time, and no longer with
// more threads than processors) before they sleep: for a routine whose
// phases are separated by serial stretches longer than the usual spin, so
// that its workers are awake when the next phase starts. Set and released
// by the calling thread outside parallel phases.
class IdleSpin {
 public:
  explicit IdleSpin(std::chrono::microseconds spin);
  ~IdleSpin();
  IdleSpin(const IdleSpin&) = delete;
  IdleSpin& operator=(const IdleSpin&) = delete;

 private:
  std::chrono::microseconds outer_;
};

// For tests only: while on, every parallel loop ignores its minimum chunk
// length and splits its range over all threads (one element a chunk at
// least), so small cases run every parallel path.
void set_split_for_tests(bool split_everything);

// The thread count for an OMP_NUM_THREADS value (null when it is not set) on
// a process with `processors` processors: the text's leading integer, read
// saturating and capped at 4 per processor, or processors - 1 (at least 1)
// when that is not positive or there is none.
[[nodiscard]] int threads_for_request(const char* text, int processors);

// The untyped core of parallel_chunks below: call(body, chunk, lo, hi) for
// each chunk.
using ChunkCall = void (*)(void* body, int chunk, int lo, int hi);
int run_chunks(int begin, int end, int min_per_thread, int most_chunks, ChunkCall call,
               void* body);

// As parallel_chunks below, in at most most_chunks chunks: for a body that
// keeps a result per chunk in an array of that length.
template <typename Body>
int parallel_chunks_at_most(int begin, int end, int min_per_thread, int most_chunks, Body&& body) {
  using B = std::remove_reference_t<Body>;
  return run_chunks(
      begin, end, min_per_thread, most_chunks,
      [](void* b, int chunk, int lo, int hi) { (*static_cast<B*>(b))(chunk, lo, hi); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

// Calls body(chunk, lo, hi) on disjoint contiguous chunks that cover
// [begin, end), chunk = 0 … chunks-1 in the order of the range, each chunk
// once and on any of the pool's threads, and returns the number of chunks
// (at most thread_count()) when all are done. A range shorter than
// min_per_thread·threads uses fewer chunks. Calls must not nest.
template <typename Body>
int parallel_chunks(int begin, int end, int min_per_thread, Body&& body) {
  return parallel_chunks_at_most(begin, end, min_per_thread, INT_MAX, body);
}

// As parallel_chunks, with body(lo, hi).
template <typename Body>
void parallel_for(int begin, int end, int min_per_thread, Body&& body) {
  (void)parallel_chunks(begin, end, min_per_thread, [&body](int, int lo, int hi) { body(lo, hi); });
}

}  // namespace adv
