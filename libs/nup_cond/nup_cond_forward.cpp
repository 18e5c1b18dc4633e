// Helper threads for Solve's forward elimination: while the calling thread
// walks the diagonal (exchanges, pending positions, the triangle of each
// block), the others add to the rows of later blocks the prefix terms that
// their positions take before any exchange touches them, block of steps by
// block of steps as those become final.
//
// Row x's prefix is [0, end[x]): lim[x] (the first step at which an exchange
// touches position x, or x) rounded down to a block, and at most up to one
// block before x's own block, so that the calling thread never waits on the
// newest block. Each row's sum is one chain in increasing step whoever adds
// which piece, so the bits do not depend on the thread count.
//
// A row's partial sum lives in a pair of slots beside an atomic state (level
// reached, commits, taken). A helper holding the row's block adds a piece from
// the current slot into the other one and commits it with a compare-and-swap;
// the calling thread takes a row with a compare-and-swap too, and reads the
// slot of the last commit. So the calling thread never waits for a helper
// that the system has stopped: after a while it takes the row as it is and
// adds the rest itself.
//
// Memory orders. Three kinds of data cross threads, each written before one
// release and read after the acquire that pairs with it:
//  - the final positions of b: the calling thread writes them, then stores
//    final_blocks (sequentially consistent, so a release too); a helper loads
//    final_blocks with acquire before it reads them.
//  - a row's sum: a helper writes value[] of the slot the commit will name,
//    then commits the state with a release compare-and-swap; the calling
//    thread takes the row with an acquire compare-and-swap of that state and
//    only then reads the value of the slot it names, which no helper writes
//    again (a later piece goes into the other slot and fails to commit).
//  - a block's bookkeeping (added, soon, its rows' values and states): the
//    helper holding `busy` writes them and gives the block up with a release
//    store of busy; the next holder takes it with an acquire exchange.
// Every other load is a hint, read relaxed: a stale value costs a helper a
// useless look or a claim of another size, or the calling thread some
// patience, never a wrong sum. The state the helpers start from is written
// before the phase; the pool's offer of the phase publishes it.
#include <alloca.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <new>

#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "libs/parallel/progress_wait.h"

