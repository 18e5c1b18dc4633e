// The elimination of Factor, by panels of columns: each panel factored by
// plain steps (recursively halved, column by column at the leaves) in a copy
// of its columns, then the panel's steps applied to the columns to its right
// with the exchanges first and a register-blocked update after.

#include <algorithm>
#include <atomic>

#include "libs/kernels/elimination_kernels.h"
#include "libs/nup_cond.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "libs/parallel/progress_wait.h"

namespace adv {

static_assert(kTileRows == 4 && kBatchTiles * kTileRows <= kMaxUpdateRows);
static_assert(kLeafSteps <= kMaxLeafWidth);

namespace {

// parallel_chunks, or the whole range as one chunk on the calling thread when
// the workspace belongs to a stage that runs inside a parallel phase.
// At most ws.chunk_room chunks, the room of its per-chunk results.
template <typename Body>
int chunks_for(const FactorWorkspace& ws, int begin, int end, int min_per_thread, Body&& body) {
  if (!ws.one_thread) return parallel_chunks_at_most(begin, end, min_per_thread, ws.chunk_room, body);
  if (begin >= end) return 0;
  body(0, begin, end);
  return 1;
}

template <typename Body>
void for_rows(const FactorWorkspace& ws, int begin, int end, int min_per_thread, Body&& body) {
  (void)chunks_for(ws, begin, end, min_per_thread, [&body](int, int lo, int hi) { body(lo, hi); });
}

// The rows in an exchange of steps [k0, k1), sorted (a row's slot is its
// index here), and the multiplier that the content ending in each slot takes
// at each step: multiplier[slot·steps + s], 0.0 where it takes none.
struct ExchangedRows {
  int row[2 * kPanelSteps];
  int count;
  const double* multiplier;
  int slot_of(int r) const { return static_cast<int>(std::lower_bound(row, row + count, r) - row); }
};

// Fills ex for steps [k0, k1). The exchanges only move row contents between
// slots; a content takes, at each step, the multiplier of the slot it holds
// then, or none once that slot is the step's pivot row or above it.
void gather_exchanged_rows(const RowView& a, const int* p, int k0, int k1,
                           const FactorWorkspace& ws, ExchangedRows& ex) {
  const int steps = k1 - k0;
  ex.count = exchange_rows(p, k0, k1, ex.row);
  // The stored multipliers of each slot's row, read row by row.
  double* stored = ws.stored;
  for (int slot = 0; slot < ex.count; ++slot) {
    const int r = ex.row[slot];
    for (int k = k0; k < std::min(k1, r); ++k) stored[slot * steps + (k - k0)] = a(r, k);
  }
  // Follow the contents (content c starts in slot c) through the steps.
  int content_in[2 * kPanelSteps];
  int slot_holding[2 * kPanelSteps];
  for (int c = 0; c < ex.count; ++c) content_in[c] = slot_holding[c] = c;
  double* by_content = ws.step_multiplier;
  for (int s = 0; s < steps; ++s) {
    const int k = k0 + s;
    if (p[k] != k) {
      const int pivot_slot = ex.slot_of(k);
      const int partner_slot = ex.slot_of(p[k]);
      std::swap(content_in[pivot_slot], content_in[partner_slot]);
      slot_holding[content_in[pivot_slot]] = pivot_slot;
      slot_holding[content_in[partner_slot]] = partner_slot;
    }
    for (int c = 0; c < ex.count; ++c) {
      const int slot = slot_holding[c];
      by_content[c * steps + s] = ex.row[slot] > k ? -stored[slot * steps + s] : 0.0;
    }
  }
  // Rearranged by the slot each content ends in.
  double* by_final_slot = ws.multiplier;
  for (int c = 0; c < ex.count; ++c)
    std::copy_n(by_content + c * steps, steps, by_final_slot + slot_holding[c] * steps);
  ex.multiplier = by_final_slot;
}

// The pivot rows r0 … r1-1 of steps [k0, k0 + steps) given the updates of
// steps r0 … their own (the earlier ones they have already), on columns
// [c0, c1): recursively the first half, then its steps on the second half
// through the kernel (their pivot rows packed into `packed`, the multipliers
// gathered into `t`), then the second half. Each row still takes its steps
// one after the other in step order; only the rows are blocked.
void update_pivot_rows(const RowView& a, int k0, int steps, int r0, int r1, int c0, int c1,
                       const ExchangedRows& ex, double* packed, double* t) {
  if (r1 - r0 <= kPivotLeafRows) {
    for (int i = r0 + 1; i < r1; ++i) {
      const double* own = ex.multiplier + ex.slot_of(i) * steps;
      for (int s = r0 - k0; s < i - k0; ++s) {
        if (own[s] != 0.0) row_update(a.row[i], a.row[k0 + s], own[s], c0 - a.base, c1 - a.base);
      }
    }
    return;
  }
  const int h = r0 + (r1 - r0) / 2;
  update_pivot_rows(a, k0, steps, r0, h, c0, c1, ex, packed, t);
  const int half = h - r0;
  for (int i = h; i < r1; ++i) {
    const double* own = ex.multiplier + ex.slot_of(i) * steps + (r0 - k0);
    double* tile = t + (i - h) / kTileRows * kTileRows * half + (i - h) % kTileRows;
    for (int s = 0; s < half; ++s) tile[s * kTileRows] = own[s];
  }
  pack_pivot_rows(a.row + r0, half, c0 - a.base, c1 - a.base, packed);
  rows_update(a.row + h, r1 - h, packed, t, kTileRows * half, half, c0 - a.base, c1 - a.base);
  update_pivot_rows(a, k0, steps, h, r1, c0, c1, ex, packed, t);
}

// All exchanges of steps [k0, k1) on columns [c0, c1), then the pivot rows'
// own updates: a content that ends in the pivot row of step k receives only
// the steps before k, from earlier pivot rows (a short forward substitution,
// blocked by update_pivot_rows in tiles of columns).
void exchange_and_update_pivot_rows(const RowView& a, const int* p, int k0, int k1, int c0, int c1,
                                    const ExchangedRows& ex, const FactorWorkspace& ws) {
  const int steps = k1 - k0;
  const long work_per_column = ex.count + static_cast<long>(steps) * (steps - 1) / 2;
  for_rows(ws, c0, c1, min_share(work_per_column), [&](int lo, int hi) {
    for (int k = k0; k < k1; ++k) {
      if (p[k] != k) std::swap_ranges(a.from(k, lo), a.from(k, hi), a.from(p[k], lo));
    }
    double packed[kPanelSteps / 2 * kPivotColumnTile];
    double t[kPanelSteps / 2 * kPanelSteps / 2];
    for (int cb = lo; cb < hi; cb += kPivotColumnTile) {
      update_pivot_rows(a, k0, steps, k0, k1, cb, std::min(hi, cb + kPivotColumnTile), ex, packed,
                        t);
    }
  });
}

// Packs the final pivot rows of steps [k0, k1), columns [c0, c1), into
// ws.packed for the bulk update.
void pack_pivots(const RowView& a, int k0, int k1, int c0, int c1, const FactorWorkspace& ws) {
  const int steps = k1 - k0;
  const double* pivots[kPanelSteps];
  for (int s = 0; s < steps; ++s) pivots[s] = a.row[k0 + s];
  const int groups = (c1 - c0 + kPackWidth - 1) / kPackWidth;
  for_rows(ws, 0, groups, min_share(static_cast<long>(steps) * kPackWidth), [&](int lo, int hi) {
    pack_pivot_rows(pivots, steps, c0 - a.base + lo * kPackWidth,
                    std::min(c1, c0 + hi * kPackWidth) - a.base,
                    ws.packed + static_cast<long>(lo) * steps * kPackWidth);
  });
}

// Rows ahead whose multipliers gather_tile_multipliers asks for.
constexpr int kGatherAhead = 8;

// The multipliers of rows [first, first + height) for the kernel:
// t[s·kTileRows + q] for row first + q at step k0 + s. A row in an exchange
// takes its gathered multipliers, any other its stored ones; slot walks
// forward through ex.
void gather_tile_multipliers(const RowView& a, int k0, int steps, int first, int height,
                             int rows_end, const ExchangedRows& ex, int& slot, double* t) {
  for (int q = 0; q < height; ++q) {
    const int i = first + q;
    // A later row's multipliers asked for now: the rows lie far apart, so
    // that each would otherwise wait for memory.
    if (i + kGatherAhead < rows_end) {
      const double* later = a.from(i + kGatherAhead, k0);
      for (int s = 0; s < steps; s += 8) __builtin_prefetch(later + s);
    }
    while (slot < ex.count && ex.row[slot] < i) ++slot;
    if (slot < ex.count && ex.row[slot] == i) {
      const double* own = ex.multiplier + slot * steps;
      for (int s = 0; s < steps; ++s) t[s * kTileRows + q] = own[s];
    } else {
      for (int s = 0; s < steps; ++s) t[s * kTileRows + q] = -a(i, k0 + s);
    }
  }
}

// Rows [r0, r1), all below the steps, through the register-blocked kernel:
// all steps [k0, k1) in order on columns [c0, c1), in the kernel's tiles.
// The rows go in batches whose multipliers are gathered once, then swept
// over the column blocks (each block's packed pivot rows stay in cache
// meanwhile).
void update_rows_below(const RowView& a, int r0, int r1, int k0, int k1, int c0, int c1,
                       const ExchangedRows& ex, const FactorWorkspace& ws) {
  const int steps = k1 - k0;
  for_rows(ws, r0, r1, min_share(static_cast<long>(steps) * (c1 - c0)), [&](int lo, int hi) {
    double t[kBatchTiles][kTileRows * kPanelSteps];
    int slot = ex.slot_of(lo);
    for (int batch = lo; batch < hi; batch += kBatchRows) {
      const int batch_end = std::min(batch + kBatchRows, hi);
      for (int first = batch, tile = 0; first < batch_end; first += kTileRows, ++tile)
        gather_tile_multipliers(a, k0, steps, first, std::min(kTileRows, batch_end - first), hi,
                                ex, slot, t[tile]);
      for (int cb = c0; cb < c1; cb += kColumnBlock) {
        const int ce = std::min(cb + kColumnBlock, c1);
        const double* block = ws.packed + static_cast<long>(cb - c0) * steps;
        rows_update(a.row + batch, batch_end - batch, block, t[0], kTileRows * kPanelSteps, steps,
                    cb - a.base, ce - a.base);
      }
    }
  });
}

// Steps [k0, k1), gathered in ex, on columns [c0, c1), c0 >= k1; the pivot
// rows are packed into ws.packed.
void apply_steps(const RowView& a, int n, const int* p, int k0, int k1, int c0, int c1,
                 const ExchangedRows& ex, const FactorWorkspace& ws) {
  if (c0 >= c1) return;
  exchange_and_update_pivot_rows(a, p, k0, k1, c0, c1, ex, ws);
  pack_pivots(a, k0, k1, c0, c1, ws);
  update_rows_below(a, k1, n, k0, k1, c0, c1, ex, ws);
}

// Applies the already factored steps [k0, k1) to columns [c0, c1), c0 >= k1:
// every element receives, step by step, the exchange of its row and then
// a - u·t with the pivot row's value u and its row's multiplier t of that
// step (skipped when t is exactly zero). The exchanges go first, all of them;
// each content then receives its updates in step order, with the multipliers
// of the rows it held at each step.
void update_columns(const RowView& a, int n, const int* p, int k0, int k1, int c0, int c1,
                    const FactorWorkspace& ws) {
  if (k0 >= k1 || c0 >= c1) return;
  ExchangedRows ex;
  gather_exchanged_rows(a, p, k0, k1, ws, ex);
  apply_steps(a, n, p, k0, k1, c0, c1, ex, ws);
}

// The first row of the largest |a(i, k)| among non-NaN values of rows
// [lo, hi), or -1 when there is none.
int first_largest(const RowView& a, int k, int lo, int hi) {
  int best = -1;
  for (int i = lo; i < hi; ++i) {
    const double v = abs_d(a(i, k));
    if (v == v && (best < 0 || v > abs_d(a(best, k)))) best = i;
  }
  return best;
}

// The pivot row of step k from the chunks' first largest: the plain search
// (m = k, then m = i whenever |a(i,k)| > |a(m,k)|) keeps row k when a(k,k) is
// NaN and otherwise finds the first row of the largest non-NaN magnitude;
// the chunks' results, combined in row order by the same rule, give it too.
int combine_chunks(const RowView& a, int k, const int* chunk_best, int chunks) {
  int m = k;
  for (int c = 0; c < chunks; ++c) {
    const int b = chunk_best[c];
    if (b >= 0 && abs_d(a(b, k)) > abs_d(a(m, k))) m = b;
  }
  return m;
}

// Plain steps k0 … k1-1 on columns [k0, k1) only. Returns k+1 at an exactly
// zero pivot in column k (nothing of that step done), else 0. Each step's row
// updates and the search for the next step's pivot share one pass over the
// rows, in parallel.
int factor_leaf(const RowView& a, int n, int* p, int k0, int k1, const FactorWorkspace& ws) {
  int* chunk_best = ws.chunk_best;
  // Find the first pivot.
  const int rows_per_thread = min_share(kLeafRowWork);
  int chunks = chunks_for(ws, k0, n, rows_per_thread, [&](int c, int lo, int hi) {
    chunk_best[c] = first_largest(a, k0, lo, hi);
  });
  int m = combine_chunks(a, k0, chunk_best, chunks);
  for (int k = k0; k < k1; ++k) {
    // Test for singularity.
    if (a(m, k) == 0.0) return k + 1;
    p[k] = m;
    if (m != k) {
      p[n - 1] = -p[n - 1];
      std::swap_ranges(a.from(k, k), a.from(k, k1), a.from(m, k));
    }
    // Store the negated multipliers, update the rows (skipping a row whose
    // multiplier is zero) and find the next step's pivot.
    const double* pivot_row = a.from(k, k);
    const bool search_next = k + 1 < k1;
    chunks = chunks_for(ws, k + 1, n, rows_per_thread, [&](int c, int lo, int hi) {
      const int best = leaf_step(a.row + lo, hi - lo, k - a.base, pivot_row, k1 - k, search_next);
      if (search_next) chunk_best[c] = best < 0 ? -1 : lo + best;
    });
    if (search_next) m = combine_chunks(a, k + 1, chunk_best, chunks);
  }
  return 0;
}

// Steps k0 … k1-1 on columns [k0, k1), recursively: the left half, its
// updates to the right half, then the right half. On a zero pivot the steps
// already taken reach every column of the range before returning, so the
// range is as the plain algorithm leaves it.
int factor_panel(const RowView& a, int n, int* p, int k0, int k1, const FactorWorkspace& ws) {
  if (k1 - k0 <= kLeafSteps) return factor_leaf(a, n, p, k0, k1, ws);
  const int h = k0 + (k1 - k0) / 2;
  const int left = factor_panel(a, n, p, k0, h, ws);
  if (left != 0) {
    update_columns(a, n, p, k0, left - 1, h, k1, ws);
    return left;
  }
  update_columns(a, n, p, k0, h, h, k1, ws);
  return factor_panel(a, n, p, h, k1, ws);
}

// Copies columns [k0, k0 + width) of rows k0 … n-1 into the panel buffer
// (in) or back (out).
void copy_panel(double** a, int n, int k0, int width, const FactorWorkspace& ws, bool in) {
  double** panel = ws.panel;
  for_rows(ws, k0, n, min_share(width), [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      if (in) {
        std::copy_n(a[i] + k0, width, panel[i]);
      } else {
        std::copy_n(panel[i], width, a[i] + k0);
      }
    }
  });
}

// Columns [k0, k1) factored in the panel copy: copied in, plain steps,
// copied back. Returns as factor_panel does.
int factor_panel_in_copy(double** a, int n, int* p, int k0, int k1, const FactorWorkspace& ws) {
  copy_panel(a, n, k0, k1 - k0, ws, true);
  const int status = factor_panel(RowView{ws.panel, k0}, n, p, k0, k1, ws);
  copy_panel(a, n, k0, k1 - k0, ws, false);
  return status;
}

// Waits for ready() after a short spin, then yielding the processor: the
// work waited for is already running on another thread and takes a
// millisecond at most.
template <typename Ready>
void wait_until(Ready ready) {
  for (int i = 0; !ready(); ++i) pause_or_yield(i, 2000);
}

// Steps [k0, k1) on columns [k1, n) cut into units that any thread may claim,
// in order: each column block is first prepared, in slices of columns (its
// rows exchanged, the pivot rows given their own updates and packed), then
// each tile of rows below the steps goes through the kernel. Column block 0
// is the next panel, [k1, k2), in smaller tiles; the others share [k2, n).
// The units are laid out as prepare 0 | prepare 1, tiles of block 0 |
// prepare 2, tiles of block 1 | … | tiles of the last block, so a tile's
// block is usually prepared by the time the tile is claimed, and always by
// threads already at it; the slices keep the thread that factors the next
// panel from being held by a whole block's preparation. Which thread does a
// unit changes nothing in what it computes: slices and tiles are disjoint.
class TrailingUnits {
 public:
  TrailingUnits(const RowView& a, int n, const int* p, int k0, int k1, int k2,
                const ExchangedRows& ex, const FactorWorkspace& ws)
      : a_(a), n_(n), p_(p), k0_(k0), k1_(k1), k2_(k2), ex_(ex), ws_(ws) {
    const int rest = n - k2;
    block_width_ = std::max(kTrailingBlockColumns,
                            (rest + kMaxTrailingBlocks - 2) / (kMaxTrailingBlocks - 1));
    block_width_ = (block_width_ + kPackWidth - 1) / kPackWidth * kPackWidth;
    blocks_ = 1 + (rest + block_width_ - 1) / block_width_;
    const int tiles = (n - k1 + kTrailingTileRows - 1) / kTrailingTileRows;
    const int next_panel_tiles = (n - k1 + kNextPanelTileRows - 1) / kNextPanelTileRows;
    segment_begin_[0] = 1;  // unit 0 prepares block 0
    for (int b = 0; b < blocks_; ++b) {
      const int prepares = b + 1 < blocks_ ? slices(b + 1) : 0;
      segment_begin_[b + 1] = segment_begin_[b] + prepares + (b == 0 ? next_panel_tiles : tiles);
      prepared_[b].store(0, std::memory_order_relaxed);
    }
    next_panel_tiles_ = next_panel_tiles;
  }

