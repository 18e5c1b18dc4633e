/*
 * Evaluates thin-plate and multiquadric kernels with their derivatives, and the sums over nodes or
 * matrix rows that use them. The kernels hold no state: they form a squared radius, deal with the
 * code and, for the splines, the centre, then pick one closed form. Both expansion routines go
 * through one template that shares the nodes out among threads and closes each sum with the
 * polynomial terms. A node's sum stays on one thread, so the split does not change its bits.
 */
#include "libs/rbf.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "libs/kernels/kernel_shapes.h"
#include "libs/kernels/product_kernels.h"
#include "libs/parallel/parallel.h"

namespace {
// A kernel evaluation (a logarithm, a square root) costs some tens of
// products: a thread is worth waking for this many.
constexpr long kMinKernelWorkPerThread = 1L << 14;
constexpr double kNoFormula = std::numeric_limits<double>::quiet_NaN();

// Relies on the codes being contiguous from kValue to kLaplacian; a code added outside that range
// would be refused.
bool is_derivative_code(int code) { return code >= kValue && code <= kLaplacian; }
}  // namespace

double phitps42(double dx, double dy, double /*c*/, int code) {
  const double s = dx * dx + dy * dy;
  // Tested before the centre, so a wrong code gives NaN even at s == 0.
  if (!is_derivative_code(code)) return kNoFormula;
  if (s == 0.0) return 0.0;
  const double L = std::log(s);
  const double dx2 = dx * dx;
  const double dy2 = dy * dy;
  switch (code) {
    // ln r is L / 2, hence the 0.5 and no square root.
    case kValue: return 0.5 * (s * s) * L;
    case kDx: return 2.0 * dx * s * L + dx * s;
    case kDxx: return 4.0 * dx2 * L + (7.0 * dx2 + dy2) + 2.0 * s * L;
    case kDy: return 2.0 * dy * s * L + dy * s;
    case kDyy: return 2.0 * s * L + (dx2 + 7.0 * dy2) + 4.0 * dy2 * L;
    // Only kLaplacian gets here. At (1, 0), L = 0 and this gives 8, the 7 of kDxx plus the 1 of
    // kDyy; elsewhere its own order of terms may round differently from that sum.
    default: return 4.0 * dx2 * L + (8.0 * dx2 + 8.0 * dy2) + 4.0 * s * L + 4.0 * dy2 * L;
  }
}

void adv::phitps42_value_and_gradient(double dx, double dy, double* value, double* ddx,
                                      double* ddy) {
  const double s = dx * dx + dy * dy;
  // Without this return ln 0 = -inf times zero would give NaN.
  if (s == 0.0) {
    *value = 0.0;
    *ddx = 0.0;
    *ddy = 0.0;
    return;
  }
  // The three expressions repeat those of phitps42 and must change together with them to keep the
  // bits equal.
  const double L = std::log(s);
  *value = 0.5 * (s * s) * L;
  *ddx = 2.0 * dx * s * L + dx * s;
  *ddy = 2.0 * dy * s * L + dy * s;
}

double phitps4(double r, double /*c*/, int code) {
  if (code != kRadialValue && code != kRadialD1 && code != kRadialD2) return 0.0;
  const double r2 = r * r;
  // r == 0, or r so small that r·r underflows: the limit at the centre.
  if (r2 == 0.0) return 0.0;
  // The root of r2 drops the sign of r, which the logarithm could not take. For r = -2, Lam = ln 2
  // and the first derivative is -32 ln 2 - 8, odd in r as it should be.
  const double Lam = std::log(std::sqrt(r2));
  const double r3 = r * r * r;
  switch (code) {
    case kRadialValue: return r * r * r * r * Lam;
    case kRadialD1: return 4.0 * r3 * Lam + r3;
    default: return 12.0 * r2 * Lam + 7.0 * r2;
  }
}

double phitps62(double dx, double dy, double /*c*/, int code) {
  const double s = dx * dx + dy * dy;
  const double r = std::sqrt(s);
  if (!is_derivative_code(code)) return kNoFormula;
  if (r == 0.0) return 0.0;
  const double L = std::log(s);
  const double dx2 = dx * dx;
  const double dy2 = dy * dy;
  const double xx = (3.0 * (5.0 * dx2 + dy2) * L + (11.0 * dx2 + dy2)) * s;
  const double yy = (3.0 * (5.0 * dy2 + dx2) * L + (11.0 * dy2 + dx2)) * s;
  switch (code) {
    // The power is built from the rounded root r; s * s * s could differ in the last bits.
    case kValue: return 0.5 * (r * r * r * r * r * r) * L;
    case kDx: return (3.0 * L + 1.0) * (s * s * dx);
    case kDxx: return xx;
    case kDy: return (3.0 * L + 1.0) * (s * s * dy);
    case kDyy: return yy;
    default: return xx + yy;
  }
}

