#include "libs/nup_cond_kernels.h"

#include <immintrin.h>

namespace {

void row_update_portable(double* row, const double* pivot, double t, int c0, int c1) {
  for (int c = c0; c < c1; ++c) row[c] = row[c] - pivot[c] * t;
}

void rows_update_portable(double* const* rows, int nrows, const double* const* pivots,
                          const double* t, int steps, int c0, int c1) {
  for (int r = 0; r < nrows; ++r) {
    double* row = rows[r];
    for (int s = 0; s < steps; ++s) {
      const double ts = t[r * steps + s];
      if (ts != 0.0) row_update_portable(row, pivots[s], ts, c0, c1);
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

// R rows × 8 columns held in registers across all steps. Where a row's
// multiplier is zero its lanes are blended back, so the step is skipped.
template <int R>
__attribute__((target("avx2"))) void tile_update_avx2(double* const* rows, const double* const* pivots,
                                                      const double* t, int steps, int c) {
  __m256d lo[R];
  __m256d hi[R];
  for (int r = 0; r < R; ++r) {
    lo[r] = _mm256_loadu_pd(rows[r] + c);
    hi[r] = _mm256_loadu_pd(rows[r] + c + 4);
  }
  for (int s = 0; s < steps; ++s) {
    const __m256d u_lo = _mm256_loadu_pd(pivots[s] + c);
    const __m256d u_hi = _mm256_loadu_pd(pivots[s] + c + 4);
    bool all_nonzero = true;
    for (int r = 0; r < R; ++r) all_nonzero = all_nonzero && t[r * steps + s] != 0.0;
    if (all_nonzero) {
      for (int r = 0; r < R; ++r) {
        const __m256d tv = _mm256_set1_pd(t[r * steps + s]);
        lo[r] = _mm256_sub_pd(lo[r], _mm256_mul_pd(u_lo, tv));
        hi[r] = _mm256_sub_pd(hi[r], _mm256_mul_pd(u_hi, tv));
      }
    } else {
      for (int r = 0; r < R; ++r) {
        if (t[r * steps + s] == 0.0) continue;
        const __m256d tv = _mm256_set1_pd(t[r * steps + s]);
        lo[r] = _mm256_sub_pd(lo[r], _mm256_mul_pd(u_lo, tv));
        hi[r] = _mm256_sub_pd(hi[r], _mm256_mul_pd(u_hi, tv));
      }
    }
  }
  for (int r = 0; r < R; ++r) {
    _mm256_storeu_pd(rows[r] + c, lo[r]);
    _mm256_storeu_pd(rows[r] + c + 4, hi[r]);
  }
}

template <int R>
__attribute__((target("avx2"))) void rows_update_avx2_fixed(double* const* rows,
                                                            const double* const* pivots,
                                                            const double* t, int steps, int c0,
                                                            int c1) {
  int c = c0;
  for (; c + 8 <= c1; c += 8) tile_update_avx2<R>(rows, pivots, t, steps, c);
  if (c < c1) {
    for (int r = 0; r < R; ++r) {
      for (int s = 0; s < steps; ++s) {
        const double ts = t[r * steps + s];
        if (ts != 0.0) row_update_avx2(rows[r], pivots[s], ts, c, c1);
      }
    }
  }
}

__attribute__((target("avx2"))) void rows_update_avx2(double* const* rows, int nrows,
                                                      const double* const* pivots, const double* t,
                                                      int steps, int c0, int c1) {
  switch (nrows) {
    case 4: rows_update_avx2_fixed<4>(rows, pivots, t, steps, c0, c1); break;
    case 3: rows_update_avx2_fixed<3>(rows, pivots, t, steps, c0, c1); break;
    case 2: rows_update_avx2_fixed<2>(rows, pivots, t, steps, c0, c1); break;
    default: rows_update_avx2_fixed<1>(rows, pivots, t, steps, c0, c1); break;
  }
}

bool detect_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

bool use_avx2 = detect_avx2();

}  // namespace

bool using_avx2_kernels() { return use_avx2; }

void select_portable_kernels(bool portable) { use_avx2 = !portable && detect_avx2(); }

void row_update(double* row, const double* pivot, double t, int c0, int c1) {
  if (use_avx2) {
    row_update_avx2(row, pivot, t, c0, c1);
  } else {
    row_update_portable(row, pivot, t, c0, c1);
  }
}

void rows_update(double* const* rows, int nrows, const double* const* pivots, const double* t,
                 int steps, int c0, int c1) {
  if (use_avx2) {
    rows_update_avx2(rows, nrows, pivots, t, steps, c0, c1);
  } else {
    rows_update_portable(rows, nrows, pivots, t, steps, c0, c1);
  }
}