  // Claims and does units until none is left, or, with only_next_panel,
  // until every unit up to the next panel's last tile is claimed; then waits
  // until the next panel's tiles are all done.
  void work(bool only_next_panel) {
    const int end = segment_begin_[only_next_panel ? 1 : blocks_];
    for (int u = next_.load(); u < end;) {
      if (next_.compare_exchange_weak(u, u + 1)) {
        run(u);
        u = next_.load();
      }
    }
    if (only_next_panel) {
      wait_until([&] { return next_panel_tiles_done_.load() == next_panel_tiles_; });
    }
  }

 private:
  static constexpr int kMaxTrailingBlocks = 64;
  static constexpr int kTrailingTileRows = kBatchRows;
  // The next panel's tiles, which its factorization waits for, are smaller:
  // the last of them is done sooner (whole register tiles too: 24 rows).
  static constexpr int kNextPanelTileRows =
      kTrailingTileRows / 4 / kUpdateTileRows * kUpdateTileRows;
  // Columns per slice of a block's preparation.
  static constexpr int kPrepareSliceColumns = 128;
  static_assert(kPrepareSliceColumns % kPackWidth == 0);

  int slices(int b) const {
    return (block_end(b) - block_begin(b) + kPrepareSliceColumns - 1) / kPrepareSliceColumns;
  }

