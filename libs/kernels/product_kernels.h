// The product's inner kernel: whole dot products of rows with a vector, each
// row's sum in one accumulator in increasing column, in a portable and an
// AVX-512 form (simd_form() names the one that runs; the AVX2 form is the
// portable one). Both do the same IEEE operations per row (a product
// rounded, then added; never a fused multiply-add), so they give the same
// bits; the vector form only keeps eight rows' sums in one register.
#pragma once

namespace adv {

// out[i] = Σ_{m = 0 … columns-1} M[i][m]·v[m], m increasing from 0.0, for
// rows i in [lo, hi).
void row_sums(const double* const* M, const double* v, int lo, int hi, int columns, double* out);

}  // namespace adv
