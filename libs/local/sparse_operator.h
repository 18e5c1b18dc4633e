// The sparse operator of the local method in compressed sparse rows (CSR),
// and its product.
//
// Row i holds the entries of its stencil in stencil order; rows that the
// method does not advance (boundary nodes, whose values are given) are
// empty. The product sums each row from 0 in that order, one term at a
// time: the same bits for every thread count and every split of the rows.
#pragma once

#include <cstdint>
#include <vector>

#include "libs/local/stencils.h"

namespace adv {

struct SparseOperator {
  int rows = 0;
  std::vector<std::int64_t> row_start;  // rows + 1 offsets into columns and values
  std::vector<int> columns;
  std::vector<double> values;
};

// The pattern of the stencils' rows for the nodes with skip[i] == 0 (all of
// them when skip is null), other rows empty; values obtained, zero.
[[nodiscard]] SparseOperator stencil_pattern(const Stencils& stencils, const int* skip);

// op.values = -(a_i·dx + b_i·dy) + hyper_coefficient·hyper entry by entry,
// with the row's velocity (a_i, b_i) and the weights on the stencils'
// entries (hyper empty: no such term). The entries of row i are those of
// stencil row i, in its order.
void fill_advection_values(SparseOperator& op, const Stencils& stencils, const double* dx,
                           const double* dy, const double* hyper, double hyper_coefficient,
                           const double* a, const double* b);

// out[i] = Σ_k values[k]·u[columns[k]] over row i's entries in order, for
// every row, the rows shared among the worker pool's threads. values has the
// pattern's length (op.values or another array on the same pattern); out
// must not overlap u.
void sparse_product(const SparseOperator& op, const double* values, const double* u, double* out);

// The bytes one product reads and writes at the least: values and column
// indices once, the row offsets, u once and out once.
[[nodiscard]] std::uint64_t sparse_product_bytes(const SparseOperator& op);

}  // namespace adv
