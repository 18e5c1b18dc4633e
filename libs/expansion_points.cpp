/*
 * Sums all n kernel terms afresh for each of the m points, then adds the polynomial part.
 */
#include "libs/expansion_points.h"

void adv::expansion_at_points(const double* x, const double* y, const double* coef,
                              Kernel2 kernel, double c, int n, const double* px,
                              const double* py, int m, double* out) {
  // The polynomial coefficients sit right after the n kernel weights.
  const double* b = coef + n;
  for (int p = 0; p < m; ++p) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum = sum + coef[j] * kernel(px[p] - x[j], py[p] - y[j], c, kValue);
    out[p] = plus_polynomial_terms(sum, b, px[p], py[p]);
  }
}
