#include "ad_exp_tps/assembly.h"

#include <algorithm>
#include <vector>

#include "libs/parallel/parallel.h"
#include "libs/rbf.h"

namespace adv {

namespace {

constexpr int kTile = 64;
// Tiles a thread is given at least: four tiles' kernel evaluations outweigh
// waking a thread for them.
constexpr int kMinTilesPerThread = 4;

// Calls pair(i, j) once for every i <= j < N, tile by tile over the threads.
template <typename Pair>
void for_each_unordered_pair(int N, const Pair& pair) {
  const int tiles_per_side = (N + kTile - 1) / kTile;
  std::vector<std::pair<int, int>> tiles;
  for (int bi = 0; bi < tiles_per_side; ++bi) {
    for (int bj = bi; bj < tiles_per_side; ++bj) tiles.emplace_back(bi, bj);
  }
  parallel_for(0, static_cast<int>(tiles.size()), kMinTilesPerThread, [&](int lo, int hi) {
    for (int t = lo; t < hi; ++t) {
      const int i0 = tiles[t].first * kTile;
      const int j0 = tiles[t].second * kTile;
      for (int i = i0; i < std::min(i0 + kTile, N); ++i) {
        for (int j = std::max(j0, i); j < std::min(j0 + kTile, N); ++j) pair(i, j);
      }
    }
  });
}

// Calls pair(i, j, φ0, φ1, φ3) once for every i <= j < N, with the basis
// kernel's codes 0, 1 and 3 at the offset of node i from node j; for
// the shared-logarithm family (phitps42) from one call sharing s and ln s.
template <typename Pair>
void for_each_unordered_pair_gradient(const Mesh& mesh, const Basis& basis, const Pair& pair) {
  const double* x = mesh.x;
  const double* y = mesh.y;
  if (basis.derivatives == DerivativeFamily::kSharedLogarithm) {
    for_each_unordered_pair(mesh.n_total, [&](int i, int j) {
      double phi0 = 0.0;
      double phi1 = 0.0;
      double phi3 = 0.0;
      phitps42_value_and_gradient(x[i] - x[j], y[i] - y[j], &phi0, &phi1, &phi3);
      pair(i, j, phi0, phi1, phi3);
    });
    return;
  }
  const Kernel2 phi = basis.kernel;
  const double c = basis.shape;
  for_each_unordered_pair(mesh.n_total, [&](int i, int j) {
    const double dx = x[i] - x[j];
    const double dy = y[i] - y[j];
    const double phi0 = phi(dx, dy, c, kValue);
    const double phi1 = phi(dx, dy, c, kDx);
    const double phi3 = phi(dx, dy, c, kDy);
    pair(i, j, phi0, phi1, phi3);
  });
}

// fill_evolution_matrix for a velocity given at every node.
void fill_evolution_matrix_with_velocity(const Mesh& mesh, double stept, double** E,
                                         const Basis& basis, NodeVelocity velocity) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const double* a = velocity.a;
  const double* b = velocity.b;
  const auto fill_pair = [&](int i, int j, double phi0, double phi1, double phi3) {
    E[i][j] = phi0 - stept * (a[i] * phi1 + b[i] * phi3);
    E[j][i] = phi0 - stept * (a[j] * (-phi1) + b[j] * (-phi3));
  };
  for_each_unordered_pair_gradient(mesh, basis, fill_pair);
  for (int i = 0; i < N; ++i) {
    double* row = E[i];
    row[N] = 1.0;
    row[N + 1] = x[i] - stept * a[i];
    row[N + 2] = y[i] - stept * b[i];
    row[N + 3] = x[i] * y[i] - stept * (a[i] * y[i]) - stept * (b[i] * x[i]);
    row[N + 4] = x[i] * x[i] - 2.0 * stept * (a[i] * x[i]);
    row[N + 5] = y[i] * y[i] - 2.0 * stept * (b[i] * y[i]);
  }
}

// fill_derivative_matrix for a velocity given at every node.
void fill_derivative_matrix_with_velocity(const Mesh& mesh, double** D, const Basis& basis,
                                          NodeVelocity velocity) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const double* a = velocity.a;
  const double* b = velocity.b;
  const auto fill_pair = [&](int i, int j, double, double phi1, double phi3) {
    D[j][i] = a[j] * (-phi1) + b[j] * (-phi3);
    D[i][j] = a[i] * phi1 + b[i] * phi3;
  };
  for_each_unordered_pair_gradient(mesh, basis, fill_pair);
  for (int i = 0; i < N; ++i) {
    double* row = D[i];
    row[N] = 0.0;
    row[N + 1] = a[i];
    row[N + 2] = b[i];
    row[N + 3] = a[i] * y[i] + b[i] * x[i];
    row[N + 4] = 2.0 * (a[i] * x[i]);
    row[N + 5] = 2.0 * (b[i] * y[i]);
  }
}

}  // namespace

