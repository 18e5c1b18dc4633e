#include "libs/parallel.h"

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

class Pool {
 public:
  explicit Pool(int threads) : threads_(threads) {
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

  // Runs job(t) for t = 0 … used-1, job(0) on the calling thread.
  void run(int used, const std::function<void(int)>& job) {
    job_ = &job;
    used_ = used;
    pending_.store(threads_ - 1);
    start();
    job(0);
    wait_for([this] { return pending_.load() == 0; }, done_mutex_, done_cv_, main_sleeping_);
  }

 private:
  void start() {
    generation_.fetch_add(1);
    wake(start_mutex_, start_cv_, workers_sleeping_);
  }

  void work(int t) {
    unsigned long seen = 0;
    for (;;) {
      wait_for([&] { return generation_.load() != seen; }, start_mutex_, start_cv_, workers_sleeping_);
      seen = generation_.load();
      if (stopping_) return;
      if (t < used_) (*job_)(t);
      if (pending_.fetch_sub(1) == 1) wake(done_mutex_, done_cv_, main_sleeping_);
    }
  }

  const int threads_;
  const pid_t owner_ = getpid();
  std::vector<std::thread> workers_;
  const std::function<void(int)>* job_ = nullptr;
  int used_ = 0;
  bool stopping_ = false;
  std::atomic<unsigned long> generation_{0};
  std::atomic<int> pending_{0};
  std::atomic<int> workers_sleeping_{0};
  std::atomic<int> main_sleeping_{0};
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
