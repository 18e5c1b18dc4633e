// Assembly of the collocation, evolution and derivative matrices over the
// mesh nodes.
//
// The offsets of a node pair are exactly antisymmetric in IEEE arithmetic
// (x_j - x_i = -(x_i - x_j)), so the kernel value is the same for (i, j) and
// (j, i) and its first derivatives change sign exactly. Each unordered pair
// is therefore evaluated once and fills both entries; the entries are bit for
// bit those of evaluating every (i, j) on its own. Tiles of pairs are shared
// out over the threads. This holds for every kernel of the basis: each is a
// function of dx·dx + dy·dy times dx or dy where it is odd.
//
// φ is the basis's kernel, called with the basis's
// shape parameter (0.0 for phitps42, which does not read it).
#pragma once

#include "ad_exp_tps/basis.h"
#include "varios1/varios1.h"

namespace adv {

// Fills A ((N+6) × (N+6), zeroed by the caller) and f (N+6, zeroed) with the
// collocation system: A[i][j] = φ(x_i - x_j, y_i - y_j, c, 0) for
// the kernel block, the polynomial values 1, x, y, x·y, x·x, y·y in columns
// and rows N … N+5, the 6 × 6 corner left 0; f[i] = u_t0(x_i, y_i).
void fill_collocation_system(const Mesh& mesh, double** A, double* f,
                             const Basis& basis);

// Fills E (N × (N+6)) with I - stept·(∂/∂x + ∂/∂y) applied to every basis
// function at every node: E[i][j] = φ0 - stept·(φ1 + φ3) from φ's codes
// 0, 1 and 3; then 1, x_i - Δ, y_i - Δ, x_i·y_i - Δ·y_i - Δ·x_i,
// x_i·x_i - 2·Δ·x_i and y_i·y_i - 2·Δ·y_i in columns N … N+5 (Δ = stept).
void fill_evolution_matrix(const Mesh& mesh, double stept, double** E,
                           const Basis& basis);

// Fills D (N × (N+6)) with ∂/∂x + ∂/∂y applied to every basis function at
// every node: D[i][j] = φ1 + φ3 from φ's codes 1 and 3; then 0, 1, 1,
// y_i + x_i, 2·x_i and 2·y_i in columns N … N+5. The kernel block is
// antisymmetric, with +0.0 on the diagonal.
void fill_derivative_matrix(const Mesh& mesh, double** D, const Basis& basis);

}  // namespace adv
