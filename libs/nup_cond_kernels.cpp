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

// R rows × 8 columns held in registers across all steps: for each step the
// packed pivot values times the row's multiplier, subtracted. Separate
// multiply and subtract instructions, as the plain loop does them.
template <int R, bool AllNonzero>
__attribute__((target("avx2"))) void tile_update_avx2(double* const* rows, const double* group,
                                                      const double* t, int steps, int c) {
  __m256d lo[R];
  __m256d hi[R];
  for (int r = 0; r < R; ++r) {
    // The next groups' elements, asked for while this one is computed.
    _mm_prefetch(reinterpret_cast<const char*>(rows[r] + c + 2 * kPackWidth), _MM_HINT_T0);
    lo[r] = _mm256_loadu_pd(rows[r] + c);
    hi[r] = _mm256_loadu_pd(rows[r] + c + 4);
  }
  for (int s = 0; s < steps; ++s) {
    const __m256d u_lo = _mm256_loadu_pd(group + s * kPackWidth);
    const __m256d u_hi = _mm256_loadu_pd(group + s * kPackWidth + 4);
    for (int r = 0; r < R; ++r) {
      if (!AllNonzero && t[s * 4 + r] == 0.0) continue;  // a real skip, not a product by zero
      const __m256d tv = _mm256_broadcast_sd(t + s * 4 + r);
      lo[r] = _mm256_sub_pd(lo[r], _mm256_mul_pd(u_lo, tv));
      hi[r] = _mm256_sub_pd(hi[r], _mm256_mul_pd(u_hi, tv));
    }
  }
  for (int r = 0; r < R; ++r) {
    _mm256_storeu_pd(rows[r] + c, lo[r]);
    _mm256_storeu_pd(rows[r] + c + 4, hi[r]);
  }
}

// Whether all of the height rows' multipliers of a tile are nonzero.
bool all_nonzero(const double* t, int height, int steps) {
  bool nonzero = true;
  for (int s = 0; s < steps; ++s) {
    for (int r = 0; r < height; ++r) nonzero = nonzero && t[s * 4 + r] != 0.0;
  }
  return nonzero;
}

template <int R>
__attribute__((target("avx2"))) void update_tile_avx2(double* const* rows, const double* group,
                                                      const double* t, int steps, int c,
                                                      bool nonzero) {
  if (nonzero) {
    tile_update_avx2<R, true>(rows, group, t, steps, c);
  } else {
    tile_update_avx2<R, false>(rows, group, t, steps, c);
  }
}

// Each group of pivot columns goes through every tile in turn, so that it is
// read from the level-1 cache after the first tile.
__attribute__((target("avx2"))) void rows_update_avx2(double* const* rows, int nrows,
                                                      const double* packed, const double* t,
                                                      int t_stride, int steps, int c0, int c1) {
  bool nonzero[kMaxUpdateRows / 4];
  for (int tile = 0; 4 * tile < nrows; ++tile)
    nonzero[tile] = all_nonzero(t + tile * t_stride, tile_height(nrows, tile), steps);
  int c = c0;
  int g = 0;
  for (; c + kPackWidth <= c1; c += kPackWidth, ++g) {
    const double* group = packed + static_cast<long>(g) * steps * kPackWidth;
    for (int tile = 0; 4 * tile < nrows; ++tile) {
      double* const* tile_rows = rows + 4 * tile;
      const double* tt = t + tile * t_stride;
      switch (tile_height(nrows, tile)) {
        case 4: update_tile_avx2<4>(tile_rows, group, tt, steps, c, nonzero[tile]); break;
        case 3: update_tile_avx2<3>(tile_rows, group, tt, steps, c, nonzero[tile]); break;
        case 2: update_tile_avx2<2>(tile_rows, group, tt, steps, c, nonzero[tile]); break;
        default: update_tile_avx2<1>(tile_rows, group, tt, steps, c, nonzero[tile]); break;
      }
    }
  }
  if (c < c1) {
    const double* group = packed + static_cast<long>(g) * steps * kPackWidth;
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
