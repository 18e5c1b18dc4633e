// Factor and its stages against OpenBLAS's dgetrf, taken in turn in one
// process, so that each round's figures come from the same minute: Factor's
// norm, elimination and the estimate's three sweeps (U^T solve, the
// multipliers in reverse, the solve) one after the other on a fresh copy,
// then Factor whole, then dgetrf on the same matrix in column order. OpenBLAS's
// threads are given time to go to sleep before our pool runs again.
//
// Usage: factor_parts rounds n...   (the thread count is the pool's; run with
// OPENBLAS_CORETYPE=SkylakeX for OpenBLAS's AVX-512 kernels)
// Prints per order the medians over the rounds, in ms, and dgetrf/Factor.
#include <lapack.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "advection/assembly.h"
#include "ad_exp_tps/pulse.h"
#include "libs/nup_cond.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "libs/parallel/progress_wait.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

extern "C" void openblas_set_num_threads(int);
extern "C" char* openblas_get_corename();

using namespace adv;

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// On the pool, as a run's assembly comes before its Factor: the workers are
// awake when Factor starts.
void copy_rows(double* const* from, double** to, int n) {
  parallel_for(0, n, 1, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) std::memcpy(to[i], from[i], sizeof(double) * n);
  });
}

enum Part { kWhole, kNorm, kEliminate, kUpperT, kReverse, kSolve, kDgetrf, kParts };
const char* const kNames[kParts] = {"Factor", "norm", "elim", "U^T w", "reverse", "solve",
                                    "dgetrf"};

void measure(int n_mesh, int rounds) {
  SIGMA = 0.01;
  const Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n_mesh);
  const int n = mesh.n_total + kPolynomialTerms;
  double** a = make_dmatrix_lf(n, n, ALLOC_HERE);
  double** work = make_dmatrix_lf(n, n, ALLOC_HERE);
  std::vector<double> f(n, 0.0);
  for (int i = 0; i < n; ++i) fill(a[i], n, 0.0);
  fill_collocation_system(mesh, a, f.data(), kTps4Basis);
  std::vector<int> p(n);
  std::vector<double> w(n);
  std::vector<double> dense(static_cast<size_t>(n) * n);
  std::vector<int> ipiv(n);
  std::vector<double> times[kParts];
  openblas_set_num_threads(thread_count());
  for (int r = 0; r < rounds; ++r) {
    double rcond = 0.0;
    // A Factor not timed first: after the pause below the machine takes tens
    // of milliseconds to come back to speed, longer than the stages take.
    copy_rows(a, work, n);
    if (Factor(work, n, &rcond, p.data()) != 0) std::abort();
    copy_rows(a, work, n);
    std::chrono::steady_clock::time_point start;
    {
      // As Factor runs them: its thread limit, its workers awake between phases.
      const ThreadLimit limit(n / kOrderPerFactorThread);
      const IdleSpin spin(kFactorIdleSpin);
      FactorWorkspace ws = make_factor_workspace(n);
      start = std::chrono::steady_clock::now();
      (void)infinity_norm(work, n, ws.row_sums);
      times[kNorm].push_back(ms_since(start));
      start = std::chrono::steady_clock::now();
      if (eliminate(work, n, p.data(), ws, nullptr) != 0) std::abort();
      times[kEliminate].push_back(ms_since(start));
      free_factor_workspace(ws, n);
      start = std::chrono::steady_clock::now();
      solve_transposed_upper(work, n, w.data());
      times[kUpperT].push_back(ms_since(start));
      start = std::chrono::steady_clock::now();
      apply_multipliers_in_reverse(work, n, p.data(), w.data());
      times[kReverse].push_back(ms_since(start));
      start = std::chrono::steady_clock::now();
      Solve(work, n, p.data(), w.data());
      times[kSolve].push_back(ms_since(start));
    }
    // Factor whole after its stages, not just back from the pause below.
    copy_rows(a, work, n);
    start = std::chrono::steady_clock::now();
    if (Factor(work, n, &rcond, p.data()) != 0) std::abort();
    times[kWhole].push_back(ms_since(start));

    for (int i = 0; i < n; ++i)
      std::memcpy(&dense[static_cast<size_t>(i) * n], a[i], sizeof(double) * n);
    int info = 0;
    start = std::chrono::steady_clock::now();
    LAPACK_dgetrf(&n, &n, dense.data(), &n, ipiv.data(), &info);
    times[kDgetrf].push_back(ms_since(start));
    // OpenBLAS's threads spin a while after a call; let them sleep first.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::printf("%6d", n);
  for (int part = 0; part < kParts; ++part) std::printf(" %8.1f", median(times[part]));
  std::printf(" %8.2f\n", median(times[kDgetrf]) / median(times[kWhole]));
  std::fflush(stdout);
  free_dmatrix_lf(work, n);
  free_dmatrix_lf(a, n);
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: factor_parts rounds n...\n");
    return 1;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::printf("threads %d, OpenBLAS core %s, medians of %d rounds, ms\n", thread_count(),
              openblas_get_corename(), rounds);
  std::printf("%6s", "order");
  for (const char* name : kNames) std::printf(" %8s", name);
  std::printf(" %8s\n", "dgetrf/F");
  for (int k = 2; k < argc; ++k) measure(std::atoi(argv[k]), rounds);
  return 0;
}