double phitps82(double dx, double dy, double /*c*/, int code) {
  const double s = dx * dx + dy * dy;
  const double r = std::sqrt(s);
  if (!is_derivative_code(code)) return kNoFormula;
  if (r == 0.0) return 0.0;
  const double L = std::log(s);
  const double dx2 = dx * dx;
  const double dy2 = dy * dy;
  // At (1, 0), L = 0, so xx = 15, yy = 1 and the Laplacian is 16.
  const double xx = (4.0 * (7.0 * dx2 + dy2) * L + (15.0 * dx2 + dy2)) * (s * s);
  const double yy = (4.0 * (7.0 * dy2 + dx2) * L + (15.0 * dy2 + dx2)) * (s * s);
  switch (code) {
    case kValue: return 0.5 * (r * r * r * r * r * r * r * r) * L;
    case kDx: return (4.0 * L + 1.0) * (s * s * s * dx);
    case kDxx: return xx;
    case kDy: return (4.0 * L + 1.0) * (s * s * s * dy);
    case kDyy: return yy;
    default: return xx + yy;
  }
}

double phimq2(double dx, double dy, double c, int code) {
  const double c2 = c * c;
  if (!is_derivative_code(code)) return kNoFormula;
  const double q = (dx * dx + dy * dy) + c2;
  // With dx = 3, dy = 0, c = 4: q = 25, xx = -9/125 + 1/5 = 0.128 and yy = 0.2.
  const double xx = (-(dx * dx)) / std::pow(q, 1.5) + 1.0 / std::sqrt(q);
  const double yy = (-(dy * dy)) / std::pow(q, 1.5) + 1.0 / std::sqrt(q);
  switch (code) {
    case kValue: return std::sqrt(q);
    case kDx: return dx / std::sqrt(q);
    case kDxx: return xx;
    case kDy: return dy / std::sqrt(q);
    case kDyy: return yy;
    default: return xx + yy;
  }
}

double phimq(double r, double c, int code) {
  const double c2 = c * c;
  const double q = r * r + c2;
  switch (code) {
    case kRadialValue: return std::sqrt(q);
    case kRadialD1: return r / std::sqrt(q);
    // For r = 3, c = 4 this is 16/125 = 0.128, matching phimq2's kDxx along the x axis.
    case kRadialD2: return c2 / std::pow(q, 1.5);
    default: return kNoFormula;
  }
}

namespace {

// out[i] = Σ_j coef[j]·value(x[i] - x[j], y[i] - y[j]) + the six polynomial
// terms, in the order reconstruye states.
template <typename Value>
void expansion_at_nodes(const double* x, const double* y, const double* coef, int n, double* out,
                        const Value& value) {
  const double* b = coef + n;
  // Nodes in parallel, each thread given at least kMinKernelWorkPerThread
  // kernel evaluations; each node's sum in the stated order.
  const int min_nodes = std::max(1L, kMinKernelWorkPerThread / std::max(1, n));
  // For n = 1000 a share is at least 16384 / 1000 = 16 nodes; above 16384 nodes the quotient is 0
  // and is raised to 1.
  adv::parallel_for(0, n, static_cast<int>(min_nodes), [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) {
        // The term j == i is not skipped: phitps42 gives 0.0 there, but phimq2 gives |c|.
        sum = sum + coef[j] * value(x[i] - x[j], y[i] - y[j]);
      }
      out[i] = adv::plus_polynomial_terms(sum, b, x[i], y[i]);
    }
  });
}

}  // namespace

void reconstruye(const double* x, const double* y, const double* coef, double /*c*/, int n,
                 double* out) {
  expansion_at_nodes(x, y, coef, n, out,
                     [](double dx, double dy) { return phitps42(dx, dy, 0.0, kValue); });
}

void adv::reconstruye_with_kernel(const double* x, const double* y, const double* coef,
                                  Kernel2 kernel, double c, int n, double* out) {
  // Compares function addresses, so a wrapper around phitps42 takes the general path below.
  if (kernel == phitps42) {
    reconstruye(x, y, coef, c, n, out);
    return;
  }
  expansion_at_nodes(x, y, coef, n, out,
                     [kernel, c](double dx, double dy) { return kernel(dx, dy, c, kValue); });
}

void mult_matrix_vec(const double* const* M, const double* v, int n, double* out) {
  // The matrix is wider than tall: n = 100 reads 100 rows of 106 columns.
  adv::mult_matrix_rows(M, v, n, n + kPolynomialTerms, out);
}

void adv::mult_matrix_rows(const double* const* M, const double* v, int rows, int columns,
                           double* out) {
  // Rows in parallel, each thread given at least kMinWorkPerThread products
  // (a smaller share costs more in waking the pool than it saves); each
  // row's sum in increasing column.
  parallel_for(0, rows, min_share(columns),
               [&](int lo, int hi) { row_sums(M, v, lo, hi, columns, out); });
}