  // There are always at least two blocks: k2 < n.
  void run(int u) {
    if (u == 0) return prepare(0, 0);
    int b = 0;
    while (u >= segment_begin_[b + 1]) ++b;
    const int offset = u - segment_begin_[b];
    const int prepares = b + 1 < blocks_ ? slices(b + 1) : 0;
    if (offset < prepares) return prepare(b + 1, offset);
    tile(b, offset - prepares);
  }

  int block_begin(int b) const { return b == 0 ? k1_ : std::min(n_, k2_ + (b - 1) * block_width_); }
  int block_end(int b) const { return b == 0 ? k2_ : std::min(n_, k2_ + b * block_width_); }

  // The workspace of columns from c0 on, on one thread: its part of the packed rows.
  FactorWorkspace columns_workspace(int c0) const {
    FactorWorkspace share = ws_;
    share.one_thread = true;
    share.packed = ws_.packed + static_cast<long>(c0 - k1_) * (k1_ - k0_);
    return share;
  }

  void prepare(int b, int slice) {
    const int c0 = block_begin(b) + slice * kPrepareSliceColumns;
    const int c1 = std::min(block_end(b), c0 + kPrepareSliceColumns);
    const FactorWorkspace share = columns_workspace(c0);
    exchange_and_update_pivot_rows(a_, p_, k0_, k1_, c0, c1, ex_, share);
    pack_pivots(a_, k0_, k1_, c0, c1, share);
    prepared_[b].fetch_add(1);
  }