void fill_collocation_system(const Mesh& mesh, double** A, double* f, const Basis& basis,
                             const Problem& problem) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const auto fill_pair = [&](int i, int j, double value) {
    A[i][j] = value;
    A[j][i] = value;
  };
  // The shared-logarithm family is r⁴·ln r alone: called directly, not through the pointer.
  if (basis.derivatives == DerivativeFamily::kSharedLogarithm) {
    for_each_unordered_pair(N, [&](int i, int j) {
      const double value = phitps42(x[i] - x[j], y[i] - y[j], 0.0, kValue);
      fill_pair(i, j, value);
    });
  } else {
    const Kernel2 phi = basis.kernel;
    const double c = basis.shape;
    for_each_unordered_pair(N, [&](int i, int j) {
      const double value = phi(x[i] - x[j], y[i] - y[j], c, kValue);
      fill_pair(i, j, value);
    });
  }
  for (int i = 0; i < N; ++i) {
    f[i] = exact_value(problem, x[i], y[i], 0.0);
    const double p[kPolynomialTerms] = {1.0, x[i], y[i], x[i] * y[i], x[i] * x[i], y[i] * y[i]};
    for (int k = 0; k < kPolynomialTerms; ++k) {
      A[i][N + k] = p[k];
      A[N + k][i] = p[k];
    }
  }
}

void fill_evolution_matrix(const Mesh& mesh, double stept, double** E, const Basis& basis,
                           NodeVelocity velocity) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  if (velocity.a != nullptr) {
    fill_evolution_matrix_with_velocity(mesh, stept, E, basis, velocity);
    return;
  }
  const auto fill_pair = [&](int i, int j, double phi0, double phi1, double phi3) {
    E[i][j] = phi0 - stept * (phi1 + phi3);
    // At (j, i) the value is the same and both derivatives change sign.
    E[j][i] = phi0 - stept * ((-phi1) + (-phi3));
  };
  for_each_unordered_pair_gradient(mesh, basis, fill_pair);
  for (int i = 0; i < N; ++i) {
    double* row = E[i];
    row[N] = 1.0;
    row[N + 1] = x[i] - stept;
    row[N + 2] = y[i] - stept;
    row[N + 3] = x[i] * y[i] - stept * y[i] - stept * x[i];
    row[N + 4] = x[i] * x[i] - 2.0 * stept * x[i];
    row[N + 5] = y[i] * y[i] - 2.0 * stept * y[i];
  }
}

void fill_derivative_matrix(const Mesh& mesh, double** D, const Basis& basis,
                            NodeVelocity velocity) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  if (velocity.a != nullptr) {
    fill_derivative_matrix_with_velocity(mesh, D, basis, velocity);
    return;
  }
  const auto fill_pair = [&](int i, int j, double, double phi1, double phi3) {
    // Both derivatives change sign at (j, i). That entry is written first so
    // that the diagonal keeps phi1 + phi3 = +0.0 rather than -0.0.
    D[j][i] = (-phi1) + (-phi3);
    D[i][j] = phi1 + phi3;
  };
  for_each_unordered_pair_gradient(mesh, basis, fill_pair);
  for (int i = 0; i < N; ++i) {
    double* row = D[i];
    row[N] = 0.0;
    row[N + 1] = 1.0;
    row[N + 2] = 1.0;
    row[N + 3] = y[i] + x[i];
    row[N + 4] = 2.0 * x[i];
    row[N + 5] = 2.0 * y[i];
  }
}

}  // namespace adv
