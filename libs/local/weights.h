// The weights of the local method: for each node, the differentiation
// weights over its stencil from a small augmented collocation.
//
// Around node i with stencil nodes x_1 … x_K (x_1 = x_i), in coordinates
// shifted to x_i and divided by the stencil's size s (the distance to its
// farthest node), the weights w of a linear operator L at x_i solve
//
//     | Φ   P | | w |   | Lφ(·, x_j) at x_i |
//     | Pᵀ  0 | | λ | = | Lp at x_i         |
//
// with Φ_jk = |x_j - x_k|^m (a polyharmonic spline, m odd) and P_jl the
// l-th monomial x^a·y^b, a + b <= d, at x_j: M = (d + 1)(d + 2)/2 columns.
// The weights then reproduce L exactly on every polynomial up to degree d.
// The scaled weights are divided by s (first derivatives) or s^{2k} (Δ^k).
//
// Each system is solved by Eigen's LU with partial pivoting: the code is
// compiled with the program's own flags, so the weights are the same bits
// on every machine with this build and for every thread count, and no
// library threads run beside the pool's.
#pragma once

#include <vector>

#include "libs/local/stencils.h"

namespace adv {

constexpr int kMinDegree = 0;
constexpr int kMaxDegree = 8;
// Polynomial terms of degree up to d.
[[nodiscard]] constexpr int polynomial_terms(int degree) {
  return (degree + 1) * (degree + 2) / 2;
}

struct WeightSettings {
  int phs = 3;     // m in r^m: 1, 3, 5, 7, …
  int degree = 4;  // d
  // k of the hyperviscosity's Δ^k; 0: no hyperviscosity weights. Its
  // weights take the spline r^max(m, 2k+1): Δ^k r^m = c·r^(m-2k) is finite
  // at the node only for m > 2k.
  int hyper_order = 0;
};

// The spline whose Δ^k the hyperviscosity weights use.
[[nodiscard]] int hyperviscosity_phs(const WeightSettings& settings);

// Weights on the stencils' entries, row i at i·K: ∂/∂x, ∂/∂y, and Δ^k when
// asked for (empty otherwise).
struct StencilWeights {
  std::vector<double> dx;
  std::vector<double> dy;
  std::vector<double> hyper;
  // The largest 1-norm condition estimate of the nodes' systems (an
  // estimate of the inverse's norm, as Hager's method gives it); +inf when
  // a system is singular.
  double largest_condition = 0.0;
  int singular_nodes = 0;  // systems found singular (their weights are 0)
};

// The weights of every node, the nodes shared among the worker pool's
// threads; each node's system is the same work whichever thread solves it.
// Needs K >= M + 1 for a system that determines the weights (not checked).
[[nodiscard]] StencilWeights compute_weights(const double* x, const double* y,
                                             const Stencils& stencils,
                                             const WeightSettings& settings);

}  // namespace adv
