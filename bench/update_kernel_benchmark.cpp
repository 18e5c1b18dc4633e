// The elimination's register-blocked update (rows_update) alone, in GFLOPS
// (a multiply and a subtract per element and step), in each vector form:
//   in_cache     a few rows over a few groups, everything in the level-1 and
//                level-2 caches: the kernel's own ceiling (12 rows: whole
//                AVX2 register tiles only; 8 rows: one tile and a short one;
//                24 rows: whole AVX-512 tiles);
//   factor_like  what Factor hands it: 128 steps on a batch of 120 rows of a
//                matrix of order 2506, swept over the row width in blocks of
//                256 columns, pivot rows packed beforehand (2306 columns:
//                a last partial group in each sweep, as order 2506 has).
// Arguments: rows, steps, columns, row stride (doubles).
//
//   build-bench/bench/update_kernel_benchmark
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "libs/kernels/elimination_kernels.h"
#include "libs/kernels/simd_form.h"

using namespace adv;

namespace {

constexpr int kBlockColumns = 256;  // the elimination's column block

// The rows, packed pivot rows and multipliers of one benchmark, made once.
struct UpdateCase {
  UpdateCase(int rows_, int steps_, int columns_, int stride)
      : nrows(rows_), steps(steps_), columns(columns_),
        matrix(static_cast<size_t>(nrows) * stride), rows(nrows), t_stride(4 * steps),
        t(static_cast<size_t>((nrows + 3) / 4) * t_stride) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : matrix) v = uniform(rng);
    for (int i = 0; i < nrows; ++i) rows[i] = matrix.data() + static_cast<size_t>(i) * stride;
    // Small multipliers keep the rows bounded over many repetitions.
    for (double& v : t) v = 1e-3 * uniform(rng);
    std::vector<std::vector<double>> pivot_rows(steps, std::vector<double>(columns));
    std::vector<const double*> pivots(steps);
    for (int s = 0; s < steps; ++s) {
      for (double& v : pivot_rows[s]) v = uniform(rng);
      pivots[s] = pivot_rows[s].data();
    }
    const int padded = (columns + kPackWidth - 1) / kPackWidth * kPackWidth;
    packed.resize(static_cast<size_t>(steps) * padded);
    pack_pivot_rows(pivots.data(), steps, 0, columns, packed.data());
  }
  // One sweep as the elimination makes it: block by block of columns.
  void update() {
    for (int cb = 0; cb < columns; cb += kBlockColumns) {
      const int ce = std::min(cb + kBlockColumns, columns);
      rows_update(rows.data(), nrows, packed.data() + static_cast<size_t>(cb) * steps, t.data(),
                  t_stride, steps, cb, ce);
    }
  }
  int nrows;
  int steps;
  int columns;
  std::vector<double> matrix;
  std::vector<double*> rows;
  int t_stride;
  std::vector<double> t;
  std::vector<double> packed;
};

template <SimdForm Form>
void BM_RowsUpdate(benchmark::State& state) {
  if (!force_simd_form(Form)) {
    state.SkipWithError("the processor lacks this form");
    return;
  }
  UpdateCase cs(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  for (auto _ : state) {
    cs.update();
    benchmark::ClobberMemory();
  }
  const double flops = 2.0 * cs.nrows * cs.steps * cs.columns;
  state.counters["GFLOPS"] =
      benchmark::Counter(flops * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  (void)force_simd_form(best_simd_form());
}

void cases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rows", "steps", "cols", "stride"});
  b->Args({8, 128, 96, 96})->Args({12, 128, 96, 96})->Args({24, 128, 96, 96});
  b->Args({120, 128, 2304, 2506})->Args({120, 128, 2306, 2506});
}

}  // namespace

BENCHMARK(BM_RowsUpdate<SimdForm::kAvx512>)->Name("RowsUpdate/avx512")->Apply(cases);
BENCHMARK(BM_RowsUpdate<SimdForm::kAvx2>)->Name("RowsUpdate/avx2")->Apply(cases);
BENCHMARK(BM_RowsUpdate<SimdForm::kPortable>)->Name("RowsUpdate/portable")->Apply(cases);

BENCHMARK_MAIN();
