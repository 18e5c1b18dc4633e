// Figures for the solver's hot routines: each fast routine against its plain
// reference (from tests/) and, where installed, OpenBLAS on the same matrix,
// on the collocation matrix of an n × n mesh (order N + 6 = n² + 6).
// Arguments of every benchmark: n nodes per side, threads.
//
//   build-bench/bench/solver_benchmark --benchmark_filter=Factor
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "advection/assembly.h"
#include "advection/basis.h"
#include "libs/nup_cond.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/reference_assembly.h"
#include "tests/reference_lu.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

#ifdef HAVE_OPENBLAS
#include <cblas.h>
#include <lapack.h>
#endif

using namespace adv;

namespace {

// The collocation matrix and evolution matrix of an n × n mesh, built once
// per size outside the timed loops.
struct Problem {
  // The evolution matrix E has a row per node but as many columns as A, so E times a coefficient
  // vector of length size gives N nodal values.
  explicit Problem(int n) : mesh(make_mesh(0.0, 1.0, 0.0, 1.0, n)), N(mesh.n_total), size(N + 6) {
    A = make_dmatrix_lf(size, size, ALLOC_HERE);
    E = make_dmatrix_lf(N, size, ALLOC_HERE);
    f = make_dvector_lf(size, ALLOC_HERE);
    for (int i = 0; i < size; ++i) fill(A[i], size, 0.0);
    fill(f, size, 0.0);
    fill_collocation_system(mesh, A, f, kTps4Basis);
    fill_evolution_matrix(mesh, 0.001, E, kTps4Basis);
  }
  // Must stay declared before N and size: members are initialised in declaration order, and both
  // are computed from the mesh.
  Mesh mesh;
  int N;
  int size;
  double** A;
  double** E;
  double* f;
};

// Builds a size on first use and keeps it until the process ends, so benchmarks of one size share
// a Problem and must leave A and f unchanged. The index is unchecked: n must lie in 0..215, and
// sizes() goes up to 100.
Problem& problem(int n) {
  static std::vector<Problem*> made(216, nullptr);
  if (made[n] == nullptr) made[n] = new Problem(n);
  return *made[n];
}

// Goes through the row pointers, so neither matrix has to be one contiguous block.
void copy_matrix(double* const* from, double** to, int rows, int cols) {
  for (int i = 0; i < rows; ++i) std::memcpy(to[i], from[i], sizeof(double) * cols);
}

// The factors of the collocation matrix of one size, made once.
struct Factored {
  // Factor overwrites the matrix it is given, so it works on a copy and pb.A stays the original
  // for the other benchmarks.
  explicit Factored(const Problem& pb)
      : lu(make_dmatrix_lf(pb.size, pb.size, ALLOC_HERE)), p(pb.size) {
    copy_matrix(pb.A, lu, pb.size, pb.size);
    double rcond = 0.0;
    (void)Factor(lu, pb.size, &rcond, p.data());
  }
  double** lu;
  std::vector<int> p;
};

// Same cache and range of n as problem(), which it calls for the matrix. Benchmarks fetch the
// factors before their timed loop, so the factorization is not counted in a solve's time.
Factored& factored(int n) {
  static std::vector<Factored*> made(216, nullptr);
  if (made[n] == nullptr) made[n] = new Factored(problem(n));
  return *made[n];
}

template <bool Fast>
void BM_Factor(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  // The pool's thread count outlives the benchmark that set it, so each benchmark using the pool
  // sets its own before timing.
  set_thread_count(static_cast<int>(state.range(1)));
  double** work = make_dmatrix_lf(pb.size, pb.size, ALLOC_HERE);
  std::vector<int> p(pb.size);
  double rcond = 0.0;
  for (auto _ : state) {
    // The previous iteration left factors in work. The matrix is restored with the clock stopped,
    // so only the factorization is measured.
    state.PauseTiming();
    copy_matrix(pb.A, work, pb.size, pb.size);
    state.ResumeTiming();
    const int status = Fast ? Factor(work, pb.size, &rcond, p.data())
                            : reference_Factor(work, pb.size, &rcond, p.data());
    benchmark::DoNotOptimize(status);
  }
  // A double, because the cube overflows int: order 2506 already gives about 1.6e10.
  const double n = pb.size;
  // LU takes about 2/3 n³ operations, 0.0446e9 at order 406. The flag multiplies this by the
  // iterations and divides by the time, so 1 ms per iteration would show as 44.6.
  state.counters["GFLOPS"] = benchmark::Counter(2.0 / 3.0 * n * n * n * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
  free_dmatrix_lf(work, pb.size);
}

template <bool Fast>
void BM_Solve(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  Factored& f = factored(static_cast<int>(state.range(0)));
  set_thread_count(static_cast<int>(state.range(1)));
  std::vector<double> b(pb.size);
  for (auto _ : state) {
    // The solve replaces b by the solution, so each iteration starts from f again. The copy is
    // timed, but it moves n doubles against the n² of the factors: 406 against 164836 at the
    // smallest order.
    copy(pb.f, pb.size, b.data());
    if (Fast) {
      Solve(f.lu, pb.size, f.p.data(), b.data());
    } else {
      // Reads the same lu and p as the fast Solve, made by the fast Factor, so both routines must
      // agree on how factors and pivots are stored.
      reference_Solve(f.lu, pb.size, f.p.data(), b.data());
    }
    benchmark::DoNotOptimize(b.data());
  }
  const double n = pb.size;
  // Forward elimination and back substitution together read the n² stored factors once, 8 bytes
  // each: 0.80 GB at order 10006.
  state.counters["GB/s"] =
      benchmark::Counter(8.0 * n * n * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

// One half of Solve alone, on the factors: the forward elimination, or the
// back substitution (the dependent chain that bounds every step).
template <bool Forward>
void BM_SolveHalf(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  Factored& f = factored(static_cast<int>(state.range(0)));
  set_thread_count(static_cast<int>(state.range(1)));
  std::vector<double> b(pb.size);
  for (auto _ : state) {
    copy(pb.f, pb.size, b.data());
    if (Forward) {
      forward_elimination(f.lu, pb.size, f.p.data(), b.data());
    } else {
      // Starts from f itself, not from the output of the forward elimination, so b does not end as
      // the system's solution; this half is run for its time alone.
      back_substitution(f.lu, pb.size, b.data());
    }
    benchmark::DoNotOptimize(b.data());
  }
}

template <bool Fast>
void BM_MultMatrixVec(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  set_thread_count(static_cast<int>(state.range(1)));
  std::vector<double> v(pb.size, 0.5);
  std::vector<double> out(pb.size);
  for (auto _ : state) {
    if (Fast) {
      mult_matrix_vec(pb.E, v.data(), pb.N, out.data());
    } else {
      reference_mult_matrix_vec(pb.E, v.data(), pb.N, out.data());
    }
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the matrix alone, not the two vectors. The leading 8.0 makes the whole product a
  // double.
  state.counters["GB/s"] = benchmark::Counter(8.0 * pb.N * pb.size * 1e-9,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

template <bool Fast>
void BM_AssembleEvolution(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  set_thread_count(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    if (Fast) {
      // Writes into the shared E with the step 0.001 that Problem used. Another step here would
      // change the matrix that a product benchmark run later reads.
      fill_evolution_matrix(pb.mesh, 0.001, pb.E, kTps4Basis);
    } else {
      reference_fill_evolution_matrix(pb.mesh, 0.001, pb.E, kTps4Basis);
    }
    // Makes the compiler treat the stores into E as observed, since nothing in the loop reads
    // them.
    benchmark::ClobberMemory();
  }
}

#ifdef HAVE_OPENBLAS
// The matrix's rows one after another: the column-major storage of A^T. The
// column-major routines on it factor A^T (the same work as A) and solve with
// trans = 'T'; the row-major wrappers would transpose a copy on every call.
void copy_dense(const Problem& pb, std::vector<double>& dense) {
  const int n = pb.size;
  for (int i = 0; i < n; ++i)
    std::memcpy(&dense[static_cast<size_t>(i) * n], pb.A[i], sizeof(double) * n);
}

void BM_OpenBlasDgetrf(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  // Sets OpenBLAS's own threads, which are separate from the pool that set_thread_count controls.
  openblas_set_num_threads(static_cast<int>(state.range(1)));
  const int n = pb.size;
  std::vector<double> dense(static_cast<size_t>(n) * n);
  std::vector<int> ipiv(n);
  int info = 0;
  for (auto _ : state) {
    // dgetrf also factors in place, so its input is restored off the clock, as in BM_Factor.
    state.PauseTiming();
    copy_dense(pb, dense);
    state.ResumeTiming();
    LAPACK_dgetrf(&n, &n, dense.data(), &n, ipiv.data(), &info);
    benchmark::DoNotOptimize(info);
  }
  // Which of its kernels OpenBLAS chose (OPENBLAS_CORETYPE may set it).
  state.SetLabel(openblas_get_corename());
  // n itself stays an int because LAPACK takes its address; the cube needs a double.
  const double nn = n;
  state.counters["GFLOPS"] = benchmark::Counter(2.0 / 3.0 * nn * nn * nn * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OpenBlasDgetrs(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  openblas_set_num_threads(static_cast<int>(state.range(1)));
  const int n = pb.size;
  std::vector<double> dense(static_cast<size_t>(n) * n);
  std::vector<int> ipiv(n);
  copy_dense(pb, dense);
  int info = 0;
  // Factored once before the loop. dgetrs only reads dense and ipiv, so they serve each iteration.
  LAPACK_dgetrf(&n, &n, dense.data(), &n, ipiv.data(), &info);
  std::vector<double> b(n);
  const int one = 1;
  for (auto _ : state) {
    copy(pb.f, n, b.data());
    // The factors are those of A^T, so "T" solves (A^T)^T x = b, which is A x = b. The result
    // overwrites b.
    LAPACK_dgetrs("T", &n, &one, dense.data(), &n, ipiv.data(), b.data(), &n, &info);
    benchmark::DoNotOptimize(b.data());
  }
}

void BM_OpenBlasDgemv(benchmark::State& state) {
  Problem& pb = problem(static_cast<int>(state.range(0)));
  openblas_set_num_threads(static_cast<int>(state.range(1)));
  const int rows = pb.N;
  const int cols = pb.size;
  std::vector<double> dense(static_cast<size_t>(rows) * cols);
  // CBLAS wants one contiguous block with a fixed row stride, here cols, while E is reached
  // through row pointers.
  for (int i = 0; i < rows; ++i)
    std::memcpy(&dense[static_cast<size_t>(i) * cols], pb.E[i], sizeof(double) * cols);
  std::vector<double> v(cols, 0.5);
  std::vector<double> out(rows);
  for (auto _ : state) {
    // With beta 0.0 the old contents of out do not enter the result.
    cblas_dgemv(CblasRowMajor, CblasNoTrans, rows, cols, 1.0, dense.data(), cols, v.data(), 1, 0.0,
                out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["GB/s"] =
      benchmark::Counter(8.0 * rows * cols * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
#endif

// n nodes per side (orders 406, 906, 1606, 2506, 4906, 10006) × {1, all}
// threads, up to `largest`.
void sizes(benchmark::internal::Benchmark* b, int largest) {
  // Apply calls this during registration, before any benchmark has run set_thread_count, so the
  // count is still the pool's initial one.
  const int all = thread_count();
  for (int n : {20, 30, 40, 50, 70, 100}) {
    if (n > largest) continue;
    b->Args({n, 1});
    // With a single thread available this would register the same run twice.
    if (all > 1) b->Args({n, all});
  }
  // Wall time, because the work is spread over pool threads whose CPU time the main thread's clock
  // would miss.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

// A fixed count replaces the library's own search for one: at order 10006 a single factorization
// is about 668e9 operations.
BENCHMARK(BM_Factor<true>)->Name("Factor/fast")->Apply([](auto* b) {
                                                 sizes(b, 100);
                                               }) -> Iterations(3);
// Stops at n = 50, order 2506, about 10.5e9 operations and some 64 times less than at n = 100.
BENCHMARK(BM_Factor<false>)->Name("Factor/plain")->Apply([](auto* b) {
                                                   sizes(b, 50);
                                                 }) -> Iterations(1);
BENCHMARK(BM_Solve<true>)->Name("Solve/fast")->Apply([](auto* b) { sizes(b, 100); });
BENCHMARK(BM_Solve<false>)->Name("Solve/plain")->Apply([](auto* b) { sizes(b, 70); });
// The flag here is Forward, not Fast: false selects back_substitution, not a plain reference.
BENCHMARK(BM_SolveHalf<false>)->Name("BackSubstitution/chain")->Apply([](auto* b) {
  sizes(b, 100);
});
BENCHMARK(BM_SolveHalf<true>)->Name("ForwardElimination")->Apply([](auto* b) {
  sizes(b, 100);
});
BENCHMARK(BM_MultMatrixVec<true>)->Name("MultMatrixVec/fast")->Apply([](auto* b) { sizes(b, 100); });
BENCHMARK(BM_MultMatrixVec<false>)->Name("MultMatrixVec/plain")->Apply([](auto* b) {
  sizes(b, 70);
});
BENCHMARK(BM_AssembleEvolution<true>)->Name("AssembleEvolution/fast")->Apply([](auto* b) {
  sizes(b, 70);
});
BENCHMARK(BM_AssembleEvolution<false>)->Name("AssembleEvolution/plain")->Apply([](auto* b) {
  sizes(b, 50);
});
#ifdef HAVE_OPENBLAS
BENCHMARK(BM_OpenBlasDgetrf)->Name("Factor/openblas_dgetrf")->Apply([](auto* b) {
                                                              sizes(b, 100);
                                                            }) -> Iterations(3);
BENCHMARK(BM_OpenBlasDgetrs)->Name("Solve/openblas_dgetrs")->Apply([](auto* b) { sizes(b, 70); });
BENCHMARK(BM_OpenBlasDgemv)->Name("MultMatrixVec/openblas_dgemv")->Apply([](auto* b) {
  sizes(b, 70);
});
#endif

// Supplies main, which runs after the registrations above. Matrices are built when a benchmark
// first asks for them, so sizes left out by --benchmark_filter cost nothing.
BENCHMARK_MAIN();
