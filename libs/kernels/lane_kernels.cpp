/*
 * Adds the products of up to four rows with a vector into partial sums that the caller holds in
 * lanes, and folds one row's sums into a single number. Both public walks go through
 * lanes_in_form, which picks the instruction set and records it; a switch on the row count then
 * selects a vector loop compiled for that count. The walks add to what lanes already holds, so the
 * caller sets it beforehand and can carry sums across several column ranges before combine_lanes.
 */
#include "libs/kernels/lane_kernels.h"

#include "libs/kernels/simd_form.h"

#include <immintrin.h>

namespace adv {

namespace {

// One group of kLanes columns starting at c, for every row.
inline void group_portable(const double* const* rows, int nrows, const double* v, int c,
                           double* lanes) {
  for (int r = 0; r < nrows; ++r) {
    const double* row = rows[r];
    double* l = lanes + r * kLanes;
    for (int q = 0; q < kLanes; ++q) l[q] = l[q] + row[c + q] * v[c + q];
  }
}

void ascending_portable(const double* const* rows, int nrows, const double* v, int c0, int c1,
                        double* lanes) {
  for (int c = c0; c < c1; c += kLanes) group_portable(rows, nrows, v, c, lanes);
}

void descending_portable(const double* const* rows, int nrows, const double* v, int c0, int c1,
                         double* lanes) {
  // With c0 = 0 and c1 = 24 the groups start at 16, 8 and 0. The order of the groups is reversed,
  // not the order inside one: lane q still takes column c + q.
  for (int c = c1 - kLanes; c >= c0; c -= kLanes) group_portable(rows, nrows, v, c, lanes);
}

// R rows' lanes in two registers each across the whole range; the vector is
// loaded once per group for all rows. Separate multiply and add instructions.
template <int R, bool Descending>
__attribute__((target("avx2"))) void lanes_avx2(const double* const* rows, const double* v, int c0,
                                                int c1, double* lanes) {
  __m256d lo[R];
  __m256d hi[R];
  // Starting from lanes rather than from zero keeps what earlier calls added; the sums then stay
  // in registers until the stores after the last group.
  for (int r = 0; r < R; ++r) {
    lo[r] = _mm256_loadu_pd(lanes + r * kLanes);
    hi[r] = _mm256_loadu_pd(lanes + r * kLanes + 4);
  }
  // The division drops a remainder: a width of 20 would give 2 groups and leave 4 columns out, so
  // the range has to be a multiple of kLanes.
  const int groups = (c1 - c0) / kLanes;
  for (int g = 0; g < groups; ++g) {
    const int c = Descending ? c1 - (g + 1) * kLanes : c0 + g * kLanes;
    const __m256d v_lo = _mm256_loadu_pd(v + c);
    const __m256d v_hi = _mm256_loadu_pd(v + c + 4);
    for (int r = 0; r < R; ++r) {
      lo[r] = _mm256_add_pd(lo[r], _mm256_mul_pd(_mm256_loadu_pd(rows[r] + c), v_lo));
      hi[r] = _mm256_add_pd(hi[r], _mm256_mul_pd(_mm256_loadu_pd(rows[r] + c + 4), v_hi));
    }
  }
  for (int r = 0; r < R; ++r) {
    _mm256_storeu_pd(lanes + r * kLanes, lo[r]);
    _mm256_storeu_pd(lanes + r * kLanes + 4, hi[r]);
  }
}

template <bool Descending>
__attribute__((target("avx2"))) void lanes_avx2_rows(const double* const* rows, int nrows,
                                                     const double* v, int c0, int c1,
                                                     double* lanes) {
  // R sizes the register arrays and so must be a compile-time constant, hence one instance per row
  // count. A count outside 2 to 4 lands in the one-row case, which uses rows[0] even for nrows =
  // 0.
  switch (nrows) {
    case 4: lanes_avx2<4, Descending>(rows, v, c0, c1, lanes); break;
    case 3: lanes_avx2<3, Descending>(rows, v, c0, c1, lanes); break;
    case 2: lanes_avx2<2, Descending>(rows, v, c0, c1, lanes); break;
    default: lanes_avx2<1, Descending>(rows, v, c0, c1, lanes); break;
  }
}

// As lanes_avx2, the kLanes lanes of a row in one 512-bit register.
template <int R, bool Descending>
__attribute__((target("avx512f"))) void lanes_avx512(const double* const* rows, const double* v,
                                                    int c0, int c1, double* lanes) {
  static_assert(kLanes == 8, "a row's lanes are one vector");
  __m512d l[R];
  for (int r = 0; r < R; ++r) l[r] = _mm512_loadu_pd(lanes + r * kLanes);
  const int groups = (c1 - c0) / kLanes;
  for (int g = 0; g < groups; ++g) {
    const int c = Descending ? c1 - (g + 1) * kLanes : c0 + g * kLanes;
    const __m512d vc = _mm512_loadu_pd(v + c);
    for (int r = 0; r < R; ++r)
      l[r] = _mm512_add_pd(l[r], _mm512_mul_pd(_mm512_loadu_pd(rows[r] + c), vc));
  }
  for (int r = 0; r < R; ++r) _mm512_storeu_pd(lanes + r * kLanes, l[r]);
}

template <bool Descending>
__attribute__((target("avx512f"))) void lanes_avx512_rows(const double* const* rows, int nrows,
                                                         const double* v, int c0, int c1,
                                                         double* lanes) {
  switch (nrows) {
    case 4: lanes_avx512<4, Descending>(rows, v, c0, c1, lanes); break;
    case 3: lanes_avx512<3, Descending>(rows, v, c0, c1, lanes); break;
    case 2: lanes_avx512<2, Descending>(rows, v, c0, c1, lanes); break;
    default: lanes_avx512<1, Descending>(rows, v, c0, c1, lanes); break;
  }
}

// One form's lanes, ascending or descending.
template <bool Descending>
void lanes_in_form(const double* const* rows, int nrows, const double* v, int c0, int c1,
                   double* lanes) {
  // The form is read on each call, so a change by force_simd_form holds from the next call on. The
  // AVX functions may only be entered for a form the processor has, as their instructions fault
  // elsewhere.
  switch (simd_form()) {
    case SimdForm::kAvx512:
      note_kernel_form(KernelRoutine::kLanes, SimdForm::kAvx512);
      return lanes_avx512_rows<Descending>(rows, nrows, v, c0, c1, lanes);
    case SimdForm::kAvx2:
      note_kernel_form(KernelRoutine::kLanes, SimdForm::kAvx2);
      return lanes_avx2_rows<Descending>(rows, nrows, v, c0, c1, lanes);
    default:
      note_kernel_form(KernelRoutine::kLanes, SimdForm::kPortable);
      if (Descending) return descending_portable(rows, nrows, v, c0, c1, lanes);
      return ascending_portable(rows, nrows, v, c0, c1, lanes);
  }
}

}  // namespace

void lanes_ascending(const double* const* rows, int nrows, const double* v, int c0, int c1,
                     double* lanes) {
  lanes_in_form<false>(rows, nrows, v, c0, c1, lanes);
}

void lanes_descending(const double* const* rows, int nrows, const double* v, int c0, int c1,
                      double* lanes) {
  lanes_in_form<true>(rows, nrows, v, c0, c1, lanes);
}

double combine_lanes(const double* l) {
  // Floating-point addition is not associative, so the grouping is part of the result: for 1e16,
  // 1, -1e16, 1 and four zeros this tree gives 0, a left-to-right sum gives 1.
  return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
}

}  // namespace adv
