#include "libs/parallel.h"

#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int available_processors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int default_thread_count() {
  if (const char* text = std::getenv("OMP_NUM_THREADS")) {
    const int requested = std::atoi(text);
    if (requested > 0) return requested;
  }
  return std::max(1, available_processors() - 1);
}

// Spin up to spin_time for a condition, then sleep on cv until it holds.
template <typename Ready>
void wait_for(Ready ready, std::chrono::microseconds spin_time, std::mutex& m,
              std::condition_variable& cv, std::atomic<int>& sleepers) {
  const auto spin_until = std::chrono::steady_clock::now() + spin_time;
  for (int i = 0; !ready(); ++i) {
    _mm_pause();
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > spin_until) {
      std::unique_lock<std::mutex> lock(m);
      sleepers.fetch_add(1);
      cv.wait(lock, ready);
      sleepers.fetch_sub(1);
      return;
    }
  }
}

void wake(std::mutex& m, std::condition_variable& cv, const std::atomic<int>& sleepers) {
  if (sleepers.load() > 0) {
    std::lock_guard<std::mutex> lock(m);
    cv.notify_all();
  }
}

// One parallel phase: body's chunks of [begin, begin + length).
struct Task {
  parallel_detail::ChunkCall call;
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

// A worker's mailbox, on cache lines of its own: the phase it is to run,
// the last phase it finished, and what it sleeps on.
struct alignas(64) Slot {
  std::atomic<unsigned long> start{0};
  alignas(64) std::atomic<unsigned long> done{0};
  const Task* task = nullptr;
  std::atomic<int> sleeping{0};
  std::mutex mutex;
  std::condition_variable cv;
};

class Pool {
 public:
  explicit Pool(int threads)
      : threads_(threads),
        spin_time_(threads <= available_processors() ? 200 : 2),
        slots_(static_cast<size_t>(threads)) {
    for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { work(t); });
  }
  ~Pool() {
    stopping_ = true;
    ++generation_;
    for (int t = 1; t < threads_; ++t) signal(t);
    for (std::thread& w : workers_) w.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int threads() const { return threads_; }
  // A forked child inherits the pool but none of its threads.
  bool owned_by_this_process() const { return owner_ == getpid(); }

  // Runs chunk t of the task on worker t for t = 1 … chunks-1 and chunk 0 on
  // the caller; the other workers are not disturbed. A worker's mailbox is
  // written again only after it has finished the phase before.
  void run(const Task& task) {
    const int used = task.chunks;
    const unsigned long generation = ++generation_;
    for (int t = 1; t < used; ++t) {
      slots_[static_cast<size_t>(t)].task = &task;
      signal(t);
    }
    task.run_chunk(0);
    const auto all_done = [&] {
      for (int t = 1; t < used; ++t) {
        if (slots_[static_cast<size_t>(t)].done.load() != generation) return false;
      }
      return true;
    };
    wait_for(all_done, spin_time_, main_mutex_, main_cv_, main_sleeping_);
  }

 private:
  void signal(int t) {
    Slot& slot = slots_[static_cast<size_t>(t)];
    slot.start.store(generation_);
    wake(slot.mutex, slot.cv, slot.sleeping);
  }

  void work(int t) {
    Slot& slot = slots_[static_cast<size_t>(t)];
    unsigned long seen = 0;  // the generation before the first phase
    for (;;) {
      wait_for([&] { return slot.start.load() != seen; }, spin_time_, slot.mutex, slot.cv,
               slot.sleeping);
      seen = slot.start.load();
      if (stopping_) return;
      slot.task->run_chunk(t);
      // Sequentially consistent, so that the check of main_sleeping_ in wake
      // is not ordered before it (a lost wake-up).
      slot.done.store(seen);
      wake(main_mutex_, main_cv_, main_sleeping_);
    }
  }

  const int threads_;
  // How long a waiting thread spins before it sleeps: 200 µs, or almost not
  // at all when there are more threads than processors (a spinning thread
  // would then hold a processor that another thread needs).
  const std::chrono::microseconds spin_time_;
  const pid_t owner_ = getpid();
  std::vector<Slot> slots_;
  std::vector<std::thread> workers_;
  unsigned long generation_ = 0;  // written by the calling thread only
  std::atomic<bool> stopping_{false};
  alignas(64) std::atomic<int> main_sleeping_{0};
  std::mutex main_mutex_;
  std::condition_variable main_cv_;
};

int& configured_threads() {
  static int threads = default_thread_count();
  return threads;
}

std::unique_ptr<Pool>& pool() {
  static std::unique_ptr<Pool> instance;
  return instance;
}

bool& in_parallel() {
  static bool flag = false;
  return flag;
}

}  // namespace

int thread_count() { return configured_threads(); }

void set_thread_count(int threads) {
  assert(!in_parallel());
  configured_threads() = std::max(1, threads);
  if (pool() && !pool()->owned_by_this_process()) (void)pool().release();
  pool().reset();
}

namespace {

// Set from the calling thread between parallel phases only.
bool& split_for_tests() {
  static bool on = false;
  return on;
}

}  // namespace

void set_split_for_tests(bool split_everything) { split_for_tests() = split_everything; }

int parallel_detail::run_chunks(int begin, int end, int min_per_thread, ChunkCall call,
                                void* body) {
  const int length = end - begin;
  if (length <= 0) return 0;
  if (split_for_tests()) min_per_thread = 1;
  const int threads = std::max(1, std::min(thread_count(), length / std::max(1, min_per_thread)));
  if (threads == 1) {
    call(body, 0, begin, end);
    return 1;
  }
  assert(!in_parallel());
  if (pool() && !pool()->owned_by_this_process()) (void)pool().release();
  if (!pool() || pool()->threads() != thread_count()) pool() = std::make_unique<Pool>(thread_count());
  in_parallel() = true;
  pool()->run(Task{call, body, begin, length, threads});
  in_parallel() = false;
  return threads;
}
