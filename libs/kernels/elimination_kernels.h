// Inner kernels of the dense solver: the update a <- a - u·t of row
// elements, in a portable, an AVX2 and an AVX-512 form, the one that
// simd_form() names running. All do exactly the same IEEE operations per
// element (a product rounded, then a difference; never a fused
// multiply-add), so they give the same bits; the vector forms only do
// several elements per instruction.
#pragma once

#include "libs/kernels/kernel_shapes.h"

namespace adv {

// row[c] = row[c] - pivot[c]·t for c in [c0, c1).
void row_update(double* row, const double* pivot, double t, int c0, int c1);

// Copies the pivot rows pivots[0 … steps-1], columns [c0, c1), into packed
// (room for steps·(c1 - c0 rounded up to kPackWidth)) so that the kernel
// reads them in order: group g of kPackWidth columns holds, for each step s,
// the kPackWidth values of pivots[s] at columns c0 + g·kPackWidth … (zeros
// beyond c1).
void pack_pivot_rows(const double* const* pivots, int steps, int c0, int c1, double* packed);

// For each of the nrows rows (at most kMaxUpdateRows), in tiles of 4 rows
// (row 4·j + r is row r of tile j, whose multipliers start at t + j·t_stride),
// and each step s = 0 … steps-1 in order: when the row's t[s·4 + r] is not
// exactly zero, rows[i][c] = rows[i][c] - u_s[c]·t, for c in [c0, c1), u_s
// the pivot row of step s, taken from `packed` (as made by pack_pivot_rows
// for the same c0, c1). A zero multiplier skips the step for that row: the
// element keeps its value, -0.0, inf or NaN included.
void rows_update(double* const* rows, int nrows, const double* packed, const double* t,
                 int t_stride, int steps, int c0, int c1);

// One column-by-column elimination step on nrows rows, rows[i][k] the
// element of row i in the step's column, `pivot` the pivot row from that
// column on, width (1 … kMaxLeafWidth) the columns [k, k + width) the step
// updates. For each row, with x = rows[i] + k: t = x[0] / pivot[0],
// x[0] = -t (the negated multiplier), and, when t is not exactly zero,
// x[j] = x[j] - pivot[j]·t for j in [1, width). With search, returns the
// first i of the largest |x[1]| among non-NaN values (the next step's pivot
// candidate; -1 when there is none), else -1.
int leaf_step(double* const* rows, int nrows, int k, const double* pivot, int width, bool search);

}  // namespace adv
