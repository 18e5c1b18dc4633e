// The solver's entry points. The stages they call (libs/nup_cond/nup_cond_internal.h)
// are blocked, vectorised and parallel forms of the plain algorithms: the
// blocking only changes which element is worked on when, so the results are
// bit for bit those of the plain algorithm, for any thread count.
#include "libs/nup_cond.h"

#include <cstdlib>

#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "libs/parallel/progress_wait.h"
#include "varios1/allocation.h"

int Factor(double** a, int n, double* rcond, int* p) {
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

  const adv::ThreadLimit limit(n / adv::kOrderPerFactorThread);
  const adv::IdleSpin spin(adv::kFactorIdleSpin);
  // The estimate's work vector comes straight from the heap, not the checked
  // allocators: running out costs only the estimate. It is taken first so
  // that no later request can make it fail.
  auto* w = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  adv::FactorWorkspace ws = adv::make_factor_workspace(n);
  const double anorm = adv::infinity_norm(a, n, ws.row_sums);
  // The estimate's first sweep starts beside the elimination's later phases.
  adv::UpperSweep sweep{w, 0};
  if (w != nullptr) {
    for (int i = 0; i < n; ++i) w[i] = zero;
  }
  int status = adv::eliminate(a, n, p, ws, w != nullptr ? &sweep : nullptr);
  adv::free_factor_workspace(ws, n);
  if (status == 0 && a[n - 1][n - 1] == zero) status = n;
  if (status != 0 || w == nullptr) {
    std::free(w);
    return status != 0 ? status : kFactorNoWorkMemory;
  }

  adv::solve_transposed_upper(a, n, w, sweep.rows_done);
  adv::apply_multipliers_in_reverse(a, n, p, w);
  double ynorm = 0.0;
  for (int i = 0; i < n; ++i) ynorm = max_d(ynorm, abs_d(w[i]));
  Solve(a, n, p, w);
  double znorm = 0.0;
  for (int i = 0; i < n; ++i) znorm = max_d(znorm, abs_d(w[i]));
  *rcond = (anorm * znorm) / ynorm;
  std::free(w);
  return kFactorOk;
}

void Solve(const double* const* a, int n, const int* p, double* b) {
  if (n == 1) {
    b[0] = b[0] / a[0][0];
    return;
  }
  adv::forward_elimination(a, n, p, b);
  adv::back_substitution(a, n, b);
}

int Cond(const double* const* a, int n, double* rcond) {
  if (n < 1) return kFactorBadOrder;
  int* p = new int[n];
  auto** copy = new double*[n];
  for (int i = 0; i < n; ++i) copy[i] = new double[n];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) copy[i][j] = a[i][j];
  }
  const int status = Factor(copy, n, rcond, p);
  delete[] p;
  for (int i = 0; i < n; ++i) delete[] copy[i];
  delete[] copy;
  return status;
}

int SolveLU(const double* const* a, int n, double* x, const double* b, double* rcond) {
  int* p = make_ivector_lf(n, ALLOC_HERE);
  double** copy = make_dmatrix_lf(n, n, ALLOC_HERE);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) copy[i][j] = a[i][j];
  }
  const int status = Factor(copy, n, rcond, p);
  if (status == kFactorOk) {
    for (int i = 0; i < n; ++i) x[i] = b[i];
    Solve(copy, n, p, x);
  }
  free_ivector_lf(p);
  free_dmatrix_lf(copy, n);
  return status;
}
