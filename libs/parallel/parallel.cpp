// How the calling thread and the workers hand a phase over.
//
// Worker t owns a slot with three counters, numbered in the slot's own
// phases: `offered` (written by the caller), `taken` (moved from g-1 to g by
// a compare-and-swap of whoever takes phase g: the worker, or the caller
// taking the chunk back) and `done` (written by whoever ran the chunk). Every
// atomic access is sequentially consistent.
//
// Offer. The caller writes slot.task, then stores offered = g: that store
// publishes the task, which the worker reads only after its own load has
// seen g and its swap of `taken` has succeeded. The caller then rings the
// slot's bell (libs/parallel/progress_wait.h), which loads the bell's count of
// sleepers and notifies only if it is not 0 (after a short phase it leaves a
// sleeping worker alone, waking it only once its own chunk has turned out
// long, and takes back what the worker has not taken; only the stop offer
// must always reach the worker). A worker waiting for a phase spins on
// `offered`; to sleep it takes the bell's mutex, adds 1 to its sleepers and
// waits on its condition variable until `offered` changes (tested under the
// mutex). Each side stores one variable and then loads the other, so in
// their single order either the caller sees the sleeper and notifies it (it
// cannot do so before the worker waits: the worker holds the mutex until
// then), or the worker's test sees g. No wake-up is lost.
//
// Take back. Having run chunk 0, the caller takes back every chunk that no
// worker has taken yet and runs it itself. A worker that is slow to wake, or
// has lost its processor to another program, then costs the phase nothing,
// and a phase is never much slower than on one thread. Which thread runs a
// chunk does not change what the chunk computes.
//
// Done. A worker stores done = g after its chunk, then rings the pool's
// main bell. The caller waits until every slot of the phase has done ==
// offered, spinning and then sleeping on that bell in the same way as a
// worker, so the same argument holds. The caller offers a slot its next
// phase only after that, so a task (on the caller's stack) is never read
// once its phase is over, and the caller is the only thread that writes
// slot.task.
//
// Workers start one by one, when a phase first needs them; a worker that
// cannot be started leaves the pool with the ones it has. A pool inherited
// through fork() has none of its threads in the child: the fork handler
// forgets it there, and the child starts its own.
#include "libs/parallel/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "libs/parallel/progress_wait.h"
#include "varios1/allocation.h"

namespace adv {

namespace {

constexpr int kThreadsPerProcessor = 4;  // most that OMP_NUM_THREADS may ask for

int available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int default_thread_count() {
  const char* text = std::getenv("OMP_NUM_THREADS");
  const int processors = available_processors();
  const int threads = threads_for_request(text, processors);
  const long requested = text == nullptr ? 0 : std::strtol(text, nullptr, 10);
  if (requested > threads) {
    std::fprintf(stderr,
                 "ad_exp_tps: OMP_NUM_THREADS=%s is more than %d threads per processor; using %d\n",
                 text, kThreadsPerProcessor, threads);
  } else if (text != nullptr && *text != '\0' && requested <= 0) {
    std::fprintf(stderr,
                 "ad_exp_tps: OMP_NUM_THREADS=%s does not start with a positive whole number; "
                 "using the default, %d\n",
                 text, threads);
  }
  return threads;
}

// One parallel phase: body's chunks of [begin, begin + length).
struct Task {
  ChunkCall call;
  void* body;
  int begin;
  int length;
  int chunks;
  void run_chunk(int t) const {
    const long lo = begin + static_cast<long>(length) * t / chunks;
    const long hi = begin + static_cast<long>(length) * (t + 1) / chunks;
    if (lo < hi) call(body, t, static_cast<int>(lo), static_cast<int>(hi));
  }
};

class Pool;

// The calling thread's IdleSpin, zero without one.
std::chrono::microseconds& caller_idle_spin();

// A worker's mailbox; what the caller writes and what the worker writes lie
// on cache lines of their own.
struct alignas(64) Slot {
  std::atomic<unsigned long> offered{0};
  std::atomic<unsigned long> taken{0};
  const Task* task = nullptr;  // null: stop
  std::chrono::microseconds spin_after{0};  // how long the worker then waits awake for the next
  ProgressBell bell;           // where the worker sleeps between phases
  alignas(64) std::atomic<unsigned long> done{0};
  Pool* pool = nullptr;
  int index = 0;
  pthread_t thread{};
};

// The pool and its slots live in one block from malloc.
class Pool {
 public:
  static Pool* create(int threads);
  static void destroy(Pool* pool);
  int threads() const { return threads_; }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Runs the task's chunks, chunk t on worker t where it can and the rest on
  // the caller; returns the number of chunks, which is smaller than asked
  // when workers could not be started.
  int dispatch(ChunkCall call, void* body, int begin, int length, int chunks) {
    chunks = std::min(chunks, start_workers(chunks - 1) + 1);
    const Task task{call, body, begin, length, chunks};
    // A caller with an IdleSpin runs a series of phases: its workers are
    // woken at once, as the next phases will want them too.
    const std::chrono::microseconds spin = spin_after_phase();
    const bool wake_sleepers = last_chunk_time_ >= kPoolWakeWorth || spin > spin_time_;
    for (int t = 1; t < chunks; ++t) offer(slots_[t], &task, spin, wake_sleepers);
    const auto chunk_start = std::chrono::steady_clock::now();
    task.run_chunk(0);
    last_chunk_time_ = std::chrono::steady_clock::now() - chunk_start;
    // A long phase after a short one: wake the sleepers now, for the chunks
    // the caller does not reach first (it takes them back from the last).
    if (!wake_sleepers && last_chunk_time_ >= kPoolWakeWorth) {
      for (int t = 1; t < chunks; ++t) ring_after_publish(slots_[t].bell);
    }
    for (int t = chunks - 1; t >= 1; --t) {
      Slot& slot = slots_[t];
      unsigned long phase = slot.offered.load();
      unsigned long before = phase - 1;
      if (slot.taken.compare_exchange_strong(before, phase)) {
        task.run_chunk(t);
        slot.done.store(phase);
      }
    }
    const auto all_done = [&] {
      for (int t = 1; t < chunks; ++t) {
        if (slots_[t].done.load() != slots_[t].offered.load()) return false;
      }
      return true;
    };
    wait_for_progress(main_bell_, all_done, spin, kPoolPauses);
    return chunks;
  }

