// A linear step in nodal values, formed once from the stored LU factors.
//
// A run's step maps the coefficients c = A⁻¹·f of the collocation system to
// new nodal values B·c, B a block of rows of the evolution (or derivative)
// matrix over the n = N + 6 basis functions. With the fitted data f = (u, 0)
// that is (B·A⁻¹)·f, and since the last six entries of f are zero only the
// first N columns of B·A⁻¹ act: G = B·A⁻¹[:, 0 … N-1] takes nodal values to
// nodal values in one product.
//
// G is formed as the transposed system Aᵀ·Gᵀ = Bᵀ, row by row in place of B:
// with A = Pᵀ·L·U (the factors of `Factor`, their multipliers in the final
// row order), each row r of B becomes ((r·U⁻¹)·L⁻¹)·P, two triangular
// sweeps by panels of factor rows and a permutation of its entries. Every
// row receives the same operations in the same order whichever thread does
// it, so G is the same for every thread count; the order differs from
// Solve's, so G·u agrees with the exact step to rounding, not bit for bit.
#pragma once

#include <cstdint>

namespace adv {

// Rearranges the factors a (n × n, as Factor left them with status 0 or -2,
// interchanges p) in place so that the multipliers below the diagonal form
// the unit lower triangle of the rows in their final order: for
// j = 1 … n-2 the entries a[j][0 … j-1] and a[p[j]][0 … j-1] are exchanged.
// restore_multiplier_order undoes exactly that, giving back the factors
// bit for bit for Solve.
void final_multiplier_order(double** a, int n, const int* p);
void restore_multiplier_order(double** a, int n, const int* p);

// form_nodal_rows: rows[0 … nrows-1], each n entries, are replaced in place
// by their products with A⁻¹: row r becomes the x with x·A = r.
//  a, p   (in) factors in the final multiplier order (final_multiplier_order),
//         only read.
//  rows   (in/out) nrows separate rows of n doubles.
// Obtains a panel buffer of 128·n doubles (kPanelSteps rows of n rounded up
// to the pack width) from the checked allocators (a failure ends the program
// there) and gives it back. Checks nothing: the factors must come from a
// successful Factor.
void form_nodal_rows(const double* const* a, int n, const int* p, double* const* rows, int nrows);

// nodal_workspace_bytes: the heap memory one call of form_nodal_rows of
// order n holds at once, in bytes asked for (the panel buffer).
[[nodiscard]] std::uint64_t nodal_workspace_bytes(int n);

// nodal_product: out[i] = Σ_c g[i][c]·u[c] over c = 0 … columns-1 for rows
// i = 0 … nrows-1, on the worker pool. Each row sums in eight fixed partial
// sums over the whole groups of eight columns, combined in a fixed tree, then
// the remaining columns in increasing order: the same bits for every thread
// count. out must not overlap u.
void nodal_product(const double* const* g, int nrows, int columns, const double* u, double* out);

}  // namespace adv