  void tile(int b, int t) {
    const int ready = slices(b);
    wait_until([&] { return prepared_[b].load() == ready; });
    const int rows = b == 0 ? kNextPanelTileRows : kTrailingTileRows;
    const int r0 = k1_ + t * rows;
    const int r1 = std::min(n_, r0 + rows);
    update_rows_below(a_, r0, r1, k0_, k1_, block_begin(b), block_end(b), ex_,
                      columns_workspace(block_begin(b)));
    if (b == 0) {
      // The next panel's rows, final for these steps, into its copy while
      // they are in this thread's cache.
      for (int i = r0; i < r1; ++i) std::copy(a_.from(i, k1_), a_.from(i, k2_), ws_.panel[i]);
      next_panel_tiles_done_.fetch_add(1);
    }
  }

  const RowView a_;
  const int n_;
  const int* const p_;
  const int k0_, k1_, k2_;
  const ExchangedRows& ex_;
  const FactorWorkspace& ws_;
  int block_width_, blocks_, next_panel_tiles_;
  // Units [segment_begin_[b], segment_begin_[b + 1]): the slices preparing
  // block b + 1, then the tiles of block b.
  int segment_begin_[kMaxTrailingBlocks + 1];
  std::atomic<int> next_{0};
  std::atomic<int> next_panel_tiles_done_{0};
  std::atomic<int> prepared_[kMaxTrailingBlocks];
};

// The factored panel, columns [k0, k1) of rows k0 … n-1, copied back from
// ws.panel in blocks of rows that the phase's threads claim once it is open.
class PanelCopyOut {
 public:
  PanelCopyOut(double** a, int n, int k0, int k1, const FactorWorkspace& ws)
      : a_(a), n_(n), k0_(k0), k1_(k1), ws_(ws), blocks_((n - k0 + kRows - 1) / kRows) {}