 private:
  Pool(int threads, Slot* slots, void* block)
      : threads_(threads),
        spin_time_(threads <= available_processors() ? kPoolIdleSpin : kPoolCrowdedSpin),
        slots_(slots),
        block_(block) {}

  static void offer(Slot& slot, const Task* task, std::chrono::microseconds spin,
                    bool wake_if_asleep) {
    slot.task = task;
    slot.spin_after = spin;
    slot.offered.store(slot.offered.load() + 1);
    if (wake_if_asleep) ring_after_publish(slot.bell);
  }

  int start_workers(int wanted);
  std::chrono::microseconds spin_after_phase() const;
  static void* worker_loop(void* slot);

  const int threads_;
  // How long a waiting thread spins before it sleeps: kPoolIdleSpin, or
  // kPoolCrowdedSpin when there are more threads than processors.
  const std::chrono::microseconds spin_time_;
  Slot* const slots_;  // slots_[1 … threads_-1]; slots_[0] is unused
  void* const block_;
  // How long the caller's chunk of the last phase took (long at first).
  std::chrono::steady_clock::duration last_chunk_time_ = std::chrono::hours(1);
  int started_ = 0;            // workers running: slots 1 … started_
  bool start_failed_ = false;  // no further worker is tried once one failed
  ProgressBell main_bell_;     // where the caller sleeps until its workers are done
};

Pool* Pool::create(int threads) {
  const size_t pool_bytes = (sizeof(Pool) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot);
  const size_t bytes = alignof(Pool) + pool_bytes + static_cast<size_t>(threads) * sizeof(Slot);
  void* block = std::malloc(bytes);
  // The pool cannot work without its own memory: end as the allocators do.
  if (block == nullptr) adv::fail_no_memory_lf(ALLOC_HERE);
  const uintptr_t address = reinterpret_cast<uintptr_t>(block);
  char* start =
      static_cast<char*>(block) + (alignof(Pool) - address % alignof(Pool)) % alignof(Pool);
  Slot* slots = reinterpret_cast<Slot*>(start + pool_bytes);
  for (int t = 0; t < threads; ++t) new (slots + t) Slot;
  return new (start) Pool(threads, slots, block);
}

void Pool::destroy(Pool* pool) {
  for (int t = 1; t <= pool->started_; ++t) offer(pool->slots_[t], nullptr, pool->spin_time_, true);
  for (int t = 1; t <= pool->started_; ++t) pthread_join(pool->slots_[t].thread, nullptr);
  void* block = pool->block_;
  for (int t = 0; t < pool->threads_; ++t) pool->slots_[t].~Slot();
  pool->~Pool();
  std::free(block);
}

// How long the threads of a phase wait awake after it: the caller's
// IdleSpin where it asks for longer, except with more threads than processors.
std::chrono::microseconds Pool::spin_after_phase() const {
  if (spin_time_ == kPoolCrowdedSpin) return spin_time_;
  return std::max(spin_time_, caller_idle_spin());
}

// Starts workers until `wanted` run (at most threads_ - 1) or one cannot be
// started; returns how many run.
int Pool::start_workers(int wanted) {
  while (started_ < wanted && !start_failed_) {
    Slot& slot = slots_[started_ + 1];
    slot.pool = this;
    slot.index = started_ + 1;
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error == 0) {
      error = pthread_attr_setstacksize(&attributes, kWorkerStackBytes);
      if (error == 0) error = pthread_create(&slot.thread, &attributes, &Pool::worker_loop, &slot);
      pthread_attr_destroy(&attributes);
    }
    if (error != 0) {
      start_failed_ = true;
      std::fprintf(stderr,
                   "ad_exp_tps: cannot start another thread (%s); going on with %d threads\n",
                   std::strerror(error), started_ + 1);
      break;
    }
    ++started_;
  }
  return std::min(started_, wanted);
}

bool& in_parallel();

void* Pool::worker_loop(void* slot_address) {
  Slot& slot = *static_cast<Slot*>(slot_address);
  Pool& pool = *slot.pool;
  in_parallel() = true;  // a worker runs nothing but chunks
  unsigned long seen = 0;  // the phase before the first
  std::chrono::microseconds spin = pool.spin_time_;
  for (;;) {
    wait_for_progress(
        slot.bell, [&] { return slot.offered.load() != seen; }, spin, kPoolPauses);
    seen = slot.offered.load();
    unsigned long before = seen - 1;
    if (!slot.taken.compare_exchange_strong(before, seen)) continue;  // the caller ran it
    // Read only once the chunk is this worker's: until it reports the chunk
    // done, the caller writes neither.
    const Task* task = slot.task;
    spin = slot.spin_after;
    if (task == nullptr) return nullptr;
    task->run_chunk(slot.index);
    slot.done.store(seen);
    ring_after_publish(pool.main_bell_);
  }
}

// Held by a caller for each of its parallel phases and while the pool is
// made, remade or stopped: the phases of callers on different threads take
// turns on the one pool (each caller's own phases stay in its order, so each
// computes what it computes alone), and another thread (a daemon thread of
// an interpreter that is exiting, say) never stops workers that still run
// its chunks. Never destroyed (it lives in static storage, not on the heap,
// so exit leaves nothing allocated); made anew in a forked child.
alignas(std::mutex) unsigned char dispatch_mutex_storage[sizeof(std::mutex)];
std::mutex*& dispatch_mutex_address() {
  static std::mutex* mutex = new (dispatch_mutex_storage) std::mutex;
  return mutex;
}
std::mutex& dispatch_mutex() { return *dispatch_mutex_address(); }

// The pool of this process (null before its first use and after a fork),
// and whether it was stopped at exit: then every later phase runs on its
// caller. Both under dispatch_mutex().
Pool* process_pool = nullptr;
bool pool_stopped = false;

// Stops the pool at exit. While a phase runs (on another thread, or on this
// one when it ends the process from inside one) the workers are left to end
// with the process: joining them then could wait for ever.
struct PoolStopper {
  ~PoolStopper() {
    std::unique_lock<std::mutex> lock(dispatch_mutex(), std::try_to_lock);
    if (!lock.owns_lock()) return;
    pool_stopped = true;
    if (process_pool != nullptr) Pool::destroy(process_pool);
    process_pool = nullptr;
  }
} pool_stopper;

// Whether this thread is inside a parallel phase: a caller while it
// dispatches one, a worker always. Per thread, so that one caller's phase
// does not look nested to another caller.
bool& in_parallel() {
  thread_local bool flag = false;
  return flag;
}

// In a forked child the pool's threads do not exist, nor does a thread that
// was inside a phase: forget the pool (its memory stays where it is), and
// the lock and the phase that thread held (the lock made anew in its place).
void forget_inherited_pool() {
  process_pool = nullptr;
  dispatch_mutex_address() = new (dispatch_mutex_storage) std::mutex;
  in_parallel() = false;
}

// The thread count of every caller that sets none of its own.
std::atomic<int>& configured_threads() {
  static std::atomic<int> threads{default_thread_count()};
  return threads;
}

// The innermost CallerThreadCount's count on this thread (none: 0).
int& caller_threads() {
  thread_local int threads = 0;
  return threads;
}

// The threads this caller asks for, before its limits.
int requested_threads() {
  const int own = caller_threads();
  return own > 0 ? own : configured_threads().load();
}

// The pool, with room for `threads` (made on first use with the configured
// thread count, made again larger when a caller asks for more). Under
// dispatch_mutex(): no phase of another caller runs while it is remade.
Pool& pool_for(int threads) {
  static const bool fork_handler_set =
      pthread_atfork(nullptr, nullptr, &forget_inherited_pool) == 0;
  (void)fork_handler_set;
  if (process_pool != nullptr && process_pool->threads() < threads) {
    Pool::destroy(process_pool);
    process_pool = nullptr;
  }
  if (process_pool == nullptr)
    process_pool = Pool::create(std::max(threads, configured_threads().load()));
  return *process_pool;
}

// Set from the calling thread between parallel phases only.
bool& split_for_tests() {
  static bool on = false;
  return on;
}

// The innermost ThreadLimit's bound on this thread (no limit: INT_MAX).
int& thread_limit() {
  thread_local int most = INT_MAX;
  return most;
}

std::chrono::microseconds& caller_idle_spin() {
  thread_local std::chrono::microseconds spin{0};
  return spin;
}

}  // namespace

