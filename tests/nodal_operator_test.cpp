// The nodal operator: rows times the inverse of a factored matrix, checked
// by their residual against the original matrix, bit for bit the same for
// every thread count and both kernels; the multipliers' rearrangement undone
// exactly; the product held bit for bit against its documented order.
#include "libs/nodal/nodal_operator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "libs/fast_solve/fast_solve.h"
#include "libs/kernels/kernel_shapes.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

void fill_random(DMatrix& m, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int i = 0; i < m.rows; ++i) {
    for (int j = 0; j < m.cols; ++j) m[i][j] = uniform(rng);
  }
}

void copy_matrix(DMatrix& from, DMatrix& to) {
  for (int i = 0; i < from.rows; ++i) std::copy(from[i], from[i] + from.cols, to[i]);
}

bool same_bits(DMatrix& a, DMatrix& b) {
  for (int i = 0; i < a.rows; ++i) {
    for (int j = 0; j < a.cols; ++j) {
      if (bits_of(a[i][j]) != bits_of(b[i][j])) return false;
    }
  }
  return true;
}

// A random matrix of order n (kept), its factors, and random rows.
struct Problem {
  Problem(int order, int row_count, unsigned long long seed)
      : n(order), original(n, n), factors(n, n), rows(row_count, n), p(n) {
    std::mt19937_64 rng(seed);
    fill_random(original, rng);
    fill_random(rows, rng);
    copy_matrix(original, factors);
    double rcond = 0.0;
    status = Factor(factors.data, n, &rcond, p.data);
  }
  // rows[i] · A⁻¹ for the current thread count and kernels, into out.
  void formed(DMatrix& out) {
    copy_matrix(rows, out);
    final_multiplier_order(factors.data, n, p.data);
    form_nodal_rows(factors.data, n, p.data, out.data, out.rows);
    restore_multiplier_order(factors.data, n, p.data);
  }
  int n;
  DMatrix original;
  DMatrix factors;
  DMatrix rows;
  IVector p;
  int status;
};

struct FormCase {
  const char* name;
  int n;     // order: around the panel (128) and column block (256) widths
  int rows;  // around the 4-row tiles and the 120-row batches
};

class NodalRows : public testing::TestWithParam<FormCase> {
 protected:
  void TearDown() override {
    set_split_for_tests(false);
    set_thread_count(1);
    use_portable_kernels(false);
  }
};

TEST_P(NodalRows, SolveTheTransposedSystemForEveryThreadCountAlike) {
  const FormCase c = GetParam();
  const unsigned long long seed = 2026122500ULL + c.n;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Problem problem(c.n, c.rows, seed);
  ASSERT_EQ(problem.status, 0);
  set_thread_count(1);
  DMatrix x(c.rows, c.n);
  problem.formed(x);

  // x·A = r to rounding: the residual against ‖x‖·‖A‖·n·ε.
  for (int i = 0; i < c.rows; ++i) {
    double x_norm = 0.0;
    for (int k = 0; k < c.n; ++k) x_norm = std::max(x_norm, std::fabs(x[i][k]));
    for (int j = 0; j < c.n; ++j) {
      double s = 0.0;
      for (int k = 0; k < c.n; ++k) s += x[i][k] * problem.original[k][j];
      ASSERT_NEAR(s, problem.rows[i][j], 64.0 * c.n * 2.2e-16 * x_norm * c.n)
          << "row " << i << " column " << j;
    }
  }

  // The same bits on other thread counts, every loop split, and with the
  // portable kernels.
  set_split_for_tests(true);
  for (int threads : {2, 3, 7}) {
    set_thread_count(threads);
    DMatrix again(c.rows, c.n);
    problem.formed(again);
    EXPECT_TRUE(same_bits(x, again)) << threads << " threads";
  }
  use_portable_kernels(true);
  DMatrix portable(c.rows, c.n);
  problem.formed(portable);
  EXPECT_TRUE(same_bits(x, portable)) << "portable kernels";
}

