// Radial basis functions and the augmented expansion built on them.
//
// Two-dimensional kernels take the offset (dx, dy) = (x - xc, y - yc) of the
// evaluation point from the centre, a shape parameter c and a derivative code;
// derivatives are with respect to the evaluation point. Radial profiles take
// a signed radius r, c and a radial derivative code. All are pure functions.
// The thin-plate kernels accept c and never read it; only the multiquadric
// kernels read it. A code outside a kernel's table gives NaN (except
// `phitps4`, whose table gives 0.0 for any other code), so a wrong code shows
// in every result it reaches. Every formula is evaluated term by term in the
// order written beside it: that order is part of the results.
#pragma once

// Derivative codes of the two-dimensional kernels.
constexpr int kValue = 0;      // φ
constexpr int kDx = 1;         // ∂φ/∂x
constexpr int kDxx = 2;        // ∂²φ/∂x²
constexpr int kDy = 3;         // ∂φ/∂y
constexpr int kDyy = 4;        // ∂²φ/∂y²
constexpr int kLaplacian = 5;  // ∂²φ/∂x² + ∂²φ/∂y²

// Radial derivative codes of the radial profiles.
constexpr int kRadialValue = 0;  // φ(r)
constexpr int kRadialD1 = 1;     // dφ/dr
constexpr int kRadialD2 = 2;     // d²φ/dr²

// r⁴·ln r. With s = dx·dx + dy·dy and L = ln s (never ln r):
//  0  0.5·s²·L                         1  (2·dx·s)·L + dx·s
//  2  (4·dx²)·L + (7·dx² + dy²) + (2·s)·L
//  3  (2·dy·s)·L + dy·s                4  (2·s)·L + (dx² + 7·dy²) + (4·dy²)·L
//  5  (4·dx²)·L + (8·dx² + 8·dy²) + (4·s)·L + (4·dy²)·L
// A power such as dx² is formed as dx·dx first. 0.0 when s == 0 (the limit
// at the centre, also when s underflows).
[[nodiscard]] double phitps42(double dx, double dy, double c, int code);

// Radial profile of r⁴·ln r, even in r (ln of ρ = sqrt(r·r)):
//  0  (r·r·r·r)·ln ρ   1  (4·r³)·ln ρ + r³   2  (12·r²)·ln ρ + 7·r²
// 0.0 for a code other than 0, 1, 2, and at the centre: r == 0, or r·r
// underflowing to zero (where ln ρ would be -inf; the limit is 0.0).
[[nodiscard]] double phitps4(double r, double c, int code);

// r⁶·ln r. r = sqrt(s), L = ln s:
//  0  0.5·r⁶·L (r⁶ = r·r·r·r·r·r)      1, 3  (3·L + 1)·(s²·dx), (3·L + 1)·(s²·dy)
//  2  (3·(5·dx² + dy²)·L + (11·dx² + dy²))·s
//  4  (3·(5·dy² + dx²)·L + (11·dy² + dx²))·s      5  code 2 + code 4
// 0.0 when r == 0.
[[nodiscard]] double phitps62(double dx, double dy, double c, int code);

// r⁸·ln r. r = sqrt(s), L = ln s:
//  0  0.5·r⁸·L (eight factors r)       1, 3  (4·L + 1)·(s³·dx), (4·L + 1)·(s³·dy)
//  2  (4·(7·dx² + dy²)·L + (15·dx² + dy²))·s²
//  4  (4·(7·dy² + dx²)·L + (15·dy² + dx²))·s²     5  code 2 + code 4
// 0.0 when r == 0.
[[nodiscard]] double phitps82(double dx, double dy, double c, int code);

// Multiquadric sqrt(r² + c²). q = (dx·dx + dy·dy) + c·c, q^1.5 = pow(q, 1.5):
//  0  sqrt(q)   1  dx / sqrt(q)   2  (-dx²)/q^1.5 + 1/sqrt(q)
//  3  dy / sqrt(q)                4  (-dy²)/q^1.5 + 1/sqrt(q)   5  code 2 + code 4
// No guard at the centre: with c = 0 there, codes 1 … 5 give NaN (0/0).
[[nodiscard]] double phimq2(double dx, double dy, double c, int code);

// Radial multiquadric, q = r·r + c·c:  0  sqrt(q)   1  r / sqrt(q)   2  c²/q^1.5
[[nodiscard]] double phimq(double r, double c, int code);

// The augmented expansion over n nodes (x[j], y[j]):
//   u = Σ_j coef[j]·φ(x - x_j, y - y_j) + coef[n] + coef[n+1]·x + coef[n+2]·y
//       + coef[n+3]·x·y + coef[n+4]·x·x + coef[n+5]·y·y,
// with φ = phitps42 code 0. The coefficient vector has n + 6 entries; the
// collocation and evolution matrices order their columns the same way.
constexpr int kPolynomialTerms = 6;

// out[i] = the expansion at node i, for i = 0 … n-1: kernel terms in
// increasing j from 0.0, then the six polynomial terms in the order above,
// each product left to right. c is ignored (the kernel always gets 0.0).
// Writes only out[0 … n-1]; out must not overlap an input.
void reconstruye(const double* x, const double* y, const double* coef, double c, int n,
                 double* out);

// out[i] = Σ_m M[i][m]·v[m] for rows i = 0 … n-1, over columns 0 … n+5 in
// increasing order from 0.0. Reads rows 0 … n-1 and columns 0 … n+5 only;
// writes only out[0 … n-1]; out must not overlap an input.
void mult_matrix_vec(const double* const* M, const double* v, int n, double* out);

namespace adv {

// A two-dimensional kernel: (dx, dy, c, derivative code) to its value.
using Kernel2 = double (*)(double dx, double dy, double c, int code);

// sum + the six polynomial terms b[0 … 5] at (x, y), added one by one in the
// expansion's order, each product left to right.
inline double plus_polynomial_terms(double sum, const double* b, double x, double y) {
  sum = sum + b[0];
  sum = sum + b[1] * x;
  sum = sum + b[2] * y;
  sum = sum + b[3] * x * y;
  sum = sum + b[4] * x * x;
  sum = sum + b[5] * y * y;
  return sum;
}

// Codes 0, 1 and 3 of phitps42 at once, sharing s and ln s; each result is
// bit for bit the one phitps42 gives for its code.
void phitps42_value_and_gradient(double dx, double dy, double* value, double* ddx, double* ddy);

// reconstruye with another kernel at the nodes: kernel(x[i] - x[j],
// y[i] - y[j], c, 0) in place of phitps42's value, the same order of sums.
// With phitps42 it is reconstruye, bit for bit.
void reconstruye_with_kernel(const double* x, const double* y, const double* coef, Kernel2 kernel,
                             double c, int n, double* out);

// The same sums for rows 0 … rows-1 over columns 0 … columns-1: each row's
// value is bit for bit mult_matrix_vec's. The time steps use it for the
// interior rows only, where the boundary rows would be overwritten or unread.
void mult_matrix_rows(const double* const* M, const double* v, int rows, int columns,
                      double* out);

}  // namespace adv