int threads_for_request(const char* text, int processors) {
  const long requested = text == nullptr ? 0 : std::strtol(text, nullptr, 10);
  if (requested <= 0) return std::max(1, processors - 1);
  return static_cast<int>(
      std::min<long>(requested, static_cast<long>(kThreadsPerProcessor) * processors));
}

// The split for tests ignores the limits, so that small cases still take
// every threaded path.
int thread_count() {
  const int threads = requested_threads();
  return split_for_tests() ? threads : std::min(threads, thread_limit());
}

ThreadLimit::ThreadLimit(int most) : outer_(thread_limit()) {
  assert(!in_parallel());
  thread_limit() = std::min(outer_, std::max(1, most));
}

ThreadLimit::~ThreadLimit() { thread_limit() = outer_; }

IdleSpin::IdleSpin(std::chrono::microseconds spin) : outer_(caller_idle_spin()) {
  assert(!in_parallel());
  caller_idle_spin() = std::max(outer_, spin);
}

IdleSpin::~IdleSpin() { caller_idle_spin() = outer_; }

CallerThreadCount::CallerThreadCount(int threads) : outer_(caller_threads()) {
  assert(!in_parallel());
  caller_threads() = std::max(1, threads);
}

CallerThreadCount::~CallerThreadCount() { caller_threads() = outer_; }