  void open() { open_.store(true); }

  // Waits until the copy is open, copies blocks until none is left, and
  // waits until all are copied.
  void take_part() {
    wait_until([&] { return open_.load(); });
    for (int b = next_.fetch_add(1); b < blocks_; b = next_.fetch_add(1)) {
      const int r0 = k0_ + b * kRows;
      const int r1 = std::min(n_, r0 + kRows);
      for (int i = r0; i < r1; ++i) std::copy_n(ws_.panel[i], k1_ - k0_, a_[i] + k0_);
      copied_.fetch_add(1);
    }
    wait_until([&] { return copied_.load() == blocks_; });
  }

 private:
  static constexpr int kRows = 64;
  double** const a_;
  const int n_, k0_, k1_;
  const FactorWorkspace& ws_;
  const int blocks_;
  std::atomic<bool> open_{false};
  std::atomic<int> next_{0};
  std::atomic<int> copied_{0};
};

// The factored steps [k0, k1) applied to columns [k1, n) while the next
// panel, columns [k1, k2), is factored: every thread claims the units of
// TrailingUnits, the calling thread until the next panel's columns are up to
// date; it then factors that panel (in `ahead`) and goes back to claiming
// units. Each column sees the same operations in the same order as without
// the overlap: the next panel's exchanges reach only its own columns until
// its steps are applied further right. Returns the next panel's status.
// With a sweep, the second thread first takes the rows above k0 (final: no
// step from k0 on changes them) through the estimate's first sweep.
int update_and_factor_next(double** a, int n, int* p, int k0, int k1, int k2,
                           const FactorWorkspace& ws, const FactorWorkspace& ahead,
                           UpperSweep* sweep) {
  const RowView matrix{a, 0};
  ExchangedRows ex;
  gather_exchanged_rows(matrix, p, k0, k1, ws, ex);
  TrailingUnits units(matrix, n, p, k0, k1, k2, ex, ws);
  const bool sweeps = sweep != nullptr && sweep->rows_done < k0 && thread_count() > 1;
  int status = 0;
  PanelCopyOut copy_out(a, n, k1, k2, ahead);
  parallel_for(0, thread_count(), 1, [&](int lo, int hi) {
    for (int item = lo; item < hi; ++item) {
      if (item == 0) {
        units.work(true);
        // The units have copied the panel's rows in.
        status = factor_panel(RowView{ahead.panel, k1}, n, p, k1, k2, ahead);
        copy_out.open();
      }
      if (item == 1 && sweeps) sweep_upper_rows(a, n, sweep->rows_done, k0, sweep->w);
      units.work(false);
      // Every thread stays until the panel is factored and copied back, and
      // takes part in the copy, so that all are at hand when the next phase
      // starts: one that fell asleep meanwhile wakes late, and the next
      // panel waits for its first units.
      copy_out.take_part();
    }
  });
  if (sweeps) sweep->rows_done = k0;
  return status;
}

// Whether overlapping the next panel with the update pays: every other
// thread's share of the columns beyond that panel must be worth a thread.
bool look_ahead_pays(int n, int k0, int k1, int k2) {
  const int shares = thread_count() - 1;
  return shares > 0 &&
         static_cast<long>(n - k1) * (k1 - k0) * (n - k2) / shares >= kMinWorkPerThread;
}

}  // namespace

