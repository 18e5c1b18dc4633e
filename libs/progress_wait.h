// Waiting for another thread's progress, shared by the solves whose threads
// hand work on through counters of final blocks: a short spin with pauses,
// then yielding the processor (the thread waited for may be queued on this
// core), then sleeping on a condition variable that the publisher rings.
#pragma once

#include <immintrin.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// One pause while i < pauses, else one yield of the processor: the i-th
// turn of a wait loop.
inline void pause_or_yield(int i, int pauses) {
  if (i < pauses) {
    _mm_pause();
  } else {
    sched_yield();
  }
}

// Where waiting threads sleep; counts them so that a publisher with no
// sleeper skips the lock.
struct ProgressBell {
  alignas(64) std::atomic<int> sleepers{0};
  std::mutex mutex;
  std::condition_variable cv;
};

// Returns once changed() holds: pause_or_yield turns for spin_time, then
// asleep on the bell. changed() must read the published counters with
// sequentially consistent loads, as ring_after_publish's caller stores them:
// of the waiter's count of sleepers and the publisher's look at it, one sees
// the other, so no wake-up is lost.
template <typename Changed>
void wait_for_progress(ProgressBell& bell, Changed changed, std::chrono::microseconds spin_time,
                       int pauses) {
  const auto spin_until = std::chrono::steady_clock::now() + spin_time;
  for (int i = 0; !changed(); ++i) {
    pause_or_yield(i, pauses);
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > spin_until) {
      std::unique_lock<std::mutex> lock(bell.mutex);
      bell.sleepers.fetch_add(1);
      while (!changed()) bell.cv.wait(lock);
      bell.sleepers.fetch_sub(1);
      return;
    }
  }
}

// Wakes the threads asleep on the bell; called after the sequentially
// consistent store that makes their changed() hold.
inline void ring_after_publish(ProgressBell& bell) {
  if (bell.sleepers.load() > 0) {
    { std::lock_guard<std::mutex> lock(bell.mutex); }
    bell.cv.notify_all();
  }
}
