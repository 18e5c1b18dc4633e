#include "tests/reference_lu.h"

#include <cstdlib>

#include "libs/nup_cond.h"
#include "libs/rbf.h"

namespace {

// Largest absolute row sum, rows in order, each summed in increasing column.
// A NaN row sum is passed over by max_d(s, anorm).
double infinity_norm(const double* const* a, int n) {
  double anorm = 0.0;
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s = s + abs_d(a[i][j]);
    anorm = max_d(s, anorm);
  }
  return anorm;
}

// Gaussian elimination with partial pivoting, steps 0 … n-2. Returns k+1 at a
// zero pivot in column k, else 0. Fills p[0 … n-2] and the sign in p[n-1].
int eliminate(double** a, int n, int* p) {
  static const double zero = 0.0;
  for (int k = 0; k < n - 1; ++k) {
    // Find pivot and test for singularity: strict >, so ties keep the earlier
    // row and a NaN never displaces the candidate.
    int m = k;
    for (int i = k + 1; i < n; ++i) {
      if (abs_d(a[i][k]) > abs_d(a[m][k])) m = i;
    }
    if (a[m][k] == zero) return k + 1;
    p[k] = m;

    // Interchange columns k … n-1 only; earlier multipliers stay in place.
    if (m != k) {
      p[n - 1] = -p[n - 1];
      for (int j = k; j < n; ++j) {
        const double t = a[m][j];
        a[m][j] = a[k][j];
        a[k][j] = t;
      }
    }

    // Store the negated multiplier; a row with an exactly zero one is skipped.
    const double* pivot_row = a[k];
    for (int i = k + 1; i < n; ++i) {
      double* row = a[i];
      const double t = row[k] / pivot_row[k];
      row[k] = -t;
      if (t != zero) {
        for (int j = k + 1; j < n; ++j) row[j] = row[j] - pivot_row[j] * t;
      }
    }
  }
  return 0;
}

// One step of inverse iteration on the factors: w ends as z with A z = y,
// where A^T y = -e. Returns ynorm, and znorm through its argument.
double estimate_norms(double** a, int n, const int* p, double* w, double* znorm) {
  // U^T w = -e, choosing each e_k = ±1 against the sign of the partial sum.
  w[0] = -1.0 / a[0][0];
  for (int k = 1; k < n; ++k) {
    double t = 0.0;
    for (int i = 0; i < k; ++i) t = t + a[i][k] * w[i];
    const double ek = t < 0.0 ? -1.0 : 1.0;
    w[k] = -(ek + t) / a[k][k];
  }
  // Multipliers and interchanges applied in reverse: w becomes y.
  for (int k = n - 2; k >= 0; --k) {
    double t = 0.0;
    for (int i = k + 1; i < n; ++i) t = t + a[i][k] * w[i];
    w[k] = w[k] + t;
    const int m = p[k];
    const double s = w[k];
    w[k] = w[m];
    w[m] = s;
  }
  double ynorm = 0.0;
  for (int i = 0; i < n; ++i) ynorm = max_d(ynorm, abs_d(w[i]));
  reference_Solve(a, n, p, w);
  double z = 0.0;
  for (int i = 0; i < n; ++i) z = max_d(z, abs_d(w[i]));
  *znorm = z;
  return ynorm;
}

}  // namespace

int reference_Factor(double** a, int n, double* rcond, int* p) {
  static const double zero = 0.0;
  static const double one = 1.0;
  if (n < 1) return kFactorBadOrder;
  *rcond = zero;
  p[n - 1] = 1;

  if (n == 1) {
    if (a[0][0] == zero) return 1;
    *rcond = one;
    return kFactorOk;
  }

  const double anorm = infinity_norm(a, n);
  const int status = eliminate(a, n, p);
  if (status != 0) return status;
  if (a[n - 1][n - 1] == zero) return n;

  // The work vector comes straight from the heap, not the checked allocators:
  // running out costs only the estimate.
  auto* w = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(n)));
  if (w == nullptr) return kFactorNoWorkMemory;
  double znorm = 0.0;
  const double ynorm = estimate_norms(a, n, p, w, &znorm);
  *rcond = (anorm * znorm) / ynorm;
  std::free(w);
  return kFactorOk;
}

void reference_Solve(double* const* a, int n, const int* p, double* b) {
  if (n == 1) {
    b[0] = b[0] / a[0][0];
    return;
  }
  // Forward elimination with the interchanges; the stored multipliers are
  // negated, so this adds.
  for (int k = 0; k < n - 1; ++k) {
    const int m = p[k];
    const double t = b[m];
    b[m] = b[k];
    b[k] = t;
    for (int i = k + 1; i < n; ++i) b[i] = b[i] + a[i][k] * t;
  }
  // Back substitution, one dot product per row in increasing column.
  for (int i = n - 1; i >= 0; --i) {
    const double* row = a[i];
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s = s - row[j] * b[j];
    b[i] = s / row[i];
  }
}

void reference_mult_matrix_vec(const double* const* M, const double* v, int n, double* out) {
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum = sum + M[i][j] * v[j];
    for (int k = 0; k < kPolynomialTerms; ++k) sum = sum + M[i][n + k] * v[n + k];
    out[i] = sum;
  }
}

void reference_reconstruye(const double* x, const double* y, const double* coef, int n,
                           double* out) {
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    for (int j = 0; j < n; ++j)
      sum = sum + coef[j] * phitps42(x[i] - x[j], y[i] - y[j], 0.0, kValue);
    sum = sum + coef[n];
    sum = sum + coef[n + 1] * x[i];
    sum = sum + coef[n + 2] * y[i];
    sum = sum + coef[n + 3] * x[i] * y[i];
    sum = sum + coef[n + 4] * x[i] * x[i];
    sum = sum + coef[n + 5] * y[i] * y[i];
    out[i] = sum;
  }
}
