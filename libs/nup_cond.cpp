// The solver's entry points. The stages they call (libs/nup_cond/nup_cond_internal.h)
// are blocked, vectorised and parallel forms of the plain algorithms: the
// blocking only changes which element is worked on when, so the results are
// bit for bit those of the plain algorithm, for any thread count.
#include "libs/nup_cond.h"

#include <algorithm>
#include <cstdlib>

#include "libs/kernels/elimination_kernels.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"

namespace adv {

// Factor uses a thread per this many rows at most (order 906 five threads,
// 2506 all fourteen): below that its phases are too short for more threads
// to shorten the run, and each costs CPU time in cache misses and spinning.
constexpr int kOrderPerFactorThread = 175;

namespace {

// The sizes of the elimination's buffers, in elements, shared by
// make_factor_workspace and factor_workspace_bytes.
int packed_doubles(int n) { return kPanelSteps * ((n + kPackWidth - 1) / kPackWidth * kPackWidth); }
constexpr int kStoredDoubles = 3 * kExchangeBlock;
constexpr int kAheadDoubles = 3 * kExchangeBlock + kPanelSteps * kPanelSteps;

}  // namespace

FactorWorkspace make_factor_workspace(int n) {
  FactorWorkspace ws{};
  ws.row_sums = make_dvector_lf(n, ALLOC_HERE);
  ws.panel = make_dmatrix_lf(n, kPanelSteps, ALLOC_HERE);
  ws.packed = make_dvector_lf(packed_doubles(n), ALLOC_HERE);
  ws.stored = make_dvector_lf(kStoredDoubles, ALLOC_HERE);
  ws.step_multiplier = ws.stored + kExchangeBlock;
  ws.multiplier = ws.step_multiplier + kExchangeBlock;
  ws.chunk_best = make_ivector_lf(thread_count(), ALLOC_HERE);
  ws.ahead = make_dvector_lf(kAheadDoubles, ALLOC_HERE);
  return ws;
}

FactorWorkspace look_ahead_factor_workspace(const FactorWorkspace& ws) {
  FactorWorkspace ahead = ws;
  ahead.stored = ws.ahead;
  ahead.step_multiplier = ahead.stored + kExchangeBlock;
  ahead.multiplier = ahead.step_multiplier + kExchangeBlock;
  ahead.packed = ahead.multiplier + kExchangeBlock;
  ahead.one_thread = true;
  return ahead;
}

void free_factor_workspace(FactorWorkspace& ws, int n) {
  free_dvector_lf(ws.row_sums);
  free_dmatrix_lf(ws.panel, n);
  free_dvector_lf(ws.packed);
  free_dvector_lf(ws.stored);
  free_ivector_lf(ws.chunk_best);
  free_dvector_lf(ws.ahead);
  ws = FactorWorkspace{};
}

}  // namespace adv

std::uint64_t factor_workspace_bytes(int n, int threads) {
  if (n < 2) return 0;
  const auto rows = static_cast<std::uint64_t>(n);
  // As Factor's ThreadLimit bounds thread_count() for make_factor_workspace.
  const auto factor_threads =
      static_cast<std::uint64_t>(std::min(threads, std::max(1, n / adv::kOrderPerFactorThread)));
  const std::uint64_t doubles = rows                       // the estimate's vector
                                + rows                     // the row sums
                                + rows * adv::kPanelSteps  // the panel copy's rows
                                + static_cast<std::uint64_t>(adv::packed_doubles(n)) +
                                adv::kStoredDoubles + adv::kAheadDoubles;
  return doubles * sizeof(double) + rows * sizeof(double*) + factor_threads * sizeof(int);
}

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
  // The estimate's work vector comes straight from the heap, not the checked
  // allocators: running out costs only the estimate. It is taken first so
  // that no later request can make it fail.
  auto* w = static_cast<double*>(std::malloc(sizeof(double) * static_cast<size_t>(n)));
  adv::FactorWorkspace ws = adv::make_factor_workspace(n);
  const double anorm = adv::infinity_norm(a, n, ws.row_sums);
  int status = adv::eliminate(a, n, p, ws);
  adv::free_factor_workspace(ws, n);
  if (status == 0 && a[n - 1][n - 1] == zero) status = n;
  if (status != 0 || w == nullptr) {
    std::free(w);
    return status != 0 ? status : kFactorNoWorkMemory;
  }

  adv::solve_transposed_upper(a, n, w);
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