void set_thread_count(int threads) {
  assert(!in_parallel());
  threads = std::max(1, threads);
  std::lock_guard<std::mutex> lock(dispatch_mutex());
  if (configured_threads().exchange(threads) == threads) return;  // the pool as it is
  if (process_pool != nullptr) {
    Pool::destroy(process_pool);
    process_pool = nullptr;
  }
}

void set_split_for_tests(bool split_everything) { split_for_tests() = split_everything; }

int run_chunks(int begin, int end, int min_per_thread, int most_chunks, ChunkCall call,
               void* body) {
  const int length = end - begin;
  if (length <= 0) return 0;
  if (split_for_tests()) min_per_thread = 1;
  const int threads = std::max(
      1, std::min({thread_count(), length / std::max(1, min_per_thread), most_chunks}));
  if (threads == 1) {
    call(body, 0, begin, end);
    return 1;
  }
  assert(!in_parallel());
  std::unique_lock<std::mutex> lock(dispatch_mutex());
  if (pool_stopped) {
    lock.unlock();
    call(body, 0, begin, end);
    return 1;
  }
  Pool& pool = pool_for(threads);  // before the phase: making it may fail
  in_parallel() = true;
  const int chunks = pool.dispatch(call, body, begin, length, threads);
  in_parallel() = false;
  return chunks;
}

}  // namespace adv