int exchange_rows(const int* p, int k0, int k1, int* rows) {
  int count = 0;
  for (int k = k0; k < k1; ++k) {
    rows[count++] = k;
    if (p[k] != k) rows[count++] = p[k];
  }
  std::sort(rows, rows + count);
  return static_cast<int>(std::unique(rows, rows + count) - rows);
}

int eliminate(double** a, int n, int* p, const FactorWorkspace& ws, UpperSweep* sweep) {
  const RowView matrix{a, 0};
  const FactorWorkspace ahead = look_ahead_factor_workspace(ws);
  int k0 = 0;
  int k1 = std::min(kPanelSteps, n - 1);
  int status = factor_panel_in_copy(a, n, p, 0, k1, ws);
  for (;;) {
    const int k2 = std::min(k1 + kPanelSteps, n - 1);
    if (status == 0 && k1 < k2 && look_ahead_pays(n, k0, k1, k2)) {
      status = update_and_factor_next(a, n, p, k0, k1, k2, ws, ahead, sweep);
    } else {
      // The panel's completed steps reach the columns to its right.
      update_columns(matrix, n, p, k0, status != 0 ? status - 1 : k1, k1, n, ws);
      if (status != 0 || k1 == n - 1) return status;
      status = factor_panel_in_copy(a, n, p, k1, k2, ws);
    }
    k0 = k1;
    k1 = k2;
  }
}

}  // namespace adv
