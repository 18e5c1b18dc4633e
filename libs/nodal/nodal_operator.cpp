#include "libs/nodal/nodal_operator.h"

#include <algorithm>
#include <atomic>

#include "libs/kernels/elimination_kernels.h"
#include "libs/kernels/lane_kernels.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"

namespace adv {

namespace {

// The sweeps go by the elimination's panels (kPanelSteps factor rows) and
// batches (kBatchRows rows updated together).
constexpr int kMinRowsPerThread = 8;   // of the final permutation
constexpr int kProductBlockRows = 32;  // rows a thread of the product takes at a time
constexpr int kMinProductBlocks = 2;   // blocks per thread at least

int rounded_up_to_group(int columns) {
  return (columns + kPackWidth - 1) / kPackWidth * kPackWidth;
}

// Columns [c0, c1) of the factor rows [k0, k1), packed for rows_update.
void pack_panel(const double* const* a, int k0, int k1, int c0, int c1, double* packed) {
  const int steps = k1 - k0;
  const int groups = (c1 - c0 + kPackWidth - 1) / kPackWidth;
  parallel_for(0, groups, min_share(static_cast<long>(steps) * kPackWidth), [&](int lo, int hi) {
    pack_pivot_rows(a + k0, steps, c0 + lo * kPackWidth, std::min(c1, c0 + hi * kPackWidth),
                    packed + static_cast<long>(lo) * steps * kPackWidth);
  });
}

// The multiplier of row q of a batch at panel step s, in the kernel's layout.
double& multiplier(double* t, int steps, int q, int s) {
  return t[(q / kTileRows) * kTileRows * steps + s * kTileRows + q % kTileRows];
}

// rows[i][c] -= Σ_s packed_s[c]·t(i, s) for the batch's rows, columns
// [c0, c1), the panel's steps in order, by column blocks.
void update_batch(double* const* rows, int count, const double* packed, const double* t, int steps,
                  int c0, int c1) {
  for (int cb = c0; cb < c1; cb += kColumnBlock) {
    const int ce = std::min(cb + kColumnBlock, c1);
    rows_update(rows, count, packed + static_cast<long>(cb - c0) * steps, t, kTileRows * steps,
                steps, cb, ce);
  }
}

// Panel [j0, j1) of the sweep r ← r·U⁻¹ on one batch: w_j = r_j / U[j][j] in
// increasing j, each taken out of the later entries of the panel at once and
// out of the columns right of it by the packed update.
void upper_panel(const double* const* a, int n, int j0, int j1, const double* packed,
                 double* const* rows, int count, double* t) {
  const int steps = j1 - j0;
  for (int q = 0; q < count; ++q) {
    double* r = rows[q];
    for (int j = j0; j < j1; ++j) {
      const double w = r[j] / a[j][j];
      r[j] = w;
      row_update(r, a[j], w, j + 1, j1);
      multiplier(t, steps, q, j - j0) = w;
    }
  }
  update_batch(rows, count, packed, t, steps, j1, n);
}

// Panel [i0, i1) of the sweep r ← r·L⁻¹ (L unit lower, L[i][k] = -a[i][k]):
// in decreasing i, h_i is final and adds h_i·a[i][k] to every earlier
// entry, inside the panel at once and left of it by the packed update.
void lower_panel(const double* const* a, int i0, int i1, const double* packed, double* const* rows,
                 int count, double* t) {
  const int steps = i1 - i0;
  for (int q = 0; q < count; ++q) {
    double* r = rows[q];
    for (int i = i1 - 1; i >= i0; --i) row_update(r, a[i], -r[i], i0, i);
    for (int s = 0; s < steps; ++s) multiplier(t, steps, q, s) = -r[i0 + s];
  }
  update_batch(rows, count, packed, t, steps, 0, i0);
}

// Calls panel(batch rows, count, multipliers) for every batch of the rows.
// The threads take batches in turn as they finish one, so a thread that the
// system stops for a while holds up only the batch it has in hand.
template <typename Panel>
void for_batches(double* const* rows, int nrows, Panel&& panel) {
  const int batches = (nrows + kBatchRows - 1) / kBatchRows;
  std::atomic<int> next{0};
  parallel_for(0, batches, 1, [&](int, int) {
    double t[kBatchRows * kPanelSteps];
    for (int b = next.fetch_add(1); b < batches; b = next.fetch_add(1)) {
      const int first = b * kBatchRows;
      panel(rows + first, std::min(kBatchRows, nrows - first), t);
    }
  });
}

// The exchanges of final_multiplier_order, in ascending or (undo) descending
// step order; columns are independent, so they are shared out by columns.
void exchange_multipliers(double** a, int n, const int* p, bool undo) {
  // A column costs an exchange of an element at about every step.
  parallel_for(0, n, min_share(n), [&](int lo, int hi) {
    for (int s = 1; s < n - 1; ++s) {
      const int j = undo ? n - 1 - s : s;
      if (p[j] == j || lo >= j) continue;
      std::swap_ranges(a[j] + lo, a[j] + std::min(hi, j), a[p[j]] + lo);
    }
  });
}

// out[i] for the rows [lo, hi), four at a time through the lane kernel.
void product_rows(const double* const* g, int lo, int hi, int columns, const double* u,
                  double* out) {
  constexpr int kRows = 4;
  const int whole = columns / kLanes * kLanes;
  double lanes[kRows * kLanes];
  for (int i = lo; i < hi; i += kRows) {
    const int count = std::min(kRows, hi - i);
    std::fill(lanes, lanes + kRows * kLanes, 0.0);
    lanes_ascending(g + i, count, u, 0, whole, lanes);
    for (int r = 0; r < count; ++r) {
      double s = combine_lanes(lanes + r * kLanes);
      for (int c = whole; c < columns; ++c) s = s + g[i + r][c] * u[c];
      out[i + r] = s;
    }
  }
}

}  // namespace

void final_multiplier_order(double** a, int n, const int* p) {
  exchange_multipliers(a, n, p, false);
}

void restore_multiplier_order(double** a, int n, const int* p) {
  exchange_multipliers(a, n, p, true);
}

std::uint64_t nodal_workspace_bytes(int n) {
  return static_cast<std::uint64_t>(kPanelSteps) * rounded_up_to_group(n) * sizeof(double);
}

void form_nodal_rows(const double* const* a, int n, const int* p, double* const* rows, int nrows) {
  double* packed = make_dvector_lf(kPanelSteps * rounded_up_to_group(n), ALLOC_HERE);
  for (int j0 = 0; j0 < n; j0 += kPanelSteps) {
    const int j1 = std::min(j0 + kPanelSteps, n);
    pack_panel(a, j0, j1, j1, n, packed);
    for_batches(rows, nrows, [&](double* const* batch, int count, double* t) {
      upper_panel(a, n, j0, j1, packed, batch, count, t);
    });
  }
  for (int i1 = n; i1 > 0; i1 -= kPanelSteps) {
    const int i0 = std::max(i1 - kPanelSteps, 0);
    pack_panel(a, i0, i1, 0, i0, packed);
    for_batches(rows, nrows, [&](double* const* batch, int count, double* t) {
      lower_panel(a, i0, i1, packed, batch, count, t);
    });
  }
  free_dvector_lf(packed);
  // x = h·P: the exchanges of Factor's steps applied to the row's entries
  // from the last step back to the first.
  parallel_for(0, nrows, kMinRowsPerThread, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      for (int k = n - 2; k >= 0; --k) std::swap(rows[i][k], rows[i][p[k]]);
    }
  });
}

void nodal_product(const double* const* g, int nrows, int columns, const double* u, double* out) {
  // Blocks of rows taken in turn, as forming G takes its batches.
  const int blocks = (nrows + kProductBlockRows - 1) / kProductBlockRows;
  std::atomic<int> next{0};
  parallel_for(0, blocks, kMinProductBlocks, [&](int, int) {
    for (int b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
      const int lo = b * kProductBlockRows;
      product_rows(g, lo, std::min(lo + kProductBlockRows, nrows), columns, u, out);
    }
  });
}

}  // namespace adv
