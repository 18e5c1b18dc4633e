#include "libs/fast_solve.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "libs/fast_solve_kernels.h"
#include "libs/parallel.h"

static_assert(kFastBlock % kLanes == 0, "blocks hold whole lane groups");

namespace {

constexpr int kRowsPerKernel = 4;
// Waits are short while the sweep flows; a waiter that has spun this long
// sleeps, leaving its core to other work.
constexpr std::chrono::microseconds kSpinTime{100};

// A block's flag holds the number of the last solve that finished it, so no
// flag needs clearing between solves.
struct alignas(64) BlockFlag {
  std::atomic<unsigned long> solve{0};
};

struct Workspace {
  std::unique_ptr<BlockFlag[]> forward;
  std::unique_ptr<BlockFlag[]> back;
  int blocks = 0;
  unsigned long solve = 0;
  std::atomic<int> next_task{0};
  std::atomic<int> sleepers{0};
  std::mutex mutex;
  std::condition_variable cv;
};

Workspace workspace;

int block_count(int n) { return (n + kFastBlock - 1) / kFastBlock; }

void wait_until_final(const BlockFlag& flag, unsigned long solve) {
  const auto done = [&] { return flag.solve.load(std::memory_order_acquire) == solve; };
  if (done()) return;
  const auto spin_until = std::chrono::steady_clock::now() + kSpinTime;
  for (int i = 0; !done(); ++i) {
    _mm_pause();
    if ((i & 63) == 63 && std::chrono::steady_clock::now() > spin_until) {
      std::unique_lock<std::mutex> lock(workspace.mutex);
      workspace.sleepers.fetch_add(1);
      while (flag.solve.load() != solve) workspace.cv.wait(lock);
      workspace.sleepers.fetch_sub(1);
      return;
    }
  }
}

void mark_final(BlockFlag& flag, unsigned long solve) {
  flag.solve.store(solve);
  if (workspace.sleepers.load() > 0) {
    { std::lock_guard<std::mutex> lock(workspace.mutex); }
    workspace.cv.notify_all();
  }
}

// Calls add(done, ready) for the blocks [done, ready) of flags[0 … blocks-1]
// as they become final, in order, each time for all that are final by then.
template <typename Add>
void add_final_blocks(const BlockFlag* flags, int blocks, unsigned long solve, Add add) {
  for (int done = 0; done < blocks;) {
    wait_until_final(flags[done], solve);
    int ready = done + 1;
    while (ready < blocks && flags[ready].solve.load(std::memory_order_acquire) == solve) ++ready;
    add(done, ready);
    done = ready;
  }
}

void forward_block(const double* const* a, double* b, int n, int block, unsigned long solve) {
  const int r0 = block * kFastBlock;
  const int r1 = std::min(r0 + kFastBlock, n);
  double lanes[kFastBlock * kLanes] = {};
  add_final_blocks(workspace.forward.get(), block, solve, [&](int done, int ready) {
    for (int i = r0; i < r1; i += kRowsPerKernel) {
      const int count = std::min(kRowsPerKernel, r1 - i);
      lanes_ascending(a + i, count, b, done * kFastBlock, ready * kFastBlock,
                      lanes + (i - r0) * kLanes);
    }
  });
  for (int i = r0; i < r1; ++i) {
    const double* row = a[i];
    double s = b[i];
    if (r0 > 0) s = s + combine_lanes(lanes + (i - r0) * kLanes);
    for (int k = r0; k < i; ++k) s = s + row[k] * b[k];
    b[i] = s;
  }
  mark_final(workspace.forward[block], solve);
}

// Back block k holds rows [n - (k+1)·kFastBlock, n - k·kFastBlock), clipped at 0.
void back_block(const double* const* a, double* b, int n, int block, unsigned long solve) {
  const int r1 = n - block * kFastBlock;
  const int r0 = std::max(r1 - kFastBlock, 0);
  // The last forward block is final only after every other one: from then on
  // no forward block reads y, and x may overwrite it.
  wait_until_final(workspace.forward[block_count(n) - 1], solve);
  double lanes[kFastBlock * kLanes] = {};
  add_final_blocks(workspace.back.get(), block, solve, [&](int done, int ready) {
    for (int i = r0; i < r1; i += kRowsPerKernel) {
      const int count = std::min(kRowsPerKernel, r1 - i);
      lanes_descending(a + i, count, b, n - ready * kFastBlock, n - done * kFastBlock,
                       lanes + (i - r0) * kLanes);
    }
  });
  for (int i = r1 - 1; i >= r0; --i) {
    const double* row = a[i];
    double s = b[i];
    if (r1 < n) s = s - combine_lanes(lanes + (i - r0) * kLanes);
    for (int j = i + 1; j < r1; ++j) s = s - row[j] * b[j];
    b[i] = s / row[i];
  }
  mark_final(workspace.back[block], solve);
}

}  // namespace

void prepare_fast_solve(double** a, int n, const int* p) {
  for (int j = 1; j < n - 1; ++j) {
    if (p[j] != j) std::swap_ranges(a[j], a[j] + j, a[p[j]]);
  }
  const int blocks = block_count(n);
  if (blocks > workspace.blocks) {
    workspace.forward = std::make_unique<BlockFlag[]>(static_cast<size_t>(blocks));
    workspace.back = std::make_unique<BlockFlag[]>(static_cast<size_t>(blocks));
    workspace.blocks = blocks;
    workspace.solve = 0;
  }
}

void FastSolve(const double* const* a, int n, const int* p, double* b) {
  assert(block_count(n) <= workspace.blocks);
  for (int k = 0; k < n - 1; ++k) std::swap(b[k], b[p[k]]);
  const int blocks = block_count(n);
  const unsigned long solve = ++workspace.solve;
  workspace.next_task.store(0);
  // Tasks are taken in order, forward blocks first: every block a task waits
  // for was taken earlier by a running thread, so any number of threads,
  // one included, gets through.
  const int threads = std::min(thread_count(), blocks);
  (void)parallel_chunks(0, threads, 1, [&](int, int, int) {
    for (int task = workspace.next_task.fetch_add(1); task < 2 * blocks;
         task = workspace.next_task.fetch_add(1)) {
      if (task < blocks) {
        forward_block(a, b, n, task, solve);
      } else {
        back_block(a, b, n, task - blocks, solve);
      }
    }
  });
}
