// The norm and the two triangular sweeps of Factor's condition estimate,
// blocked and threaded in the plain order of every sum.
#include <algorithm>
#include <cstdlib>

#include "libs/kernels/elimination_kernels.h"
#include "libs/nup_cond.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"

namespace adv {

// Each row summed in increasing column (rows in parallel, four rows' sums
// interleaved: four independent chains of additions), then combined as
// max_d(s, anorm) in row order, so a NaN row sum is passed over exactly as in
// a plain loop.
double infinity_norm(const double* const* a, int n, double* sums) {
  parallel_for(0, n, min_share(n), [&](int lo, int hi) {
    int i = lo;
    for (; i + 4 <= hi; i += 4) {
      double s[4] = {0.0, 0.0, 0.0, 0.0};
      for (int j = 0; j < n; ++j) {
        for (int q = 0; q < 4; ++q) s[q] = s[q] + abs_d(a[i + q][j]);
      }
      for (int q = 0; q < 4; ++q) sums[i + q] = s[q];
    }
    for (; i < hi; ++i) {
      double s = 0.0;
      for (int j = 0; j < n; ++j) s = s + abs_d(a[i][j]);
      sums[i] = s;
    }
  });
  double anorm = 0.0;
  for (int i = 0; i < n; ++i) anorm = max_d(sums[i], anorm);
  return anorm;
}

// U^T w = -e with e_k = ±1 chosen against the sign of the partial sum. Each
// sum t_k = Σ_{i<k} a[i][k]·w[i] accumulates in increasing i, but row by row:
// once w[i] is known, row i adds its terms to every later column's sum (held
// in w until w[k] is formed). w[k] + row[k]·w[i] goes through the update
// kernel as w[k] - row[k]·(-w[i]): the same bits (negation is exact and
// rounding symmetric).
namespace {

void form_unknown(const double* const* a, int i, double* w) {
  if (i == 0) {
    w[0] = -1.0 / a[0][0];
  } else {
    const double t = w[i];
    const double ek = t < 0.0 ? -1.0 : 1.0;
    w[i] = -(ek + t) / a[i][i];
  }
}

}  // namespace

void sweep_upper_rows(const double* const* a, int n, int from, int to, double* w) {
  for (int i = from; i < to; ++i) {
    form_unknown(a, i, w);
    row_update(w, a[i], -w[i], i + 1, n);
  }
}

// By blocks of rows: a block's own columns on the calling thread, the
// columns beyond it in parallel.
void solve_transposed_upper(const double* const* a, int n, double* w, int from) {
  if (from == 0) {
    for (int k = 0; k < n; ++k) w[k] = 0.0;
  }
  for (int r0 = from; r0 < n; r0 += kEstimateBlock) {
    const int r1 = std::min(r0 + kEstimateBlock, n);
    for (int i = r0; i < r1; ++i) {
      form_unknown(a, i, w);
      const double* row = a[i];
      for (int k = i + 1; k < r1; ++k) w[k] = w[k] + row[k] * w[i];
    }
    parallel_for(r1, n, min_share(r1 - r0), [&](int lo, int hi) {
      for (int i = r0; i < r1; ++i) row_update(w, a[i], -w[i], lo, hi);
    });
  }
}

namespace {

// Rows [lo, hi) of columns [c0, c1), the part left of the diagonal:
// strip[(k - c0)·n + i] = a[i][k] for k < i. By blocks of rows, so that the
// strip is written a run of rows at a time and not a value per column of
// each row; the next block's rows are asked for meanwhile (they lie a row
// apart in memory, beyond the processor's own prefetching).
void copy_strip(const double* const* a, int n, int c0, int c1, int lo, int hi, double* strip) {
  constexpr int kRows = 8;
  for (int i0 = lo; i0 < hi; i0 += kRows) {
    const int i1 = std::min(i0 + kRows, hi);
    for (int i = i1; i < std::min(i1 + kRows, hi); ++i) {
      for (int k = c0; k < c1; k += 8) __builtin_prefetch(a[i] + k);
    }
    for (int k = c0; k < std::min(c1, i1 - 1); ++k) {
      double* column = strip + static_cast<size_t>(k - c0) * n;
      for (int i = std::max(i0, k + 1); i < i1; ++i) column[i] = a[i][k];
    }
  }
}

// Columns c1-1 … c0 of the reverse sweep: w[k] += the sum over i > k of
// a[i][k]·w[i] (increasing i), from the strip when there is one, then
// w[k] <-> w[p[k]].
void sweep_strip(const double* const* a, int n, const int* p, int c0, int c1, const double* strip,
                 double* w) {
  for (int k = c1 - 1; k >= c0; --k) {
    double t = 0.0;
    if (strip != nullptr) {
      const double* column = strip + static_cast<size_t>(k - c0) * n;
      for (int i = k + 1; i < n; ++i) t = t + column[i] * w[i];
    } else {
      for (int i = k + 1; i < n; ++i) t = t + a[i][k] * w[i];
    }
    w[k] = w[k] + t;
    const int m = p[k];
    const double s = w[k];
    w[k] = w[m];
    w[m] = s;
  }
}

}  // namespace

// For k = n-2 … 0, w[k] += the sum over i > k of a[i][k]·w[i] (increasing
// i), then w[k] <-> w[p[k]]. The sums read columns; each strip of columns is
// first copied into a contiguous buffer (when one can be had: without it the
// same sums read the matrix itself) so they read memory in order. The sums
// are one chain; with two buffers the other threads copy the next strip
// while the calling thread sums the current one.
void apply_multipliers_in_reverse(const double* const* a, int n, const int* p, double* w) {
  const size_t strip_size = static_cast<size_t>(kEstimateBlock) * static_cast<size_t>(n);
  auto* strips = static_cast<double*>(std::malloc(sizeof(double) * 2 * strip_size));
  if (strips == nullptr) {
    for (int c1 = n - 1; c1 > 0; c1 -= kEstimateBlock)
      sweep_strip(a, n, p, std::max(0, c1 - kEstimateBlock), c1, nullptr, w);
    return;
  }
  int c1 = n - 1;
  int c0 = std::max(0, c1 - kEstimateBlock);
  parallel_for(c0 + 1, n, min_share(kStripElementWork * (c1 - c0)),
               [&](int lo, int hi) { copy_strip(a, n, c0, c1, lo, hi, strips); });
  for (int block = 0; c1 > 0; ++block) {
    double* current = strips + (block % 2) * strip_size;
    double* next = strips + ((block + 1) % 2) * strip_size;
    // The next strip: columns [n0, c0), rows below n0.
    const int n0 = std::max(0, c0 - kEstimateBlock);
    const int copy_rows = n - (n0 + 1);
    const int copiers = thread_count() - 1;
    if (c0 > 0 && copiers > 0 && copy_rows >= min_share(kStripElementWork * (c0 - n0))) {
      parallel_for(0, copiers + 1, 1, [&](int lo, int hi) {
        for (int item = lo; item < hi; ++item) {
          if (item == 0) {
            sweep_strip(a, n, p, c0, c1, current, w);
          } else {
            const long part = item - 1;
            copy_strip(a, n, n0, c0, n0 + 1 + static_cast<int>(copy_rows * part / copiers),
                       n0 + 1 + static_cast<int>(copy_rows * (part + 1) / copiers), next);
          }
        }
      });
    } else {
      sweep_strip(a, n, p, c0, c1, current, w);
      if (c0 > 0) {
        parallel_for(n0 + 1, n, min_share(kStripElementWork * (c0 - n0)),
                     [&](int lo, int hi) { copy_strip(a, n, n0, c0, lo, hi, next); });
      }
    }
    c1 = c0;
    c0 = n0;
  }
  std::free(strips);
}

}  // namespace adv
