#include "libs/local/sparse_operator.h"

#include "libs/parallel/parallel.h"

namespace adv {

SparseOperator stencil_pattern(const Stencils& stencils, const int* skip) {
  const int N = stencils.nodes_count;
  const int K = stencils.size;
  SparseOperator op;
  op.rows = N;
  op.row_start.assign(static_cast<std::size_t>(N) + 1, 0);
  for (int i = 0; i < N; ++i)
    op.row_start[i + 1] = op.row_start[i] + (skip != nullptr && skip[i] != 0 ? 0 : K);
  op.columns.resize(static_cast<std::size_t>(op.row_start[N]));
  op.values.assign(op.columns.size(), 0.0);
  for (int i = 0; i < N; ++i) {
    if (op.row_start[i + 1] == op.row_start[i]) continue;
    const int* row = stencils.row(i);
    for (int k = 0; k < K; ++k) op.columns[op.row_start[i] + k] = row[k];
  }
  return op;
}

void fill_advection_values(SparseOperator& op, const Stencils& stencils, const double* dx,
                           const double* dy, const double* hyper, double hyper_coefficient,
                           const double* a, const double* b) {
  const int K = stencils.size;
  for (int i = 0; i < op.rows; ++i) {
    const std::int64_t first = op.row_start[i];
    if (op.row_start[i + 1] == first) continue;
    const std::size_t w = static_cast<std::size_t>(i) * K;
    for (int k = 0; k < K; ++k) {
      double v = -(a[i] * dx[w + k] + b[i] * dy[w + k]);
      if (hyper != nullptr) v = v + hyper_coefficient * hyper[w + k];
      op.values[first + k] = v;
    }
  }
}

namespace {

// Rows per chunk at the least: a short product is not worth waking threads for.
constexpr int kRowsPerThread = 4096;

// Each row from 0, one term at a time, in entry order. (Interleaving the
// sums of four rows was measured slower: the processor already overlaps
// consecutive rows' chains, and one stream of entries prefetches best.)
void product_rows(const SparseOperator& op, const double* values, const double* u, double* out,
                  int lo, int hi) {
  const std::int64_t* start = op.row_start.data();
  const int* col = op.columns.data();
  for (int i = lo; i < hi; ++i) {
    double s = 0.0;
    for (std::int64_t k = start[i]; k < start[i + 1]; ++k) s = s + values[k] * u[col[k]];
    out[i] = s;
  }
}

}  // namespace

void sparse_product(const SparseOperator& op, const double* values, const double* u, double* out) {
  parallel_for(0, op.rows, kRowsPerThread,
               [&](int lo, int hi) { product_rows(op, values, u, out, lo, hi); });
}

std::uint64_t sparse_product_bytes(const SparseOperator& op) {
  const std::uint64_t entries = op.columns.size();
  const std::uint64_t rows = static_cast<std::uint64_t>(op.rows);
  return entries * (sizeof(double) + sizeof(int)) + (rows + 1) * sizeof(std::int64_t) +
         2 * rows * sizeof(double);
}

}  // namespace adv