INSTANTIATE_TEST_SUITE_P(Orders, NodalRows,
                         testing::Values(FormCase{"Order2", 2, 1}, FormCase{"Order7", 7, 5},
                                         FormCase{"OnePanelAndOne", 129, 9},
                                         FormCase{"PastAColumnBlock", 300, 130}),
                         [](const testing::TestParamInfo<FormCase>& row) {
                           return std::string(row.param.name);
                         });

TEST(NodalRows, MultiplierOrderIsTheFastSolvesAndIsUndoneExactly) {
  for (int n : {3, 40, 301}) {
    SCOPED_TRACE("n " + std::to_string(n));
    Problem problem(n, 1, 77 + n);
    ASSERT_EQ(problem.status, 0);
    DMatrix saved(n, n);
    DMatrix fast(n, n);
    copy_matrix(problem.factors, saved);
    copy_matrix(problem.factors, fast);
    set_split_for_tests(true);
    set_thread_count(3);
    final_multiplier_order(problem.factors.data, n, problem.p.data);
    prepare_fast_solve(fast.data, n, problem.p.data);
    EXPECT_TRUE(same_bits(problem.factors, fast));
    restore_multiplier_order(problem.factors.data, n, problem.p.data);
    EXPECT_TRUE(same_bits(problem.factors, saved));
    set_split_for_tests(false);
    set_thread_count(1);
  }
}

// The documented order of one row: eight lanes over the whole groups of
// eight columns, the fixed tree, then the rest in increasing order.
double plain_row_product(const double* row, const double* u, int columns) {
  double lanes[kLanes] = {};
  const int whole = columns / kLanes * kLanes;
  for (int c = 0; c < whole; c += kLanes) {
    for (int q = 0; q < kLanes; ++q) lanes[q] = lanes[q] + row[c + q] * u[c + q];
  }
  double s = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
             ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
  for (int c = whole; c < columns; ++c) s = s + row[c] * u[c];
  return s;
}

TEST(NodalProduct, DocumentedOrderForEveryThreadCountAndKernel) {
  std::mt19937_64 rng(123);
  for (int columns : {1, 8, 13, 301}) {
    for (int rows : {1, 6, 131}) {
      SCOPED_TRACE(std::to_string(rows) + " × " + std::to_string(columns));
      DMatrix g(rows, columns);
      fill_random(g, rng);
      DVector u(columns);
      std::uniform_real_distribution<double> uniform(-1.0, 1.0);
      for (int c = 0; c < columns; ++c) u[c] = uniform(rng);
      set_split_for_tests(true);
      for (int threads : {1, 4}) {
        for (bool portable : {false, true}) {
          set_thread_count(threads);
          use_portable_kernels(portable);
          DVector out(rows);
          nodal_product(g.data, rows, columns, u.data, out.data);
          for (int i = 0; i < rows; ++i)
            ASSERT_EQ(bits_of(out[i]), bits_of(plain_row_product(g[i], u.data, columns)))
                << "row " << i << ", " << threads << " threads, portable " << portable;
        }
      }
      use_portable_kernels(false);
      set_split_for_tests(false);
      set_thread_count(1);
    }
  }
}

}  // namespace

namespace {

// The memory check counts the larger of the two work spaces; a run's need
// stays the plain run's only while forming takes less than Factor.
TEST(NodalRows, WorkspaceIsSmallerThanFactors) {
  for (int n : {3, 50, 100, 215}) {
    const int order = n * n + 6;
    for (int threads : {1, 14}) {
      EXPECT_LT(nodal_workspace_bytes(order) + 4ULL * n * n * sizeof(double),
                factor_workspace_bytes(order, threads))
          << "n " << n << ", " << threads << " threads";
    }
  }
}

// The note's panel buffer of 128·n doubles (n a multiple of the pack width).
TEST(NodalRows, WorkspaceIsTheNotesPanelBuffer) {
  for (std::uint64_t n : {8u, 2504u})
    EXPECT_EQ(nodal_workspace_bytes(static_cast<int>(n)), 128 * n * sizeof(double)) << n;
}

}  // namespace
