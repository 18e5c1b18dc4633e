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

int default_thread_count() {
  if (const char* text = std::getenv("OMP_NUM_THREADS")) {
    const int requested = std::atoi(text);
    if (requested > 0) return requested;
  }
  cpu_set_t set;
  int available = 0;
  if (sched_getaffinity(0, sizeof set, &set) == 0) available = CPU_COUNT(&set);
  if (available <= 0) available = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(1, available - 1);
}

// Spin up to 200 µs for a condition, then sleep on cv until it holds.
template <typename Ready>
void wait_for(Ready ready, std::mutex& m, std::condition_variable& cv, std::atomic<int>& sleepers) {
  const auto spin_until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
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

// One cache line per flag, so that spinning threads share lines only for
// reading and each write invalidates one line.
struct alignas(64) Flag {
  std::atomic<unsigned long> value{0};
};

class Pool {
 public:
  explicit Pool(int threads) : threads_(threads), done_(static_cast<size_t>(threads)) {
    for (int t = 1; t < threads_; ++t) workers_.emplace_back([this, t] { work(t); });
  }
  ~Pool() {
    stopping_ = true;
    start();
    for (std::thread& w : workers_) w.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  int threads() const { return threads_; }
  // A forked child inherits the pool but none of its threads.
  bool owned_by_this_process() const { return owner_ == getpid(); }

  // Runs job(t) for t = 1 … used-1 on the workers and job(0) on the caller.
  // Every worker acknowledges every phase, the ones not needed at once: so no
  // worker can still be reading job_ and used_ when the next phase sets them.
  void run(int used, const std::function<void(int)>& job) {
    job_ = &job;
    used_ = used;
    const unsigned long generation = start();
    job(0);
    const auto all_done = [&] {
      for (int t = 1; t < threads_; ++t) {
        if (done_[static_cast<size_t>(t)].value.load(std::memory_order_acquire) != generation) return false;
      }
      return true;
    };
    wait_for(all_done, done_mutex_, done_cv_, main_sleeping_.value_as_int);
  }

 private:
  unsigned long start() {
    const unsigned long generation = generation_.value.fetch_add(1) + 1;
    wake(start_mutex_, start_cv_, workers_sleeping_.value_as_int);
    return generation;
  }

  void work(int t) {
    unsigned long seen = 0;  // the generation before the first phase
    for (;;) {
      wait_for([&] { return generation_.value.load(std::memory_order_acquire) != seen; }, start_mutex_,
               start_cv_, workers_sleeping_.value_as_int);
      seen = generation_.value.load(std::memory_order_acquire);
      if (stopping_) return;
      if (t < used_) (*job_)(t);
      // Sequentially consistent, so that the check of main_sleeping_ below is
      // not ordered before it (a lost wake-up).
      done_[static_cast<size_t>(t)].value.store(seen);
      wake(done_mutex_, done_cv_, main_sleeping_.value_as_int);
    }
  }

  struct alignas(64) Counter {
    std::atomic<int> value_as_int{0};
  };

  const int threads_;
  const pid_t owner_ = getpid();
  std::vector<std::thread> workers_;
  const std::function<void(int)>* job_ = nullptr;
  int used_ = 0;
  bool stopping_ = false;
  Flag generation_;
  std::vector<Flag> done_;
  Counter workers_sleeping_;
  Counter main_sleeping_;
  std::mutex start_mutex_;
  std::condition_variable start_cv_;
  std::mutex done_mutex_;
  std::condition_variable done_cv_;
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

int parallel_chunks(int begin, int end, int min_per_thread,
                    const std::function<void(int, int, int)>& body) {
  const int length = end - begin;
  if (length <= 0) return 0;
  const int threads = std::max(1, std::min(thread_count(), length / std::max(1, min_per_thread)));
  if (threads == 1) {
    body(0, begin, end);
    return 1;
  }
  assert(!in_parallel());
  if (pool() && !pool()->owned_by_this_process()) (void)pool().release();
  if (!pool() || pool()->threads() != thread_count()) pool() = std::make_unique<Pool>(thread_count());
  in_parallel() = true;
  const std::function<void(int)> job = [&](int t) {
    const long lo = begin + static_cast<long>(length) * t / threads;
    const long hi = begin + static_cast<long>(length) * (t + 1) / threads;
    if (lo < hi) body(t, static_cast<int>(lo), static_cast<int>(hi));
  };
  pool()->run(threads, job);
  in_parallel() = false;
  return threads;
}

void parallel_for(int begin, int end, int min_per_thread, const std::function<void(int, int)>& body) {
  (void)parallel_chunks(begin, end, min_per_thread, [&](int, int lo, int hi) { body(lo, hi); });
}
