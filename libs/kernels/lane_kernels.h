// Inner kernels of the fast solve and the nodal product: dot products of a
// few rows with a vector, each row's sum kept in kLanes partial sums. Lane q
// of a row receives the products of the columns c with (c - c0) a multiple
// of kLanes plus q, one product rounded then added, in the order the kernel
// walks the columns. The portable, AVX2 and AVX-512 forms (simd_form()
// names the one that runs) do exactly the same operations per lane (never a
// fused multiply-add), so they give the same bits.
#pragma once

#include "libs/kernels/kernel_shapes.h"

namespace adv {

// For each of the nrows rows (1 … 4): lanes[r·kLanes + q] += rows[r][c]·v[c]
// for the columns c of [c0, c1) in increasing groups of kLanes, lane q taking
// c = c0 + g·kLanes + q. (c1 - c0) must be a multiple of kLanes.
void lanes_ascending(const double* const* rows, int nrows, const double* v, int c0, int c1,
                     double* lanes);

// As lanes_ascending, but the groups of kLanes columns are walked from the
// right end down: g counts from c1 (group g covers c1 - (g+1)·kLanes …
// c1 - g·kLanes - 1, lane q its column c1 - (g+1)·kLanes + q).
void lanes_descending(const double* const* rows, int nrows, const double* v, int c0, int c1,
                      double* lanes);

// The kLanes partial sums of one row combined in a fixed tree:
// ((l0 + l1) + (l2 + l3)) + ((l4 + l5) + (l6 + l7)).
double combine_lanes(const double* lanes);

}  // namespace adv
