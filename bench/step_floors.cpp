// Each mode's time step against the floor that the machine's read bandwidth
// sets in the same minute: the rate at which all threads can read memory
// moves from minute to minute on a shared machine, so a step time alone says
// little. For each n, rounds of exact steps, then (after the fast solve's
// rearrangement) rounds of --fast steps, then (G formed in place of the
// evolution matrix) rounds of --nodal steps; every round is framed by a read
// pass over 512 MiB, and its floor is the bytes one step reads divided by
// the better of the two passes around it.
//
// Usage: step_floors rounds n...      (sigma 0.01, stept 0.0005)
// Prints per n and mode: the bytes one step reads, the median step time, the
// median bandwidth and the floor it implies, the median ratio step/floor, and
// the ratio in the round that read fastest with that round's bandwidth (for
// --fast also its product and its solve alone, indented); and
// the machine's load average before each n.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "advection/assembly.h"
#include "bench/read_pass.h"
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
constexpr long kReadLength = (512L << 20) / sizeof(double);
constexpr int kReadParts = 1 << 13;  // 64 KiB a part
constexpr int kReadPasses = 3;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Round {
  double step_ms;
  double gb_per_s;
};

struct Reader {
  std::vector<double> data = std::vector<double>(static_cast<size_t>(kReadLength), 1.0);
  std::vector<double> sums = std::vector<double>(static_cast<size_t>(thread_count()), 0.0);
};

// Rounds of `steps` calls of step(), each framed by read passes.
template <class Step>
std::vector<Round> time_rounds(Reader& reader, int rounds, int steps, Step&& step) {
  std::vector<Round> out;
  for (int r = 0; r < rounds; ++r) {
    const double before = read_bandwidth(reader.data, kReadParts, kReadPasses, reader.sums);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < steps; ++s) step();
    const double step_ms = seconds_since(start) * 1e3 / steps;
    const double after = read_bandwidth(reader.data, kReadParts, kReadPasses, reader.sums);
    out.push_back({step_ms, std::max(before, after)});
  }
  return out;
}

void report(int n, const char* mode, double bytes, const std::vector<Round>& rounds) {
  std::vector<double> times;
  std::vector<double> rates;
  std::vector<double> ratios;
  const Round* fastest_reading = &rounds[0];
  for (const Round& r : rounds) {
    times.push_back(r.step_ms);
    rates.push_back(r.gb_per_s);
    ratios.push_back(r.step_ms / (bytes / r.gb_per_s / 1e6));
    if (r.gb_per_s > fastest_reading->gb_per_s) fastest_reading = &r;
  }
  const double rate = median(rates);
  std::printf("%4d %-6s %8.0f %9.3f %7.0f %9.3f %7.2f %10.0f %7.2f\n", n, mode, bytes / 1e6,
              median(times), rate, bytes / rate / 1e6, median(ratios), fastest_reading->gb_per_s,
              fastest_reading->step_ms / (bytes / fastest_reading->gb_per_s / 1e6));
  std::fflush(stdout);
}

void print_load() {
  double one = 0.0;
  double five = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf", &one, &five) != 2) one = five = 0.0;
    std::fclose(f);
  }
  std::printf("# load average %.1f (1 min), %.1f (5 min)\n", one, five);
}

int steps_for(int n) { return n <= 50 ? 100 : n <= 70 ? 40 : 10; }

void measure(Reader& reader, int n, int rounds) {
  SIGMA = 0.01;
  const Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  const int N = mesh.n_total;
  const int interior = mesh.n_interior;
  const int size = N + kPolynomialTerms;
  double** a = make_dmatrix_lf(size, size, ALLOC_HERE);
  double** e = make_dmatrix_lf(N, size, ALLOC_HERE);
  int* p = make_ivector_lf(size, ALLOC_HERE);
  std::vector<double> f(size, 0.0);
  for (int i = 0; i < size; ++i) fill(a[i], size, 0.0);
  fill_collocation_system(mesh, a, f.data(), kTps4Basis);
  fill_evolution_matrix(mesh, kStept, e, kTps4Basis);
  double rcond = 0.0;
  if (Factor(a, size, &rcond, p) != 0) std::abort();

  // The exact and the fast step: product, boundary values, solve.
  std::vector<double> coef(f);
  std::vector<double> rhs(size, 0.0);
  double t = 0.0;
  auto step_with = [&](auto solve) {
    return [&, solve]() {
      fill(rhs.data(), size, 0.0);
      mult_matrix_rows(e, coef.data(), interior, size, rhs.data());
      corrige_bc(mesh.x, mesh.y, interior, N, t + kStept, rhs.data());
      copy(rhs.data(), size, coef.data());
      solve(a, size, p, coef.data());
      t += kStept;
    };
  };
  const double step_bytes = 8.0 * (static_cast<double>(interior) * size +
                                   static_cast<double>(size) * size);
  const int steps = steps_for(n);
  Solve(a, size, p, coef.data());
  report(n, "exact", step_bytes, time_rounds(reader, rounds, steps, step_with(Solve)));

  prepare_fast_solve(a, size, p);
  copy(f.data(), size, coef.data());
  FastSolve(a, size, p, coef.data());
  t = 0.0;
  report(n, "fast", step_bytes, time_rounds(reader, rounds, steps, step_with(FastSolve)));
  // Its two parts alone: the product with the evolution matrix, the solve.
  const double product_bytes = 8.0 * interior * size;
  report(n, " prod", product_bytes, time_rounds(reader, rounds, steps, [&]() {
           mult_matrix_rows(e, coef.data(), interior, size, rhs.data());
         }));
  report(n, " solve", step_bytes - product_bytes, time_rounds(reader, rounds, steps, [&]() {
           copy(rhs.data(), size, coef.data());
           FastSolve(a, size, p, coef.data());
         }));

  // G in place of the evolution matrix's interior rows.
  form_nodal_rows(a, size, p, e, interior);
  std::vector<double> u(f.begin(), f.begin() + N);
  std::vector<double> next(interior);
  t = 0.0;
  report(n, "nodal", 8.0 * interior * N, time_rounds(reader, rounds, 4 * steps, [&]() {
           nodal_product(e, interior, N, u.data(), next.data());
           copy(next.data(), interior, u.data());
           corrige_bc(mesh.x, mesh.y, interior, N, t + kStept, u.data());
           t += kStept;
         }));

  free_ivector_lf(p);
  free_dmatrix_lf(e, N);
  free_dmatrix_lf(a, size);
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: step_floors rounds n...\n");
    return 1;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  Reader reader;
  std::printf("threads %d, stept %g, %d rounds, floor = MB read / GB/s of the passes around "
              "each round\n",
              thread_count(), kStept, rounds);
  std::printf("%4s %-6s %8s %9s %7s %9s %7s %10s %7s\n", "n", "mode", "MB/step", "step ms",
              "GB/s", "floor ms", "ratio", "best GB/s", "ratio");
  for (int k = 2; k < argc; ++k) {
    print_load();
    measure(reader, std::atoi(argv[k]), rounds);
  }
  print_load();
  return 0;
}
