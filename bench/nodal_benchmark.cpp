// The --nodal step against the --fast step, side by side in one process: for
// each n, Factor and the forming of G timed once, then rounds of fast steps
// and nodal steps in turn (the median of the rounds), with the bytes each
// step reads and the floor that the read bandwidth sets.
//
// Usage: nodal_benchmark steps_per_round n...      (sigma 0.01, stept 0.0005)
// Prints per n: Factor s, forming G s and its ratio to Factor, per-step ms of
// --fast and --nodal and their ratio, and the largest difference between the
// two steps' nodal values after all rounds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "advection/assembly.h"
#include "ad_exp_tps/pulse.h"
#include "libs/fast_solve/fast_solve.h"
#include "libs/nodal/nodal_operator.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

using namespace adv;

namespace {

constexpr double kStept = 0.0005;
constexpr int kRounds = 5;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void measure(int n, int steps) {
  SIGMA = 0.01;
  const Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  const int N = mesh.n_total;
  const int interior = mesh.n_interior;
  const int size = N + kPolynomialTerms;
  double** a = make_dmatrix_lf(size, size, ALLOC_HERE);
  double** e = make_dmatrix_lf(N, size, ALLOC_HERE);
  double** g = make_dmatrix_lf(interior, size, ALLOC_HERE);
  int* p = make_ivector_lf(size, ALLOC_HERE);
  std::vector<double> f(size, 0.0);
  for (int i = 0; i < size; ++i) fill(a[i], size, 0.0);
  fill_collocation_system(mesh, a, f.data(), kTps4Basis);
  fill_evolution_matrix(mesh, kStept, e, kTps4Basis);
  for (int i = 0; i < interior; ++i) copy(e[i], size, g[i]);

  double rcond = 0.0;
  auto start = std::chrono::steady_clock::now();
  if (Factor(a, size, &rcond, p) != 0) std::abort();
  const double factor_s = seconds_since(start);
  // The fast solve's rearrangement is the final multiplier order G needs.
  prepare_fast_solve(a, size, p);
  start = std::chrono::steady_clock::now();
  form_nodal_rows(a, size, p, g, interior);
  const double form_s = seconds_since(start);

  // Both runs from the pulse at t = 0, stepped in turn, round by round.
  std::vector<double> coef(f);
  FastSolve(a, size, p, coef.data());
  std::vector<double> rhs(size, 0.0);
  std::vector<double> u(f.begin(), f.begin() + N);
  std::vector<double> next(interior);
  std::vector<double> fast_ms;
  std::vector<double> nodal_ms;
  double t_fast = 0.0;
  double t_nodal = 0.0;
  for (int round = 0; round < kRounds; ++round) {
    start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s, t_fast += kStept) {
      fill(rhs.data(), size, 0.0);
      mult_matrix_rows(e, coef.data(), interior, size, rhs.data());
      corrige_bc(mesh.x, mesh.y, interior, N, t_fast + kStept, rhs.data());
      copy(rhs.data(), size, coef.data());
      FastSolve(a, size, p, coef.data());
    }
    fast_ms.push_back(seconds_since(start) * 1e3 / steps);
    start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s, t_nodal += kStept) {
      nodal_product(g, interior, N, u.data(), next.data());
      copy(next.data(), interior, u.data());
      corrige_bc(mesh.x, mesh.y, interior, N, t_nodal + kStept, u.data());
    }
    nodal_ms.push_back(seconds_since(start) * 1e3 / steps);
  }
  // The fast run's nodal values are the right-hand side it last fitted.
  double difference = 0.0;
  for (int i = 0; i < N; ++i) difference = std::fmax(difference, std::fabs(rhs[i] - u[i]));
  const double fast_step = median(fast_ms);
  const double nodal_step = median(nodal_ms);
  std::printf("%4d %6d %9.3f %9.3f %6.2f %10.3f %10.3f %6.2f %9.0f %12.1e\n", n, kRounds * steps,
              factor_s, form_s, form_s / factor_s, fast_step, nodal_step, nodal_step / fast_step,
              8.0 * interior * N / 1e6, difference);
  std::fflush(stdout);

  free_ivector_lf(p);
  free_dmatrix_lf(g, interior);
  free_dmatrix_lf(e, N);
  free_dmatrix_lf(a, size);
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nodal_benchmark steps_per_round n...\n");
    return 1;
  }
  const int steps = std::atoi(argv[1]);
  std::printf("threads %d, stept %g, median of %d rounds\n", thread_count(), kStept, kRounds);
  std::printf("%4s %6s %9s %9s %6s %10s %10s %6s %9s %12s\n", "n", "steps", "Factor s", "form G s",
              "ratio", "fast ms", "nodal ms", "ratio", "G MB", "max|diff|");
  for (int k = 2; k < argc; ++k) measure(std::atoi(argv[k]), steps);
  return 0;
}
