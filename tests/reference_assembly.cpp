/*
 * Builds dense kernel matrices entry by entry for an advection problem, with six polynomial terms
 * appended to the kernel columns. Solving the collocation system turns nodal values into
 * coefficients. Multiplied by those coefficients, a derivative row gives u_x + u_y at its node and
 * an evolution row gives u - stept * (u_x + u_y), one explicit step. The overloads taking a and b
 * weight the two derivatives per node.
 */
#include "tests/reference_assembly.h"

#include "ad_exp_tps/pulse.h"
#include "libs/rbf.h"

using namespace adv;

void reference_fill_collocation_system(const Mesh& mesh, double** A, double* f,
                                       const Basis& basis) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const Kernel2 phi = basis.kernel;
  const double c = basis.shape;
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) A[i][j] = phi(x[i] - x[j], y[i] - y[j], c, kValue);
    f[i] = u_t0(x[i], y[i]);
    // This order, 1, x, y, xy, x², y², fixes the meaning of coefficients N to N + 5, so the other
    // fillers must keep it.
    const double p[kPolynomialTerms] = {1.0, x[i], y[i], x[i] * y[i], x[i] * x[i], y[i] * y[i]};
    // The polynomial block goes in with its transpose. The 6 × 6 corner and f[N] onward are not
    // written here and keep what the caller stored.
    for (int k = 0; k < kPolynomialTerms; ++k) {
      A[i][N + k] = p[k];
      A[N + k][i] = p[k];
    }
  }
}

void reference_fill_evolution_matrix(const Mesh& mesh, double stept, double** E,
                                     const Basis& basis) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const Kernel2 phi = basis.kernel;
  const double c = basis.shape;
  for (int i = 0; i < N; ++i) {
    double* row = E[i];
    for (int j = 0; j < N; ++j) {
      const double dx = x[i] - x[j];
      const double dy = y[i] - y[j];
      const double phi0 = phi(dx, dy, c, kValue);
      const double phi1 = phi(dx, dy, c, kDx);
      const double phi3 = phi(dx, dy, c, kDy);
      row[j] = phi0 - stept * (phi1 + phi3);
    }
    row[N] = 1.0;
    row[N + 1] = x[i] - stept;
    row[N + 2] = y[i] - stept;
    // xy has derivatives y and x: at x = 2, y = 3, stept = 0.1 this is 6 - 0.3 - 0.2 = 5.5.
    // Regrouping the subtractions could change the last bits.
    row[N + 3] = x[i] * y[i] - stept * y[i] - stept * x[i];
    row[N + 4] = x[i] * x[i] - 2.0 * stept * x[i];
    row[N + 5] = y[i] * y[i] - 2.0 * stept * y[i];
  }
}

void reference_fill_derivative_matrix(const Mesh& mesh, double** D, const Basis& basis) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const Kernel2 phi = basis.kernel;
  const double c = basis.shape;
  for (int i = 0; i < N; ++i) {
    double* row = D[i];
    for (int j = 0; j < N; ++j) {
      const double dx = x[i] - x[j];
      const double dy = y[i] - y[j];
      row[j] = phi(dx, dy, c, kDx) + phi(dx, dy, c, kDy);
    }
    // The constant term has no slope, hence 0 here.
    row[N] = 0.0;
    row[N + 1] = 1.0;
    row[N + 2] = 1.0;
    row[N + 3] = y[i] + x[i];
    row[N + 4] = 2.0 * x[i];
    row[N + 5] = 2.0 * y[i];
  }
}

void reference_fill_evolution_matrix(const Mesh& mesh, double stept, double** E, const Basis& basis,
                                     const double* a, const double* b) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const Kernel2 phi = basis.kernel;
  const double c = basis.shape;
  for (int i = 0; i < N; ++i) {
    double* row = E[i];
    for (int j = 0; j < N; ++j) {
      const double dx = x[i] - x[j];
      const double dy = y[i] - y[j];
      const double phi0 = phi(dx, dy, c, kValue);
      const double phi1 = phi(dx, dy, c, kDx);
      const double phi3 = phi(dx, dy, c, kDy);
      // The velocity belongs to the row's node i, where the equation is evaluated, not to the
      // centre j.
      row[j] = phi0 - stept * (a[i] * phi1 + b[i] * phi3);
    }
    row[N] = 1.0;
    row[N + 1] = x[i] - stept * a[i];
    row[N + 2] = y[i] - stept * b[i];
    // Velocity multiplies the coordinate before stept does, so a = b = 1 reproduces the
    // unit-velocity overload exactly.
    row[N + 3] = x[i] * y[i] - stept * (a[i] * y[i]) - stept * (b[i] * x[i]);
    row[N + 4] = x[i] * x[i] - 2.0 * stept * (a[i] * x[i]);
    row[N + 5] = y[i] * y[i] - 2.0 * stept * (b[i] * y[i]);
  }
}

void reference_fill_derivative_matrix(const Mesh& mesh, double** D, const Basis& basis,
                                      const double* a, const double* b) {
  const int N = mesh.n_total;
  const double* x = mesh.x;
  const double* y = mesh.y;
  const Kernel2 phi = basis.kernel;
  const double c = basis.shape;
  for (int i = 0; i < N; ++i) {
    double* row = D[i];
    for (int j = 0; j < N; ++j) {
      const double dx = x[i] - x[j];
      const double dy = y[i] - y[j];
      row[j] = a[i] * phi(dx, dy, c, kDx) + b[i] * phi(dx, dy, c, kDy);
    }
    row[N] = 0.0;
    row[N + 1] = a[i];
    row[N + 2] = b[i];
    // With a = 2, b = -1, x = 1, y = 3 this is 6 - 1 = 5.
    row[N + 3] = a[i] * y[i] + b[i] * x[i];
    row[N + 4] = 2.0 * (a[i] * x[i]);
    row[N + 5] = 2.0 * (b[i] * y[i]);
  }
}
