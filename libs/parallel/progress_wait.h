// Waiting for another thread's progress, shared by the worker pool and by
// the solves whose threads hand work on through counters of final blocks: a
// short spin with pauses, then (in the solves) yielding the processor, as the
// thread waited for may be queued on this core, then sleeping on a condition
// variable that the publisher rings. Every wait tuning of the library is
// here.
#pragma once

#include <immintrin.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace adv {

// --- how long threads wait ---------------------------------------------------
// The pool: an idle worker, and the caller waiting for its workers, spin this
// long before they sleep, long enough to catch the next of a quick series of
// phases (the elimination's); with more threads than processors only
// kPoolCrowdedSpin, as a spinning thread would then hold a processor that
// another one needs. They never yield: a phase's threads each have their own.
constexpr std::chrono::microseconds kPoolIdleSpin{50};
constexpr std::chrono::microseconds kPoolCrowdedSpin{2};
// Between Factor's phases the pool's workers spin this long: its calling
// thread takes up to a few hundred microseconds between two of them
// (gathering the next panel's exchanges), and a worker that has gone to
// sleep wakes too late for the first units of the next phase, on which the
// next panel waits.
constexpr std::chrono::microseconds kFactorIdleSpin{1000};
constexpr int kPoolPauses = INT_MAX;
// A sleeping worker is woken for a phase when the caller's chunk of the phase
// before, or else of this phase, took at least this long: waking takes the
// caller a system call per worker and the worker tens of microseconds, more
// than a short chunk.
constexpr std::chrono::microseconds kPoolWakeWorth{30};
// The forward elimination's helpers, with nothing to do, spin this long, then
// sleep until more positions are final.
constexpr std::chrono::microseconds kHelperSpin{1000};
// The calling thread of the forward elimination waits this long for the
// helpers to add a row's prefix before it takes the row as it is.
constexpr std::chrono::microseconds kTakeOverPatience{50};
// The fast solve's threads, with nothing to do, spin this long, then sleep
// until a block becomes final.
constexpr std::chrono::microseconds kFastSolveSpin{100};
// In the solves a waiting thread yields the processor after this many pauses
// (a few microseconds).
constexpr int kSolvePauses = 256;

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

}  // namespace adv
