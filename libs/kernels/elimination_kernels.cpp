#include "libs/kernels/elimination_kernels.h"

#include "libs/kernels/simd_form.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace adv {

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

// |x| as the plain pivot search takes it (a NaN stays NaN).
inline double magnitude(double x) { return x >= 0.0 ? x : -x; }

int leaf_step_portable(double* const* rows, int nrows, int k, const double* pivot, int width,
                       bool search) {
  int best = -1;
  double best_magnitude = 0.0;
  for (int i = 0; i < nrows; ++i) {
    double* row = rows[i] + k;
    const double t = row[0] / pivot[0];
    row[0] = -t;
    if (t != 0.0) {
      for (int j = 1; j < width; ++j) row[j] = row[j] - pivot[j] * t;
    }
    if (search) {
      const double v = magnitude(row[1]);
      if (v == v && (best < 0 || v > best_magnitude)) {
        best = i;
        best_magnitude = v;
      }
    }
  }
  return best;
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

// The AVX2 kernel's register tile (kAvx2TileRows rows), whose columns are
// one packed group (two vectors). Each step loads the group's two pivot vectors once
// for all the tile's rows and broadcasts one multiplier per row: 6 rows ×
// 2 vectors keep 12 accumulators, and with the pivot vectors, a multiplier
// and a product they take all 16 registers. The loads (8 per 24 arithmetic
// instructions) then stay below what the processor can issue, also where a
// 256-bit operation runs as two 128-bit halves, and the arithmetic sets the
// pace (with the broadcasts, which cost about as much as one more multiply
// each). Wider tiles would spread a broadcast over more multiplies, but the
// compiler then keeps accumulators in memory.

// Whether *x is 0.0 or -0.0, tested on its bits in an integer register: a
// comparison in a vector register would take one from the accumulators.
inline bool is_zero(const double* x) {
  std::uint64_t bits;
  std::memcpy(&bits, x, sizeof bits);
  return (bits << 1) == 0;
}

// R rows (row r's multiplier for step s at multipliers[r][s·4]) × the packed
// group of kPackWidth columns from c, held in registers across all steps:
// for each step the pivot values times the row's multiplier, subtracted.
// Separate multiply and subtract instructions, as the plain loop does them.
// Not inlined: in its caller the compiler keeps one accumulator in memory.
template <int R, bool AllNonzero>
__attribute__((target("avx2"), noinline)) void tile_update_avx2(double* const* rows,
                                                                const double* const* multipliers,
                                                                const double* group, int steps,
                                                                int c) {
  static_assert(kPackWidth == 8, "a tile's columns are two vectors");
  // The pointers copied first and the loops unrolled explicitly: without
  // that the compiler keeps a copy of the accumulators in memory, stored at
  // every step.
  double* row[R];
  const double* t[R];
  __m256d low[R];
  __m256d high[R];
#pragma GCC unroll 6
  for (int r = 0; r < R; ++r) {
    row[r] = rows[r] + c;
    t[r] = multipliers[r];
    low[r] = _mm256_loadu_pd(row[r]);
    high[r] = _mm256_loadu_pd(row[r] + 4);
  }
#pragma GCC unroll 2
  for (int s = 0; s < steps; ++s) {
    const __m256d u_low = _mm256_loadu_pd(group + s * kPackWidth);
    const __m256d u_high = _mm256_loadu_pd(group + s * kPackWidth + 4);
#pragma GCC unroll 6
    for (int r = 0; r < R; ++r) {
      // A zero multiplier is a real skip, not a product by zero.
      if (AllNonzero || !is_zero(t[r] + s * 4)) {
        const __m256d tv = _mm256_broadcast_sd(t[r] + s * 4);
        low[r] = _mm256_sub_pd(low[r], _mm256_mul_pd(u_low, tv));
        high[r] = _mm256_sub_pd(high[r], _mm256_mul_pd(u_high, tv));
      }
    }
  }
#pragma GCC unroll 6
  for (int r = 0; r < R; ++r) {
    _mm256_storeu_pd(row[r], low[r]);
    _mm256_storeu_pd(row[r] + 4, high[r]);
  }
}

// tile_update_avx2 for a tile of `height` rows, 1 … R.
template <int R>
__attribute__((target("avx2"))) void tile_update_any_avx2(int height, bool all_nonzero,
                                                          double* const* rows,
                                                          const double* const* multipliers,
                                                          const double* group, int steps, int c) {
  if constexpr (R > 1) {
    if (height < R) {
      tile_update_any_avx2<R - 1>(height, all_nonzero, rows, multipliers, group, steps, c);
      return;
    }
  }
  if (all_nonzero) {
    tile_update_avx2<R, true>(rows, multipliers, group, steps, c);
  } else {
    tile_update_avx2<R, false>(rows, multipliers, group, steps, c);
  }
}

// Whether the four multipliers at x hold a zero, as all-ones lanes.
__attribute__((target("avx2"))) inline __m256d zero_lanes(const double* x) {
  return _mm256_cmp_pd(_mm256_loadu_pd(x), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// Whether all the multipliers of the first `height` rows of a 4-row
// multiplier tile are nonzero; a whole tile is one contiguous run, compared
// eight at a time into two independent results (one alone makes a chain of
// dependent ors that sets the pace).
__attribute__((target("avx2"))) bool multipliers_nonzero(const double* tile, int height,
                                                         int steps) {
  if (height == 4) {
    __m256d zeros_a = _mm256_setzero_pd();
    __m256d zeros_b = _mm256_setzero_pd();
    int k = 0;
    for (; k + 8 <= 4 * steps; k += 8) {
      zeros_a = _mm256_or_pd(zeros_a, zero_lanes(tile + k));
      zeros_b = _mm256_or_pd(zeros_b, zero_lanes(tile + k + 4));
    }
    if (k < 4 * steps) zeros_a = _mm256_or_pd(zeros_a, zero_lanes(tile + k));
    return _mm256_movemask_pd(_mm256_or_pd(zeros_a, zeros_b)) == 0;
  }
  bool nonzero = true;
  for (int s = 0; s < steps; ++s) {
    for (int r = 0; r < height; ++r) nonzero = nonzero && tile[s * 4 + r] != 0.0;
  }
  return nonzero;
}

// For each register tile of tile_rows rows (tile i/tile_rows from row i),
// whether the 4-row multiplier tiles it overlaps have no zero: then it takes
// the fast path (a zero in one of their other rows only costs it the tests).
__attribute__((target("avx2"))) void tiles_nonzero(const double* t, int t_stride, int nrows,
                                                   int steps, int tile_rows, bool* nonzero) {
  bool tile_nonzero[(kMaxUpdateRows + 3) / 4];
  for (int tile = 0; 4 * tile < nrows; ++tile)
    tile_nonzero[tile] = multipliers_nonzero(t + tile * t_stride, tile_height(nrows, tile), steps);
  for (int i = 0; i < nrows; i += tile_rows) {
    const int last = std::min(i + tile_rows, nrows) - 1;
    nonzero[i / tile_rows] = true;
    for (int tile = i / 4; tile <= last / 4; ++tile) nonzero[i / tile_rows] &= tile_nonzero[tile];
  }
}

__attribute__((target("avx2"))) void rows_update_avx2(double* const* rows, int nrows,
                                                      const double* packed, const double* t,
                                                      int t_stride, int steps, int c0, int c1) {
  // The multipliers of row i: row i % 4 of 4-row tile i / 4.
  const double* multipliers[kMaxUpdateRows];
  for (int i = 0; i < nrows; ++i) multipliers[i] = t + (i / 4) * t_stride + i % 4;
  bool nonzero[(kMaxUpdateRows + kAvx2TileRows - 1) / kAvx2TileRows];
  tiles_nonzero(t, t_stride, nrows, steps, kAvx2TileRows, nonzero);
  const long group_size = static_cast<long>(steps) * kPackWidth;
  int c = c0;
  const double* group = packed;
  // Group by group through every tile of rows in turn, so that the group is
  // read from the level-1 cache after the first tile.
  for (; c + kPackWidth <= c1; c += kPackWidth, group += group_size) {
    for (int i = 0; i < nrows; i += kAvx2TileRows) {
      // The next tile's elements, asked for while this tile is computed: the
      // group's first and last, which may lie on two cache lines.
      for (int r = i + kAvx2TileRows; r < std::min(i + 2 * kAvx2TileRows, nrows); ++r) {
        _mm_prefetch(reinterpret_cast<const char*>(rows[r] + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(rows[r] + c + kPackWidth - 1), _MM_HINT_T0);
      }
      tile_update_any_avx2<kAvx2TileRows>(std::min(kAvx2TileRows, nrows - i),
                                         nonzero[i / kAvx2TileRows], rows + i, multipliers + i,
                                         group, steps, c);
    }
  }
  if (c < c1) {
    // The last, partial group through the same tiles: its elements copied
    // into whole-group rows of a buffer, updated there and copied back (the
    // packed group's zeros beyond c1 only reach the buffer's spare columns).
    // Masked moves: a copy of a variable length would be a library call.
    const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256i mask_low = _mm256_cmpgt_epi64(_mm256_set1_epi64x(c1 - c), lane);
    const __m256i mask_high = _mm256_cmpgt_epi64(_mm256_set1_epi64x(c1 - c - 4), lane);
    for (int i = 0; i < nrows; i += kAvx2TileRows) {
      const int height = std::min(kAvx2TileRows, nrows - i);
      double buffer[kAvx2TileRows][kPackWidth];
      double* buffer_rows[kAvx2TileRows];
      for (int r = 0; r < height; ++r) {
        _mm256_storeu_pd(buffer[r], _mm256_maskload_pd(rows[i + r] + c, mask_low));
        _mm256_storeu_pd(buffer[r] + 4, _mm256_maskload_pd(rows[i + r] + c + 4, mask_high));
        buffer_rows[r] = buffer[r];
      }
      tile_update_any_avx2<kAvx2TileRows>(height, nonzero[i / kAvx2TileRows], buffer_rows,
                                         multipliers + i, group, steps, 0);
      for (int r = 0; r < height; ++r) {
        _mm256_maskstore_pd(rows[i + r] + c, mask_low, _mm256_loadu_pd(buffer[r]));
        _mm256_maskstore_pd(rows[i + r] + c + 4, mask_high, _mm256_loadu_pd(buffer[r] + 4));
      }
    }
  }
}

// The AVX-512 kernel's register tile: kAvx512TileRows rows ×
// kAvx512TileGroups packed groups (one 8-wide vector each). Each step loads
// the groups' pivot vectors once for all the tile's rows and broadcasts one
// multiplier per row: 12 rows × 2 vectors keep 24 accumulators, and with the
// two pivot vectors, a multiplier and a product they fit the 32 registers.
// Per step 48 multiplies and subtracts (two pipes of each) against 14
// loads. Measured against 8 rows × 3 groups: the same speed, and 16 columns
// divide the column blocks.

// R rows × G packed groups from column c (groups `group_size` apart in
// `group`), held in registers across all steps, as tile_update_avx2; the
// rows' multipliers are the 4-row tiles from `t`, t_stride apart (one
// pointer per tile, not per row: the pointers then stay in registers). With
// Masked, the last group's columns are only those set in last_mask (masked
// loads and stores leave the others alone).
template <int R, int G, bool AllNonzero, bool Masked>
__attribute__((target("avx512f"), noinline)) void tile_update_avx512(
    double* const* rows, const double* t, int t_stride, const double* group, long group_size,
    int steps, int c, __mmask8 last_mask) {
  double* row[R];
  const double* tile[(R + 3) / 4];
  for (int q = 0; q < (R + 3) / 4; ++q) tile[q] = t + q * t_stride;
  __m512d acc[R][G];
#pragma GCC unroll 12
  for (int r = 0; r < R; ++r) {
    row[r] = rows[r] + c;
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
      acc[r][g] = Masked && g == G - 1 ? _mm512_maskz_loadu_pd(last_mask, row[r] + g * kPackWidth)
                                       : _mm512_loadu_pd(row[r] + g * kPackWidth);
    }
  }
  for (int s = 0; s < steps; ++s) {
    __m512d u[G];
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) u[g] = _mm512_loadu_pd(group + g * group_size + s * kPackWidth);
#pragma GCC unroll 12
    for (int r = 0; r < R; ++r) {
      // A zero multiplier is a real skip, not a product by zero.
      const double* ts = tile[r / 4] + s * 4 + r % 4;
      if (AllNonzero || !is_zero(ts)) {
        const __m512d tv = _mm512_set1_pd(*ts);
#pragma GCC unroll 2
        for (int g = 0; g < G; ++g) acc[r][g] = _mm512_sub_pd(acc[r][g], _mm512_mul_pd(u[g], tv));
      }
    }
  }
#pragma GCC unroll 12
  for (int r = 0; r < R; ++r) {
#pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
      if (Masked && g == G - 1) {
        _mm512_mask_storeu_pd(row[r] + g * kPackWidth, last_mask, acc[r][g]);
      } else {
        _mm512_storeu_pd(row[r] + g * kPackWidth, acc[r][g]);
      }
    }
  }
}

// tile_update_avx512 for a tile of `height` rows, 1 … R.
template <int R, int G, bool Masked>
__attribute__((target("avx512f"))) void tile_update_any_avx512(
    int height, bool all_nonzero, double* const* rows, const double* t, int t_stride,
    const double* group, long group_size, int steps, int c, __mmask8 last_mask) {
  if constexpr (R > 1) {
    if (height < R) {
      tile_update_any_avx512<R - 1, G, Masked>(height, all_nonzero, rows, t, t_stride, group,
                                               group_size, steps, c, last_mask);
      return;
    }
  }
  if (all_nonzero) {
    tile_update_avx512<R, G, true, Masked>(rows, t, t_stride, group, group_size, steps, c,
                                           last_mask);
  } else {
    tile_update_avx512<R, G, false, Masked>(rows, t, t_stride, group, group_size, steps, c,
                                            last_mask);
  }
}

__attribute__((target("avx512f"))) void row_update_avx512(double* row, const double* pivot,
                                                          double t, int c0, int c1) {
  const __m512d tv = _mm512_set1_pd(t);
  int c = c0;
  for (; c + 8 <= c1; c += 8) {
    const __m512d product = _mm512_mul_pd(_mm512_loadu_pd(pivot + c), tv);
    _mm512_storeu_pd(row + c, _mm512_sub_pd(_mm512_loadu_pd(row + c), product));
  }
  if (c < c1) {
    const __mmask8 mask = static_cast<__mmask8>((1u << (c1 - c)) - 1);
    const __m512d product = _mm512_mul_pd(_mm512_maskz_loadu_pd(mask, pivot + c), tv);
    _mm512_mask_storeu_pd(row + c, mask, _mm512_sub_pd(_mm512_maskz_loadu_pd(mask, row + c), product));
  }
}

// tile_update_any_avx512 on the first `groups` (1 … G) groups, the last one
// masked.
template <int R, int G>
__attribute__((target("avx512f"))) void tail_update_avx512(
    int groups, int height, bool all_nonzero, double* const* rows, const double* t, int t_stride,
    const double* group, long group_size, int steps, int c, __mmask8 last_mask) {
  if constexpr (G > 1) {
    if (groups < G) {
      tail_update_avx512<R, G - 1>(groups, height, all_nonzero, rows, t, t_stride, group,
                                   group_size, steps, c, last_mask);
      return;
    }
  }
  tile_update_any_avx512<R, G, true>(height, all_nonzero, rows, t, t_stride, group, group_size,
                                     steps, c, last_mask);
}

// leaf_step with a row's columns in one vector: the update under a mask of
// the columns after the first, the same product and difference per element.
__attribute__((target("avx512f"))) int leaf_step_avx512(double* const* rows, int nrows, int k,
                                                        const double* pivot, int width,
                                                        bool search) {
  const __mmask8 columns = static_cast<__mmask8>((1u << width) - 1);
  const __mmask8 updated = static_cast<__mmask8>(columns & ~1u);
  const __m512d u = _mm512_maskz_loadu_pd(columns, pivot);
  int best = -1;
  double best_magnitude = 0.0;
  for (int i = 0; i < nrows; ++i) {
    double* row = rows[i] + k;
    __m512d v = _mm512_maskz_loadu_pd(columns, row);
    const double t = _mm512_cvtsd_f64(v) / pivot[0];
    if (t != 0.0) v = _mm512_mask_sub_pd(v, updated, v, _mm512_mul_pd(u, _mm512_set1_pd(t)));
    v = _mm512_mask_mov_pd(v, 1, _mm512_set1_pd(-t));
    _mm512_mask_storeu_pd(row, columns, v);
    if (search) {
      // The row's next column, moved to the first lane.
      const double m = magnitude(_mm512_cvtsd_f64(_mm512_maskz_permutex_pd(0xFF, v, 1)));
      if (m == m && (best < 0 || m > best_magnitude)) {
        best = i;
        best_magnitude = m;
      }
    }
  }
  return best;
}

__attribute__((target("avx512f"))) void rows_update_avx512(double* const* rows, int nrows,
                                                          const double* packed, const double* t,
                                                          int t_stride, int steps, int c0,
                                                          int c1) {
  static_assert(kAvx512TileRows % 4 == 0, "a register tile starts a multiplier tile");
  // The multipliers of the register tile from row i.
  auto tile_t = [&](int i) { return t + (i / 4) * t_stride; };
  bool nonzero[(kMaxUpdateRows + kAvx512TileRows - 1) / kAvx512TileRows];
  tiles_nonzero(t, t_stride, nrows, steps, kAvx512TileRows, nonzero);
  const long group_size = static_cast<long>(steps) * kPackWidth;
  constexpr int kWidth = kAvx512TileGroups * kPackWidth;
  int c = c0;
  const double* group = packed;
  // Column strip by strip through every tile of rows in turn, so that the
  // strip's packed groups are read from the level-1 cache after the first.
  for (; c + kWidth <= c1; c += kWidth, group += kAvx512TileGroups * group_size) {
    for (int i = 0; i < nrows; i += kAvx512TileRows) {
      for (int r = i + kAvx512TileRows; r < std::min(i + 2 * kAvx512TileRows, nrows); ++r) {
        _mm_prefetch(reinterpret_cast<const char*>(rows[r] + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(rows[r] + c + kWidth - 1), _MM_HINT_T0);
      }
      tile_update_any_avx512<kAvx512TileRows, kAvx512TileGroups, false>(
          std::min(kAvx512TileRows, nrows - i), nonzero[i / kAvx512TileRows], rows + i, tile_t(i),
          t_stride, group, group_size, steps, c, 0xFF);
    }
  }
  if (c < c1) {
    // The last, narrower strip: the groups left, the last one masked to the
    // columns left (the packed zeros beyond c1 reach only masked lanes).
    const int left = c1 - c;
    const int groups = (left + kPackWidth - 1) / kPackWidth;
    const auto mask = static_cast<__mmask8>((1u << (left - (groups - 1) * kPackWidth)) - 1);
    for (int i = 0; i < nrows; i += kAvx512TileRows) {
      tail_update_avx512<kAvx512TileRows, kAvx512TileGroups>(
          groups, std::min(kAvx512TileRows, nrows - i), nonzero[i / kAvx512TileRows], rows + i,
          tile_t(i), t_stride, group, group_size, steps, c, mask);
    }
  }
}

}  // namespace

void row_update(double* row, const double* pivot, double t, int c0, int c1) {
  constexpr KernelRoutine kRoutine = KernelRoutine::kRowUpdate;
  switch (simd_form()) {
    case SimdForm::kAvx512:
      note_kernel_form(kRoutine, SimdForm::kAvx512);
      return row_update_avx512(row, pivot, t, c0, c1);
    case SimdForm::kAvx2:
      note_kernel_form(kRoutine, SimdForm::kAvx2);
      return row_update_avx2(row, pivot, t, c0, c1);
    default:
      note_kernel_form(kRoutine, SimdForm::kPortable);
      return row_update_portable(row, pivot, t, c0, c1);
  }
}

int leaf_step(double* const* rows, int nrows, int k, const double* pivot, int width,
              bool search) {
  // No AVX2 form: a row's few columns fill one AVX-512 vector only.
  if (simd_form() == SimdForm::kAvx512) {
    note_kernel_form(KernelRoutine::kLeafStep, SimdForm::kAvx512);
    return leaf_step_avx512(rows, nrows, k, pivot, width, search);
  }
  note_kernel_form(KernelRoutine::kLeafStep, SimdForm::kPortable);
  return leaf_step_portable(rows, nrows, k, pivot, width, search);
}

void pack_pivot_rows(const double* const* pivots, int steps, int c0, int c1, double* packed) {
  for (int c = c0; c < c1; c += kPackWidth) {
    const int width = std::min(kPackWidth, c1 - c);
    for (int s = 0; s < steps; ++s, packed += kPackWidth) {
      if (width == kPackWidth) {
        // A whole group in a few vector moves, not a test per value.
        std::copy_n(pivots[s] + c, kPackWidth, packed);
      } else {
        for (int q = 0; q < kPackWidth; ++q) packed[q] = q < width ? pivots[s][c + q] : 0.0;
      }
    }
  }
}

void rows_update(double* const* rows, int nrows, const double* packed, const double* t,
                 int t_stride, int steps, int c0, int c1) {
  constexpr KernelRoutine kRoutine = KernelRoutine::kRowsUpdate;
  switch (simd_form()) {
    case SimdForm::kAvx512:
      note_kernel_form(kRoutine, SimdForm::kAvx512);
      return rows_update_avx512(rows, nrows, packed, t, t_stride, steps, c0, c1);
    case SimdForm::kAvx2:
      note_kernel_form(kRoutine, SimdForm::kAvx2);
      return rows_update_avx2(rows, nrows, packed, t, t_stride, steps, c0, c1);
    default:
      note_kernel_form(kRoutine, SimdForm::kPortable);
      return rows_update_portable(rows, nrows, packed, t, t_stride, steps, c0, c1);
  }
}

}  // namespace adv
