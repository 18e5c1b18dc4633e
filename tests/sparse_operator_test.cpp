// The local method's sparse operator: its pattern is the stencils', its
// values the weights' combination, and its threaded product the plain
// product bit for bit for every thread count, and the dense product to
// rounding.
#include "libs/local/sparse_operator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "libs/local/weights.h"
#include "libs/parallel/parallel.h"
#include "tests/local_nodes.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

// The literal product: each row from 0, one term at a time, in entry order.
std::vector<double> plain_product(const SparseOperator& op, const std::vector<double>& u) {
  std::vector<double> out(op.rows);
  for (int i = 0; i < op.rows; ++i) {
    double s = 0.0;
    for (std::int64_t k = op.row_start[i]; k < op.row_start[i + 1]; ++k)
      s = s + op.values[k] * u[op.columns[k]];
    out[i] = s;
  }
  return out;
}

struct ProductCase {
  const char* name;
  int n;
  int K;
  bool skip_boundary;
};

class SparseProduct : public testing::TestWithParam<ProductCase> {
 protected:
  void TearDown() override {
    set_split_for_tests(false);
    set_thread_count(1);
  }
};

TEST_P(SparseProduct, IsThePlainProductForEveryThreadCountAndTheDenseOne) {
  const ProductCase c = GetParam();
  const unsigned long long seed = 2027010220ULL + c.n;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const NodeSet nodes = jittered_nodes(c.n, seed);
  const int N = nodes.count();
  const Stencils s = find_stencils(nodes.x.data(), nodes.y.data(), N, c.K);
  const StencilWeights w = compute_weights(nodes.x.data(), nodes.y.data(), s, WeightSettings{3, 2, 1});
  SparseOperator op = stencil_pattern(s, c.skip_boundary ? nodes.boundary.data() : nullptr);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<double> a(N), b(N), u(N);
  for (int i = 0; i < N; ++i) {
    a[i] = uniform(rng);
    b[i] = uniform(rng);
    u[i] = uniform(rng);
  }
  fill_advection_values(op, s, w.dx.data(), w.dy.data(), w.hyper.data(), 1e-3, a.data(), b.data());

  // The dense operator, row by row from the weights.
  std::vector<double> dense(static_cast<std::size_t>(N) * N, 0.0);
  for (int i = 0; i < N; ++i) {
    if (c.skip_boundary && nodes.boundary[i] != 0) continue;
    for (int k = 0; k < c.K; ++k) {
      const std::size_t e = static_cast<std::size_t>(i) * c.K + k;
      dense[static_cast<std::size_t>(i) * N + s.row(i)[k]] =
          -(a[i] * w.dx[e] + b[i] * w.dy[e]) + 1e-3 * w.hyper[e];
    }
  }
  const std::vector<double> plain = plain_product(op, u);
  for (int i = 0; i < N; ++i) {
    double sum = 0.0, scale = 0.0;
    for (int j = 0; j < N; ++j) {
      sum += dense[static_cast<std::size_t>(i) * N + j] * u[j];
      scale += std::fabs(dense[static_cast<std::size_t>(i) * N + j] * u[j]);
    }
    EXPECT_NEAR(plain[i], sum, 8 * c.K * 2.2e-16 * scale) << "row " << i;
  }

  set_split_for_tests(true);
  for (int threads : {1, 3, 8}) {
    set_thread_count(threads);
    std::vector<double> out(N, NAN);
    sparse_product(op, op.values.data(), u.data(), out.data());
    for (int i = 0; i < N; ++i)
      ASSERT_EQ(bits_of(out[i]), bits_of(plain[i])) << "row " << i << ", " << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operators, SparseProduct,
    testing::Values(ProductCase{"EveryRow", 9, 13, false},
                    ProductCase{"InteriorRowsOnly", 11, 13, true},
                    ProductCase{"WideStencils", 10, 29, true}),
    [](const testing::TestParamInfo<ProductCase>& row) { return std::string(row.param.name); });

TEST(StencilPattern, HoldsTheStencilsOfTheRowsItAdvances) {
  const NodeSet nodes = grid_nodes(6);
  const int N = nodes.count();
  const Stencils s = find_stencils(nodes.x.data(), nodes.y.data(), N, 9);
  const SparseOperator op = stencil_pattern(s, nodes.boundary.data());
  int interior = 0;
  for (int i = 0; i < N; ++i) {
    const std::int64_t length = op.row_start[i + 1] - op.row_start[i];
    if (nodes.boundary[i] != 0) {
      EXPECT_EQ(length, 0) << "row " << i;
      continue;
    }
    ++interior;
    ASSERT_EQ(length, 9) << "row " << i;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(op.columns[op.row_start[i] + k], s.row(i)[k]);
  }
  EXPECT_EQ(interior, 16);
  EXPECT_EQ(sparse_product_bytes(op), 16u * 9 * 12 + 37 * 8 + 2 * 36 * 8);
}

}  // namespace