namespace adv {

namespace {

// A helper adds at most kBlocksPerClaim blocks of steps to a row block before
// it looks again. A row block with a row that the calling thread needs within
// kFrontBlocks blocks of steps takes each block of steps as soon as it is
// final; the others wait until they can take kBlocksPerClaim at once, reading
// their rows in longer runs.
constexpr int kBlocksPerClaim = 8;
constexpr int kFrontBlocks = 4;
// The calling thread takes a row at once when this few steps are missing
// (fewer than it costs to wait for a helper), else after kTakeOverPatience
// (libs/parallel/progress_wait.h, with the helpers' spin); once it has run out of
// patience, it takes rows at once until a helper has added something again
// (the helpers may have lost their processors).
constexpr int kTakeAtOnce = kPrefixBlock;

constexpr std::uint64_t kTaken = std::uint64_t{1} << 63;
constexpr int kCommitShift = 32;
constexpr std::uint64_t kLevelMask = (std::uint64_t{1} << kCommitShift) - 1;

int level_in_state(std::uint64_t state) { return static_cast<int>(state & kLevelMask); }
int slot_in_state(std::uint64_t state) { return static_cast<int>((state >> kCommitShift) & 1); }

struct RowPrefix {
  std::atomic<std::uint64_t> state{0};  // level | commits << kCommitShift | kTaken
  double value[2];                      // value[commits & 1]: b[x] with steps [0, level)
  int end = 0;                          // the helpers' part: steps [0, end)
};

struct alignas(64) BlockProgress {
  std::atomic<int> added{0};  // blocks of steps added to every row still the helpers'
  std::atomic<int> soon{0};   // the smallest end beyond that, in blocks
  std::atomic<bool> busy{false};
  int need = 0;  // the largest end of its rows, in blocks
};

bool help_every_order = false;
bool stall_helpers = false;
std::atomic<long> failed_commits{0};

}  // namespace

struct Prefixes {
  const double* const* a;
  const double* b;  // read by the helpers at final positions only
  RowPrefix* row;
  BlockProgress* block;
  int blocks;
  // The calling thread's: no waiting while `claims` is still hurry_claims.
  bool hurry = false;
  long hurry_claims = 0;
  alignas(64) std::atomic<int> final_blocks{0};  // -1: the elimination is over
  alignas(64) std::atomic<long> claims{0};       // pieces the helpers have added
  ProgressBell bell;                             // where idle helpers sleep
};

namespace {

// The test hook's stall: until the calling thread has taken the row, or the
// elimination is over.
void stall_until_taken(const Prefixes& pf, const RowPrefix& row) {
  for (int i = 0; (row.state.load() & kTaken) == 0 && pf.final_blocks.load() >= 0; ++i)
    pause_or_yield(i, kSolvePauses);
}

// Adds steps [from, to) to the rows at `rows`, committing each row whose
// state is still `seen`.
void add_and_commit(const Prefixes& pf, const int* rows, const std::uint64_t* seen, int count,
                    int from, int to) {
  const double* r[4];
  double s[4];
  for (int q = 0; q < count; ++q) {
    r[q] = pf.a[rows[q]];
    s[q] = pf.row[rows[q]].value[slot_in_state(seen[q])];
  }
  switch (count) {
    case 4: add_chains<4>(r, s, from, to, pf.b); break;
    case 3: add_chains<3>(r, s, from, to, pf.b); break;
    case 2: add_chains<2>(r, s, from, to, pf.b); break;
    default: add_chains<1>(r, s, from, to, pf.b);
  }
  // Relaxed: only which pieces the test hook holds.
  const bool stall = stall_helpers && pf.claims.load(std::memory_order_relaxed) % 2 == 1;
  for (int q = 0; q < count; ++q) {
    RowPrefix& row = pf.row[rows[q]];
    const std::uint64_t commits = (seen[q] >> kCommitShift) + 1;
    row.value[commits & 1] = s[q];
    if (stall) stall_until_taken(pf, row);
    std::uint64_t expected = seen[q];
    // Release: publishes value[] above to the calling thread's acquire take
    // (take_prefix) and to the next helper's acquire load (add_blocks_to_prefixes).
    // Fails only when the calling thread has taken the row meanwhile; then
    // nothing of the row is read again, so the failure is relaxed.
    if (!row.state.compare_exchange_strong(
            expected, (commits << kCommitShift) | static_cast<std::uint64_t>(to),
            std::memory_order_release, std::memory_order_relaxed)) {
      failed_commits.fetch_add(1, std::memory_order_relaxed);  // a count for tests only
    }
  }
}

// The smallest end of the rows of block `block` beyond block c, in blocks
// (n when none).
int soonest_end(const Prefixes& pf, int block, int c, int n) {
  int soon = n;
  for (int x = block * kPrefixBlock; x < std::min((block + 1) * kPrefixBlock, n); ++x) {
    const int end = pf.row[x].end / kPrefixBlock;
    if (end > c) soon = std::min(soon, end);
  }
  return soon;
}

// Blocks of steps [c0, c1) to the rows of block `block` that still want
// them, four rows with the same range at a time; returns soonest_end after c1.
int add_blocks_to_prefixes(const Prefixes& pf, int block, int c0, int c1, int n) {
  const int from = c0 * kPrefixBlock;
  int rows[4];
  std::uint64_t seen[4];
  int count = 0;
  int batch_to = 0;
  const int last = std::min((block + 1) * kPrefixBlock, n);
  for (int x = block * kPrefixBlock; x < last; ++x) {
    const RowPrefix& row = pf.row[x];
    const int to = std::min(c1 * kPrefixBlock, row.end);
    if (to <= from) continue;
    // Acquire: pairs with the release commit of the row's last piece, which
    // another helper may have added (the block's busy flag orders it too).
    const std::uint64_t state = row.state.load(std::memory_order_acquire);
    if (state & kTaken) continue;
    assert(level_in_state(state) == from);
    if (count == 4 || (count > 0 && to != batch_to)) {
      add_and_commit(pf, rows, seen, count, from, batch_to);
      count = 0;
    }
    rows[count] = x;
    seen[count++] = state;
    batch_to = to;
  }
  if (count > 0) add_and_commit(pf, rows, seen, count, from, batch_to);
  return soonest_end(pf, block, c1, n);
}

// Some ready work on the lowest block that has any and no other helper
// holds; returns whether there was any.
bool help_once(Prefixes& pf, int final_blocks, int n) {
  for (int block = std::max(final_blocks, 2); block < pf.blocks; ++block) {
    BlockProgress& bp = pf.block[block];
    const int target = std::min({final_blocks, block - 1, bp.need});
    // Relaxed, before the block is held: hints for whether and how much to
    // claim; `added` is read again once it is held.
    const bool front = bp.soon.load(std::memory_order_relaxed) < final_blocks + kFrontBlocks;
    const int wanted = front || target == bp.need ? 1 : kBlocksPerClaim;
    if (bp.added.load(std::memory_order_relaxed) + wanted > target) continue;
    // The relaxed look first keeps a held block's cache line where it is; the
    // acquire exchange pairs with the release below of the last holder, whose
    // sums, states and counts this holder goes on from.
    if (bp.busy.load(std::memory_order_relaxed) ||
        bp.busy.exchange(true, std::memory_order_acquire)) {
      continue;
    }
    const int added = bp.added.load(std::memory_order_relaxed);  // ordered by the exchange
    const bool worked = added < target;
    if (worked) {
      const int upto = std::min(target, added + kBlocksPerClaim);
      // Relaxed: published to the next holder by the release of busy; others
      // read them as hints only.
      bp.soon.store(add_blocks_to_prefixes(pf, block, added, upto, n), std::memory_order_relaxed);
      bp.added.store(upto, std::memory_order_relaxed);
      // Relaxed: the calling thread reads it only to see that helpers still
      // make progress, and reads no data because of it.
      pf.claims.fetch_add(1, std::memory_order_relaxed);
    }
    bp.busy.store(false, std::memory_order_release);  // pairs with the next acquire exchange
    if (worked) return true;
  }
  return false;
}

// Sequentially consistent load of final_blocks, as the bell's argument needs.
void wait_for_change(Prefixes& pf, int seen) {
  wait_for_progress(
      pf.bell, [&] { return pf.final_blocks.load() != seen; }, kHelperSpin, kSolvePauses);
}

void help(Prefixes& pf, int n) {
  for (;;) {
    // Acquire: pairs with announce_final_blocks's store, after which the positions it
    // declares final may be read.
    const int final_blocks = pf.final_blocks.load(std::memory_order_acquire);
    if (final_blocks < 0) return;
    if (!help_once(pf, final_blocks, n)) wait_for_change(pf, final_blocks);
  }
}

// Sequentially consistent (a release for the final positions, and the order
// the bell needs against the sleepers' count).
void announce_final_blocks(Prefixes& pf, int value) {
  pf.final_blocks.store(value);
  ring_after_publish(pf.bell);
}

// Each row's prefix end, each block's need, and every row's value before
// any step.
void prepare_prefixes(Prefixes& pf, int n, const int* p, const double* b) {
  for (int x = 0; x < n; ++x) {
    new (pf.row + x) RowPrefix;
    pf.row[x].end = x;
    pf.row[x].value[0] = b[x];
  }
  for (int k = 0; k < n - 1; ++k) {
    if (p[k] > k) pf.row[p[k]].end = std::min(pf.row[p[k]].end, k);
  }
  for (int block = 0; block < pf.blocks; ++block) {
    BlockProgress* bp = new (pf.block + block) BlockProgress;
    const int cap = std::max(block - 1, 0) * kPrefixBlock;
    for (int x = block * kPrefixBlock; x < std::min((block + 1) * kPrefixBlock, n); ++x) {
      RowPrefix& row = pf.row[x];
      row.end = std::min(row.end / kPrefixBlock * kPrefixBlock, cap);
      bp->need = std::max(bp->need, row.end / kPrefixBlock);
    }
    // Relaxed: before the phase, whose offer publishes it.
    bp->soon.store(soonest_end(pf, block, 0, n), std::memory_order_relaxed);
  }
}

}  // namespace

void help_every_order_for_tests(bool on) { help_every_order = on; }

void stall_prefix_helpers_for_tests(bool on) { stall_helpers = on; }

long failed_prefix_commits_for_tests() { return failed_commits.load(); }

int with_prefix_helpers(const double* const* a, int n, const int* p, double* b,
                        PrefixedElimination eliminate, void* context) {
  const bool worth = n >= kMinHelpedOrder || help_every_order;
  if (thread_count() == 1 || !worth || n > kMaxHelpedOrder) return eliminate(nullptr, context);
  Prefixes pf;
  pf.a = a;
  pf.b = b;
  pf.blocks = (n + kPrefixBlock - 1) / kPrefixBlock;
  // On the stack: a solve allocates nothing.
  pf.row = static_cast<RowPrefix*>(alloca(sizeof(RowPrefix) * static_cast<size_t>(n)));
  pf.block = static_cast<BlockProgress*>(
      alloca(sizeof(BlockProgress) * static_cast<size_t>(pf.blocks) + alignof(BlockProgress)));
  pf.block = reinterpret_cast<BlockProgress*>(
      (reinterpret_cast<std::uintptr_t>(pf.block) + alignof(BlockProgress) - 1) /
      alignof(BlockProgress) * alignof(BlockProgress));
  prepare_prefixes(pf, n, p, b);
  int result = 0;
  const int threads = thread_count();
  (void)parallel_chunks(0, threads, 1, [&](int chunk, int lo, int hi) {
    if (chunk != 0) {
      help(pf, n);
      return;
    }
    // Alone when the pool could not start a worker.
    result = eliminate(hi - lo == threads ? nullptr : &pf, context);
    announce_final_blocks(pf, -1);
  });
  return result;
}

int take_prefix(Prefixes* pf, int x, double* b) {
  if (pf == nullptr) return 0;
  RowPrefix& row = pf->row[x];
  std::chrono::steady_clock::time_point give_up{};
  for (int i = 0;; ++i) {
    // Acquire, pairing with the helpers' release commits; the value itself is
    // read only after the acquire compare-and-swap below has taken the row.
    std::uint64_t state = row.state.load(std::memory_order_acquire);
    const int level = level_in_state(state);
    // Relaxed: whether the helpers have added anything since; no data depends on it.
    if (pf->hurry && pf->claims.load(std::memory_order_relaxed) != pf->hurry_claims) {
      pf->hurry = false;
    }
    bool take = level + kTakeAtOnce >= row.end || pf->hurry;
    if (!take && (i & 63) == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (i == 0) give_up = now + kTakeOverPatience;
      if (now > give_up) {
        take = pf->hurry = true;
        pf->hurry_claims = pf->claims.load(std::memory_order_relaxed);
      }
    }
    if (take) {
      // Acquire: pairs with the release commit that wrote `state`, so the
      // value of the slot it names is that commit's (or b[x] before any).
      if (row.state.compare_exchange_strong(state, state | kTaken, std::memory_order_acquire)) {
        b[x] = row.value[slot_in_state(state)];
        return level;
      }
      continue;
    }
    pause_or_yield(i, kSolvePauses);
  }
}

void publish_final(Prefixes* pf, int blocks) {
  if (pf != nullptr) announce_final_blocks(*pf, blocks);
}

}  // namespace adv
