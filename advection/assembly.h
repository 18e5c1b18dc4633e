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

#include "advection/basis.h"
#include "advection/problem.h"
#include "varios1/varios1.h"

namespace adv {

// The velocity (a[i], b[i]) at every node i of the mesh, for the evolution
// and derivative matrices; both null for velocity (1, 1), whose matrices are
// then filled without multiplying by it.
struct NodeVelocity {
  const double* a = nullptr;
  const double* b = nullptr;
};

// Fills A ((N+6) × (N+6), zeroed by the caller) and f (N+6, zeroed) with the
// collocation system: A[i][j] = φ(x_i - x_j, y_i - y_j, c, 0) for
// the kernel block, the polynomial values 1, x, y, x·y, x·x, y·y in columns
// and rows N … N+5, the 6 × 6 corner left 0; f[i] = the problem's exact
// solution at t = 0 (u_t0(x_i, y_i) for the default problem).
void fill_collocation_system(const Mesh& mesh, double** A, double* f, const Basis& basis,
                             const Problem& problem = Problem{});

// Fills E (N × (N+6)) with I - stept·(∂/∂x + ∂/∂y) applied to every basis
// function at every node: E[i][j] = φ0 - stept·(φ1 + φ3) from φ's codes
// 0, 1 and 3; then 1, x_i - Δ, y_i - Δ, x_i·y_i - Δ·y_i - Δ·x_i,
// x_i·x_i - 2·Δ·x_i and y_i·y_i - 2·Δ·y_i in columns N … N+5 (Δ = stept).
// With a velocity, I - stept·(a_i ∂/∂x + b_i ∂/∂y): E[i][j] =
// φ0 - stept·(a_i·φ1 + b_i·φ3), and 1, x_i - Δ·a_i, y_i - Δ·b_i,
// x_i·y_i - Δ·(a_i·y_i) - Δ·(b_i·x_i), x_i·x_i - 2·Δ·(a_i·x_i),
// y_i·y_i - 2·Δ·(b_i·y_i).
void fill_evolution_matrix(const Mesh& mesh, double stept, double** E, const Basis& basis,
                           NodeVelocity velocity = {});

// Fills D (N × (N+6)) with ∂/∂x + ∂/∂y applied to every basis function at
// every node: D[i][j] = φ1 + φ3 from φ's codes 1 and 3; then 0, 1, 1,
// y_i + x_i, 2·x_i and 2·y_i in columns N … N+5. The kernel block is
// antisymmetric, with +0.0 on the diagonal. With a velocity,
// a_i ∂/∂x + b_i ∂/∂y: D[i][j] = a_i·φ1 + b_i·φ3, and 0, a_i, b_i,
// a_i·y_i + b_i·x_i, 2·(a_i·x_i), 2·(b_i·y_i). An entry whose velocity component and
// kernel derivative both vanish is a zero whose sign may differ from that of
// evaluating (i, j) on its own.
void fill_derivative_matrix(const Mesh& mesh, double** D, const Basis& basis,
                            NodeVelocity velocity = {});

}  // namespace adv
