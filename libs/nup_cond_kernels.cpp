#include "libs/nup_cond_kernels.h"

#include <immintrin.h>

#include <algorithm>

namespace {

void row_update_portable(double* row, const double* pivot, double t, int c0, int c1) {
  for (int c = c0; c < c1; ++c) row[c] = row[c] - pivot[c] * t;
}

// One group of up to kPackWidth columns starting at c, for one row.
void group_update_portable(double* row, const double* group, const double* t, int r, int steps,
                           int c, int width) {
  for (int s = 0; s < steps; ++s) {
    const double ts = t[s * 4 + r];
    if (ts == 0.0) continue;
    const double* u = group + s * kPackWidth;
    for (int q = 0; q < width; ++q) row[c + q] = row[c + q] - u[q] * ts;
  }
}

// Tile `tile` of the rows: rows tile·4 … tile·4 + 3 (fewer in the last).
int tile_height(int nrows, int tile) { return std::min(4, nrows - 4 * tile); }

void rows_update_portable(double* const* rows, int nrows, const double* packed, const double* t,
                          int t_stride, int steps, int c0, int c1) {
  for (int c = c0, g = 0; c < c1; c += kPackWidth, ++g) {
    const double* group = packed + static_cast<long>(g) * steps * kPackWidth;
    const int width = std::min(kPackWidth, c1 - c);
    for (int tile = 0; 4 * tile < nrows; ++tile) {
      for (int r = 0; r < tile_height(nrows, tile); ++r)
        group_update_portable(rows[4 * tile + r], group, t + tile * t_stride, r, steps, c, width);
    }
  }
}

__attribute__((target("avx2"))) void row_update_avx2(double* row, const double* pivot, double t,
                                                     int c0, int c1) {
  const __m256d tv = _mm256_set1_pd(t);
  int c = c0;
  for (; c + 4 <= c1; c += 4) {
    const __m256d product = _mm256_mul_pd(_mm256_loadu_pd(pivot + c), tv);
    _mm256_storeu_pd(row + c, _mm256_sub_pd(_mm256_loadu_pd(row + c), product));
  }
  for (; c < c1; ++c) row[c] = row[c] - pivot[c] * t;
}

// Rows per register tile of the AVX2 kernel, and packed groups side by side
// in its widest tile: 2 rows × 24 columns keep 12 accumulators, and each
// step needs one broadcast multiplier per row for six multiplies (the
// broadcasts and loads, not the arithmetic, bound a taller tile on this
// processor class). The pivot values are read straight from the packed
// groups by the multiplies, but for the first vector, which the rows share;
// the rows' next multipliers and a product take the other registers.
constexpr int kAvxTileRows = 2;
constexpr int kAvxTileGroups = 3;
static_assert(4 % kAvxTileRows == 0, "a tile's rows lie in one 4-row multiplier tile");
constexpr int kLineDoubles = 8;  // doubles per cache line

// acc[v] = acc[v] - u_v·tv for the V vectors of one row at one step: u_0
// given, the others read from the packed groups at u by the multiplies.
template <int V>
__attribute__((target("avx2"), always_inline)) inline void row_step(__m256d* acc,
                                                                    const double* u,
                                                                    long group_size,
                                                                    __m256d tv, __m256d u0) {
#pragma GCC unroll 6
  for (int v = 0; v < V; ++v) {
    const __m256d uv = v == 0 ? u0 : _mm256_loadu_pd(u + (v / 2) * group_size + (v % 2) * 4);
    acc[v] = _mm256_sub_pd(acc[v], _mm256_mul_pd(uv, tv));
  }
}

// R rows (consecutive rows of one 4-row multiplier tile, t pointing at the
// first one's) × G packed groups of kPackWidth columns from c, held in
// registers across all steps: for each step the packed pivot values times
// the row's multiplier, subtracted. Separate multiply and subtract
// instructions, as the plain loop does them. Each row's next multiplier is
// broadcast as soon as the row's step is issued, so that it has arrived
// when the step after needs it.
template <int R, int G, bool AllNonzero>
__attribute__((target("avx2"))) void tile_update_avx2(double* const* rows, const double* group,
                                                      long group_size, const double* t,
                                                      int steps, int c) {
  constexpr int kVectors = G * kPackWidth / 4;
  // The row pointers copied first and the loops unrolled explicitly: without
  // that the compiler keeps a copy of the accumulators in memory, stored at
  // every step.
  double* row[R];
  __m256d acc[R][kVectors];
  __m256d tv[R];
#pragma GCC unroll 2
  for (int r = 0; r < R; ++r) {
    row[r] = rows[r] + c;
#pragma GCC unroll 6
    for (int v = 0; v < kVectors; ++v) acc[r][v] = _mm256_loadu_pd(row[r] + 4 * v);
    tv[r] = _mm256_broadcast_sd(t + r);
  }
  // A zero multiplier is a real skip, not a product by zero.
  for (int s = 0; s + 1 < steps; ++s) {
    const __m256d u0 = _mm256_loadu_pd(group + s * kPackWidth);
#pragma GCC unroll 2
    for (int r = 0; r < R; ++r) {
      if (AllNonzero || t[s * 4 + r] != 0.0)
        row_step<kVectors>(acc[r], group + s * kPackWidth, group_size, tv[r], u0);
      tv[r] = _mm256_broadcast_sd(t + (s + 1) * 4 + r);
      // Each row reads the pivot values afresh: merged across rows they
      // would need more registers than there are.
      asm volatile("" ::: "memory");
    }
  }
  const int last = steps - 1;
#pragma GCC unroll 2
  for (int r = 0; r < R; ++r) {
    if (AllNonzero || t[last * 4 + r] != 0.0)
      row_step<kVectors>(acc[r], group + last * kPackWidth, group_size, tv[r],
                         _mm256_loadu_pd(group + last * kPackWidth));
  }
#pragma GCC unroll 2
  for (int r = 0; r < R; ++r) {
#pragma GCC unroll 6
    for (int v = 0; v < kVectors; ++v) _mm256_storeu_pd(row[r] + 4 * v, acc[r][v]);
  }
}

// Whether all of the height rows' multipliers (t[s·4 + r], r < height) are
// nonzero.
bool all_nonzero(const double* t, int height, int steps) {
  bool nonzero = true;
  for (int s = 0; s < steps; ++s) {
    for (int r = 0; r < height; ++r) nonzero = nonzero && t[s * 4 + r] != 0.0;
  }
  return nonzero;
}

// The multipliers of row i: row i % 4 of 4-row tile i / 4.
const double* row_multipliers(const double* t, int t_stride, int i) {
  return t + (i / 4) * t_stride + i % 4;
}

// G groups from column c (packed from `group` on) through every pair of rows
// in turn, so that they are read from the level-1 cache after the first pair.
template <int G>
__attribute__((target("avx2"))) void groups_update_avx2(double* const* rows, int nrows,
                                                        const double* group, long group_size,
                                                        const double* t, int t_stride, int steps,
                                                        int c, const bool* nonzero) {
  for (int i = 0; i < nrows; i += kAvxTileRows) {
    // The next pair's elements (each line of them), asked for while this
    // pair is computed.
    for (int r = i + kAvxTileRows; r < std::min(i + 2 * kAvxTileRows, nrows); ++r) {
      for (int q = 0; q <= G * kPackWidth; q += kLineDoubles) {
        const double* element = rows[r] + c + std::min(q, G * kPackWidth - 1);
        _mm_prefetch(reinterpret_cast<const char*>(element), _MM_HINT_T0);
      }
    }
    const double* ti = row_multipliers(t, t_stride, i);
    const bool full = i + kAvxTileRows <= nrows;
    if (nonzero[i / kAvxTileRows]) {
      if (full) {
        tile_update_avx2<kAvxTileRows, G, true>(rows + i, group, group_size, ti, steps, c);
      } else {
        tile_update_avx2<1, G, true>(rows + i, group, group_size, ti, steps, c);
      }
    } else if (full) {
      tile_update_avx2<kAvxTileRows, G, false>(rows + i, group, group_size, ti, steps, c);
    } else {
      tile_update_avx2<1, G, false>(rows + i, group, group_size, ti, steps, c);
    }
  }
}

__attribute__((target("avx2"))) void rows_update_avx2(double* const* rows, int nrows,
                                                      const double* packed, const double* t,
                                                      int t_stride, int steps, int c0, int c1) {
  if (steps < 1) return;  // the tiles take the first step's multipliers up front
  bool nonzero[kMaxUpdateRows / kAvxTileRows];
  for (int i = 0; i < nrows; i += kAvxTileRows) {
    nonzero[i / kAvxTileRows] = all_nonzero(row_multipliers(t, t_stride, i),
                                            std::min(kAvxTileRows, nrows - i), steps);
  }
  const long group_size = static_cast<long>(steps) * kPackWidth;
  int c = c0;
  int g = 0;
  for (; c + kAvxTileGroups * kPackWidth <= c1; c += kAvxTileGroups * kPackWidth) {
    groups_update_avx2<kAvxTileGroups>(rows, nrows, packed + g * group_size, group_size, t,
                                       t_stride, steps, c, nonzero);
    g += kAvxTileGroups;
  }
  const int full_groups = (c1 - c) / kPackWidth;
  if (full_groups == 2) {
    groups_update_avx2<2>(rows, nrows, packed + g * group_size, group_size, t, t_stride, steps,
                          c, nonzero);
  } else if (full_groups == 1) {
    groups_update_avx2<1>(rows, nrows, packed + g * group_size, group_size, t, t_stride, steps,
                          c, nonzero);
  }
  c += full_groups * kPackWidth;
  g += full_groups;
  if (c < c1) {
    const double* group = packed + g * group_size;
    for (int tile = 0; 4 * tile < nrows; ++tile) {
      for (int r = 0; r < tile_height(nrows, tile); ++r)
        group_update_portable(rows[4 * tile + r], group, t + tile * t_stride, r, steps, c, c1 - c);
    }
  }
}

bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

bool use_avx2 = detect_avx2();

}  // namespace

void select_portable_kernels(bool portable) { use_avx2 = !portable && detect_avx2(); }

void row_update(double* row, const double* pivot, double t, int c0, int c1) {
  if (use_avx2) {
    row_update_avx2(row, pivot, t, c0, c1);
  } else {
    row_update_portable(row, pivot, t, c0, c1);
  }
}

void pack_pivot_rows(const double* const* pivots, int steps, int c0, int c1, double* packed) {
  for (int c = c0; c < c1; c += kPackWidth) {
    const int width = std::min(kPackWidth, c1 - c);
    for (int s = 0; s < steps; ++s) {
      for (int q = 0; q < kPackWidth; ++q) packed[q] = q < width ? pivots[s][c + q] : 0.0;
      packed += kPackWidth;
    }
  }
}

void rows_update(double* const* rows, int nrows, const double* packed, const double* t,
                 int t_stride, int steps, int c0, int c1) {
  if (use_avx2) {
    rows_update_avx2(rows, nrows, packed, t, t_stride, steps, c0, c1);
  } else {
    rows_update_portable(rows, nrows, packed, t, t_stride, steps, c0, c1);
  }
}
