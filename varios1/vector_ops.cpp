/*
 * Independent single-pass loops over the caller's arrays, with no state kept between calls; sums
 * accumulate from the lowest index, which fixes their rounding.
 */
#include "varios1/vector_ops.h"

#include <cmath>
#include <limits>

namespace {
// Compares unequal even to itself, so callers must detect it with std::isnan, not ==.
constexpr double kNoElement = std::numeric_limits<double>::quiet_NaN();
}

double dot(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s = s + a[k] * b[k];
  return s;
}

void copy(const double* source, int n, double* target) {
  for (int k = 0; k < n; ++k) target[k] = source[k];
}

void fill(double* a, int n, double value) {
  for (int k = 0; k < n; ++k) a[k] = value;
}

void add_vector(const double* a, const double* b, int n, double* sum) {
  for (int k = 0; k < n; ++k) sum[k] = a[k] + b[k];
}

double maximo(const double* a, int n) {
  if (n < 1) return kNoElement;
  // Seeding from an element rather than 0.0 keeps the result right when all are negative.
  double m = a[0];
  for (int k = 1; k < n; ++k) {
    if (a[k] > m) m = a[k];
  }
  return m;
}

double minimo(const double* a, int n) {
  if (n < 1) return kNoElement;
  double m = a[0];
  for (int k = 1; k < n; ++k) {
    if (a[k] < m) m = a[k];
  }
  return m;
}

double promedio(const double* a, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) s = s + a[k];
  // n converts to double, so an empty vector computes 0.0 / 0.0, not an integer division by zero.
  return s / n;
}

double calc_erms(const double* a, const double* b, int n) {
  double s = 0.0;
  for (int k = 0; k < n; ++k) {
    const double d = a[k] - b[k];
    s = s + d * d;
  }
  // Differences 3 and -4 give sqrt(25 / 2), about 3.54, where calc_einf gives 4.
  return std::sqrt(s / n);
}

double calc_einf(const double* a, const double* b, int n) {
  if (n < 1) return kNoElement;
  double e = std::fabs(a[0] - b[0]);
  for (int k = 1; k < n; ++k) {
    const double d = std::fabs(a[k] - b[k]);
    if (d > e) e = d;
  }
  return e;
}
