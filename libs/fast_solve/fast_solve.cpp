#include "libs/fast_solve/fast_solve.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>
#include <utility>

#include "libs/kernels/lane_kernels.h"
#include "libs/parallel/parallel.h"
#include "libs/parallel/progress_wait.h"
#include "varios1/allocation.h"

namespace adv {

static_assert(kFastBlock % kLanes == 0, "blocks hold whole lane groups");

// How the threads share a sweep. Blocks become final strictly in order (a
// block's triangle needs every block before it), so one counter per sweep,
// `final`, says which unknowns may be read. The work left on a block is its
// products with the final blocks it has not yet added, then its triangle.
// A thread claims a block that has such work, does all of it that is ready,
// and lets the block go again: no thread holds a block while it waits, so a
// thread that the system stops for a while delays only the block it was
// working on, and any other thread picks up the rest. Each block's lanes
// receive its products block by block in increasing order whoever adds
// them, so the sums are those of the plain blocked order.
//
// Memory orders. A block's unknowns are written by the thread that solves its
// triangle, before it stores the sweep's `final` count (sequentially
// consistent, so a release); a thread loads `final` with acquire (or
// sequentially consistent, in finished()) before it reads those unknowns.
// Each solver of a triangle has itself acquired the count that the block
// before stored, so a load that sees k final blocks sees all their unknowns.
// A block's lanes and `added` are written only by the thread holding its
// `busy` flag, which gives it up with a release store; the next holder takes
// it with an acquire exchange. Loads of `added` outside that are hints for
// which block to look at, read relaxed. The back sweep reads the forward
// sweep's results (and reuses its lanes) only after finished() has seen the
// forward count complete, an acquire of the last forward block's store.
namespace {

constexpr int kRowsPerKernel = 4;
// With fewer blocks a thread, handing the critical path from thread to
// thread costs more than the extra threads read.
constexpr int kMinBlocksPerThread = 6;

struct alignas(64) BlockState {
  std::atomic<int> added{0};  // blocks of unknowns added into the lanes so far
  std::atomic<bool> busy{false};
};

struct FastSolveWorkspace {
  std::unique_ptr<BlockState[]> state;  // forward blocks, then back blocks
  std::unique_ptr<double[]> lanes;      // kFastBlock·kLanes per block, reused by the back sweep
  int blocks = 0;
  alignas(64) std::atomic<int> forward_final{0};
  alignas(64) std::atomic<int> back_final{0};
  ProgressBell bell;  // where idle threads sleep
};

// Each calling thread's own, so that callers on several threads (two runs
// at once) never share one; the pool's workers reach it through the phase.
// Its state and sums for `blocks` blocks, obtained when it has fewer.
FastSolveWorkspace& own_workspace(int blocks) {
  thread_local FastSolveWorkspace workspace;
  if (blocks > workspace.blocks) {
    workspace.state.reset(new (std::nothrow) BlockState[2 * static_cast<size_t>(blocks)]);
    workspace.lanes.reset(
        new (std::nothrow) double[static_cast<size_t>(blocks) * kFastBlock * kLanes]);
    if (!workspace.state || !workspace.lanes) fail_no_memory_lf(ALLOC_HERE);
    workspace.blocks = blocks;
  }
  return workspace;
}

int block_count(int n) { return (n + kFastBlock - 1) / kFastBlock; }

// The number of blocks final in both sweeps together; it only grows.
// Sequentially consistent loads, as the bell's argument needs.
int finished(const FastSolveWorkspace& workspace) { return workspace.forward_final.load() + workspace.back_final.load(); }

void wait_for_more_than(FastSolveWorkspace& workspace, int seen) {
  wait_for_progress(
      workspace.bell, [&] { return finished(workspace) != seen; }, kFastSolveSpin, kSolvePauses);
}

// Sequentially consistent: a release of the block's unknowns, and the order
// the bell needs against the sleepers' count.
void announce_final_count(FastSolveWorkspace& workspace, std::atomic<int>& final_count, int value) {
  final_count.store(value);
  ring_after_publish(workspace.bell);
}

// The rows of forward block f: [f·kFastBlock, …); of back block k:
// [n - (k+1)·kFastBlock, n - k·kFastBlock), clipped at 0.
void forward_rows(int n, int f, int* r0, int* r1) {
  *r0 = f * kFastBlock;
  *r1 = std::min(*r0 + kFastBlock, n);
}
void back_rows(int n, int k, int* r0, int* r1) {
  *r1 = n - k * kFastBlock;
  *r0 = std::max(*r1 - kFastBlock, 0);
}

// Adds blocks [from, to) of unknowns to the lanes of block `block`'s rows.
void add_blocks_to_lanes(FastSolveWorkspace& workspace, const double* const* a, const double* b, int n, bool forward, int block,
                         int from, int to) {
  int r0 = 0;
  int r1 = 0;
  if (forward) {
    forward_rows(n, block, &r0, &r1);
  } else {
    back_rows(n, block, &r0, &r1);
  }
  double* lanes = workspace.lanes.get() + static_cast<long>(block) * kFastBlock * kLanes;
  if (from == 0) std::fill(lanes, lanes + kFastBlock * kLanes, 0.0);
  for (int i = r0; i < r1; i += kRowsPerKernel) {
    const int count = std::min(kRowsPerKernel, r1 - i);
    double* row_lanes = lanes + (i - r0) * kLanes;
    if (forward) {
      lanes_ascending(a + i, count, b, from * kFastBlock, to * kFastBlock, row_lanes);
    } else {
      lanes_descending(a + i, count, b, n - to * kFastBlock, n - from * kFastBlock, row_lanes);
    }
  }
}

// The next block's part on the critical path, its products with this block
// and its own triangle: columns [c0, c1) of its rows, fetched from memory
// while this block's triangle is solved.
void prefetch_next(const double* const* a, int r0, int r1, int c0, int c1) {
  for (int i = r0; i < r1; ++i) {
    for (int c = c0; c < c1; c += 8) __builtin_prefetch(a[i] + c, 0, 3);
  }
}

// The diagonal triangle of a block whose lanes hold every earlier block.
void forward_triangle(const FastSolveWorkspace& workspace, const double* const* a, double* b, int n, int block) {
  int r0 = 0;
  int r1 = 0;
  forward_rows(n, block, &r0, &r1);
  if (r1 < n) prefetch_next(a, r1, std::min(r1 + kFastBlock, n), r0, std::min(r1 + kFastBlock, n));
  const double* lanes = workspace.lanes.get() + static_cast<long>(block) * kFastBlock * kLanes;
  for (int i = r0; i < r1; ++i) {
    const double* row = a[i];
    double s = b[i];
    if (r0 > 0) s = s + combine_lanes(lanes + (i - r0) * kLanes);
    for (int k = r0; k < i; ++k) s = s + row[k] * b[k];
    b[i] = s;
  }
}

void back_triangle(const FastSolveWorkspace& workspace, const double* const* a, double* b, int n, int block) {
  int r0 = 0;
  int r1 = 0;
  back_rows(n, block, &r0, &r1);
  if (r0 > 0) prefetch_next(a, std::max(r0 - kFastBlock, 0), r0, std::max(r0 - kFastBlock, 0), r1);
  const double* lanes = workspace.lanes.get() + static_cast<long>(block) * kFastBlock * kLanes;
  for (int i = r1 - 1; i >= r0; --i) {
    const double* row = a[i];
    double s = b[i];
    if (r1 < n) s = s - combine_lanes(lanes + (i - r0) * kLanes);
    for (int j = i + 1; j < r1; ++j) s = s - row[j] * b[j];
    b[i] = s / row[i];
  }
}

// What work_on did.
enum class Worked { kNothing, kSome, kMadeFinal };

// Does all the ready work of one block if no other thread holds it.
Worked work_on(FastSolveWorkspace& workspace, const double* const* a, double* b, int n, bool forward, int block) {
  const int blocks = block_count(n);
  BlockState& state = workspace.state[(forward ? 0 : blocks) + block];
  std::atomic<int>& final_count = forward ? workspace.forward_final : workspace.back_final;
  // Looked at first: a failed exchange would still take the cache line. The
  // acquire exchange pairs with the last holder's release of busy below, so
  // its lanes and `added` are seen.
  if (state.busy.load(std::memory_order_relaxed) ||
      state.busy.exchange(true, std::memory_order_acquire)) {
    return Worked::kNothing;
  }
  Worked worked = Worked::kNothing;
  for (;;) {
    const int added = state.added.load(std::memory_order_relaxed);  // ordered by the exchange
    // Acquire: pairs with announce_final_count's store; the unknowns of the blocks it
    // counts are then final here.
    const int ready = std::min(final_count.load(std::memory_order_acquire), block);
    if (added == block + 1 || (added == ready && ready < block)) break;  // final, or waiting
    if (added < ready) {
      add_blocks_to_lanes(workspace, a, b, n, forward, block, added, ready);
      // Relaxed: published to the next holder by the release of busy.
      state.added.store(ready, std::memory_order_relaxed);
    } else {
      if (forward) {
        forward_triangle(workspace, a, b, n, block);
      } else {
        back_triangle(workspace, a, b, n, block);
      }
      state.added.store(block + 1, std::memory_order_relaxed);  // as above
      announce_final_count(workspace, final_count, block + 1);
      worked = Worked::kMadeFinal;
      continue;
    }
    worked = Worked::kSome;
  }
  state.busy.store(false, std::memory_order_release);  // pairs with the next acquire exchange
  return worked;
}

// One thread's share (thread `me` of the phase): claims blocks with work
// until both sweeps are final. The lowest block not final is the one every
// other block waits for: the thread that made the block below it final takes
// it next (the unknowns just found are in its cache), and the others leave it
// to that thread while they find other work, each looking from its own place
// among the blocks above, so that they do not all contend for one block. The
// back sweep starts when the forward one is complete: from then on nothing
// reads y, and x overwrites it.
void take_part(FastSolveWorkspace& workspace, const double* const* a, double* b, int n, int me) {
  const int blocks = block_count(n);
  int made_final = -1;  // finished() just after this thread last made a block final
  for (;;) {
    const int seen = finished(workspace);
    if (seen == 2 * blocks) return;
    const bool forward = seen < blocks;
    const int first = forward ? seen : seen - blocks;
    const int above = blocks - first - 1;
    const int offset = above > 0 ? me % above : 0;
    bool worked = false;
    // Pass 0 leaves the lowest block to the thread that made the one below
    // it final; pass 1, when nothing else was found, takes it anyway (that
    // thread may have lost its processor).
    for (int pass = 0; pass < 2 && !worked; ++pass) {
      for (int step = 0; step <= above; ++step) {
        const int block = step == 0 ? first : first + 1 + (offset + step - 1) % above;
        if (pass == 0 && step == 0 && made_final != seen) continue;
        const BlockState& state = workspace.state[(forward ? 0 : blocks) + block];
        // Relaxed: a hint; work_on reads it again once it holds the block.
        const int added = state.added.load(std::memory_order_relaxed);
        if (added < std::min(first, block) || (added == block && first == block)) {
          // Done some: look again from the lowest block, the one on the critical path.
          const Worked done = work_on(workspace, a, b, n, forward, block);
          if (done != Worked::kNothing) {
            worked = true;
            if (done == Worked::kMadeFinal) made_final = finished(workspace);
            break;
          }
        }
      }
    }
    if (!worked) wait_for_more_than(workspace, seen);
  }
}

}  // namespace

void prepare_fast_solve(double** a, int n, const int* p) {
  for (int j = 1; j < n - 1; ++j) {
    if (p[j] != j) std::swap_ranges(a[j], a[j] + j, a[p[j]]);
  }
  (void)own_workspace(block_count(n));
}

void FastSolve(const double* const* a, int n, const int* p, double* b) {
  const int blocks = block_count(n);
  FastSolveWorkspace& workspace = own_workspace(blocks);  // prepared on this thread: no allocation
  for (int k = 0; k < n - 1; ++k) std::swap(b[k], b[p[k]]);
  // Relaxed: before the phase, whose offer publishes it.
  for (int i = 0; i < 2 * blocks; ++i) workspace.state[i].added.store(0, std::memory_order_relaxed);
  workspace.forward_final.store(0);
  workspace.back_final.store(0);
  // One chunk of blocks a thread only sets how many threads take part; each
  // takes whatever work it finds.
  (void)parallel_chunks(0, blocks, kMinBlocksPerThread,
                       [&](int chunk, int, int) { take_part(workspace, a, b, n, chunk); });
}

}  // namespace adv
