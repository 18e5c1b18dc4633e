#include "libs/kernels/product_kernels.h"

#include <immintrin.h>

#include "libs/kernels/simd_form.h"

namespace adv {

namespace {

// Four rows' sums interleaved (four independent chains of additions), then
// the rows left one at a time.
void row_sums_portable(const double* const* M, const double* v, int lo, int hi, int columns,
                       double* out) {
  int i = lo;
  for (; i + 4 <= hi; i += 4) {
    const double* r0 = M[i];
    const double* r1 = M[i + 1];
    const double* r2 = M[i + 2];
    const double* r3 = M[i + 3];
    double s0 = 0.0;
    double s1 = 0.0;
    double s2 = 0.0;
    double s3 = 0.0;
    for (int m = 0; m < columns; ++m) {
      const double vm = v[m];
      s0 = s0 + r0[m] * vm;
      s1 = s1 + r1[m] * vm;
      s2 = s2 + r2[m] * vm;
      s3 = s3 + r3[m] * vm;
    }
    out[i] = s0;
    out[i + 1] = s1;
    out[i + 2] = s2;
    out[i + 3] = s3;
  }
  for (; i < hi; ++i) {
    const double* row = M[i];
    double sum = 0.0;
    for (int m = 0; m < columns; ++m) sum = sum + row[m] * v[m];
    out[i] = sum;
  }
}

// x[q] becomes column q of the 8 × 8 block whose rows x[0 … 7] held: three
// rounds of two-source permutes (pairs of elements, of 128-bit lanes, of
// 128-bit lanes again).
__attribute__((target("avx512f"))) inline void transpose8(__m512d* x) {
  const __m512i low = _mm512_setr_epi64(0, 8, 2, 10, 4, 12, 6, 14);
  const __m512i high = _mm512_setr_epi64(1, 9, 3, 11, 5, 13, 7, 15);
  const __m512i even_lanes = _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13);
  const __m512i odd_lanes = _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15);
  const __m512i first_halves = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11);
  const __m512i second_halves = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
  __m512d t[8];
  for (int q = 0; q < 8; q += 2) {
    t[q] = _mm512_permutex2var_pd(x[q], low, x[q + 1]);
    t[q + 1] = _mm512_permutex2var_pd(x[q], high, x[q + 1]);
  }
  __m512d u[8];
  for (int q = 0; q < 8; q += 4) {
    for (int h = 0; h < 2; ++h) {
      u[q + h] = _mm512_permutex2var_pd(t[q + h], even_lanes, t[q + h + 2]);
      u[q + h + 2] = _mm512_permutex2var_pd(t[q + h], odd_lanes, t[q + h + 2]);
    }
  }
  for (int h = 0; h < 4; ++h) {
    x[h] = _mm512_permutex2var_pd(u[h], first_halves, u[h + 4]);
    x[h + 4] = _mm512_permutex2var_pd(u[h], second_halves, u[h + 4]);
  }
}

// 8·R rows' sums, lane r of sum[b] holding row 8b + r's: every block of 8
// columns read as 8 rows, turned into 8 columns in registers, each column
// multiplied by its v[m] and added in turn; R independent chains.
template <int R>
__attribute__((target("avx512f"))) void row_sums_avx512_rows(const double* const* rows,
                                                            const double* v, int columns,
                                                            double* out) {
  __m512d sum[R];
  for (int b = 0; b < R; ++b) sum[b] = _mm512_setzero_pd();
  int m = 0;
  for (; m + 8 <= columns; m += 8) {
    for (int b = 0; b < R; ++b) {
      __m512d x[8];
      for (int r = 0; r < 8; ++r) x[r] = _mm512_loadu_pd(rows[8 * b + r] + m);
      transpose8(x);
      for (int q = 0; q < 8; ++q)
        sum[b] = _mm512_add_pd(sum[b], _mm512_mul_pd(x[q], _mm512_set1_pd(v[m + q])));
    }
  }
  for (; m < columns; ++m) {
    for (int b = 0; b < R; ++b) {
      const double* const* r = rows + 8 * b;
      const __m512d column = _mm512_setr_pd(r[0][m], r[1][m], r[2][m], r[3][m], r[4][m], r[5][m],
                                            r[6][m], r[7][m]);
      sum[b] = _mm512_add_pd(sum[b], _mm512_mul_pd(column, _mm512_set1_pd(v[m])));
    }
  }
  for (int b = 0; b < R; ++b) _mm512_storeu_pd(out + 8 * b, sum[b]);
}

__attribute__((target("avx512f"))) void row_sums_avx512(const double* const* M, const double* v,
                                                       int lo, int hi, int columns, double* out) {
  int i = lo;
  for (; i + 16 <= hi; i += 16) row_sums_avx512_rows<2>(M + i, v, columns, out + i);
  for (; i + 8 <= hi; i += 8) row_sums_avx512_rows<1>(M + i, v, columns, out + i);
  row_sums_portable(M, v, i, hi, columns, out);
}

}  // namespace

void row_sums(const double* const* M, const double* v, int lo, int hi, int columns, double* out) {
  if (simd_form() == SimdForm::kAvx512) {
    note_kernel_form(KernelRoutine::kRowSums, SimdForm::kAvx512);
    return row_sums_avx512(M, v, lo, hi, columns, out);
  }
  note_kernel_form(KernelRoutine::kRowSums, SimdForm::kPortable);
  row_sums_portable(M, v, lo, hi, columns, out);
}

}  // namespace adv
