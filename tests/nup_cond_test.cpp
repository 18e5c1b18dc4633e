#include "libs/nup_cond.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "libs/kernels/kernel_shapes.h"
#include "libs/parallel/parallel.h"
#include "tests/fail_malloc.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

constexpr int kUnwritten = 12345;  // sentinel for pivot entries
// Negative, as no condition estimate is, so a value that was never written cannot pass for a
// result.
constexpr double kUntouched = -777.0;

// A test matrix from nested rows, in checked-allocator storage.
using Rows = std::vector<std::vector<double>>;

struct Matrix {
  // The rows must form a square: each is read up to the number of rows.
  explicit Matrix(const std::vector<std::vector<double>>& rows)
      : n(static_cast<int>(rows.size())), m(n, n) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) m[i][j] = rows[i][j];
    }
  }
  // The copy is meant for ==, which takes -0.0 and 0.0 as equal; tests that care about the sign of
  // a zero compare bits_of instead.
  std::vector<std::vector<double>> rows() const {
    std::vector<std::vector<double>> out(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) out[i][j] = m.data[i][j];
    }
    return out;
  }
  // Must stay declared before m, because members are initialized in the order of declaration and m
  // takes its size from n.
  int n;
  DMatrix m;
};

// In p, entry k below the last is the row chosen as pivot at step k, counted from 0. The last
// entry is a sign: 1 after no interchange, -1 after one.
struct Factored {
  int status;
  double rcond;
  std::vector<int> p;
};

// Replaces a by its factors, so a caller that still needs the original keeps the nested rows. The
// estimate and the pivots start as sentinels.
Factored factor(Matrix& a) {
  Factored f{0, kUntouched, std::vector<int>(a.n, kUnwritten)};
  f.status = Factor(a.m.data, a.n, &f.rcond, f.p.data());
  return f;
}

// Takes b by value because Solve writes the solution over the right-hand side. The matrix must
// already hold the factors that belong to p.
std::vector<double> solve(const Matrix& a, const std::vector<int>& p, std::vector<double> b) {
  Solve(a.m.data, a.n, p.data(), b.data());
  return b;
}

TEST(InlineHelpers, AbsAndMaxFollowTheirComparisons) {
  EXPECT_EQ(abs_d(-2.5), 2.5);
  EXPECT_EQ(abs_d(3.0), 3.0);
  EXPECT_TRUE(std::signbit(abs_d(-0.0)));  // -0.0 >= 0.0 holds: returned unchanged
  const double nan = std::nan("");
  EXPECT_TRUE(std::isnan(abs_d(nan)));
  // A NaN fails the test against zero and takes the negating branch, which flips its sign bit.
  EXPECT_NE(std::signbit(abs_d(nan)), std::signbit(nan));
  EXPECT_EQ(max_d(1.0, 2.0), 2.0);
  EXPECT_EQ(max_d(2.0, 1.0), 2.0);
  EXPECT_TRUE(std::signbit(max_d(-0.0, 0.0)));  // a tie gives a
  // Comparisons with NaN are false, so the second argument wins. A running maximum therefore picks
  // up a NaN passed second but drops one passed first, and the order of the arguments matters.
  EXPECT_EQ(max_d(nan, 1.0), 1.0);
  EXPECT_TRUE(std::isnan(max_d(1.0, nan)));
}

TEST(Factor, OrderBelowOneTouchesNothing) {
  for (int n : {0, -1, -50}) {
    double rcond = kUntouched;
    // Real storage for one element, so that a stray write lands here and is seen.
    int p[1] = {kUnwritten};
    double row[1] = {kUntouched};
    double* a[1] = {row};
    EXPECT_EQ(Factor(a, n, &rcond, p), kFactorBadOrder);
    EXPECT_EQ(rcond, kUntouched);
    EXPECT_EQ(p[0], kUnwritten);
    EXPECT_EQ(row[0], kUntouched);
  }
}

TEST(Factor, OrderOne) {
  Matrix five(Rows{{5}});
  Factored f = factor(five);
  EXPECT_EQ(f.status, kFactorOk);
  EXPECT_EQ(f.rcond, 1.0);
  // With a single row there is no pivot to choose, and the one entry is the sign.
  EXPECT_EQ(f.p, std::vector<int>{1});
  EXPECT_EQ(five.rows(), (std::vector<std::vector<double>>{{5}}));
  EXPECT_EQ(solve(five, f.p, {10}), std::vector<double>{2});

  // Both zeros count as a zero pivot. The status is the column counted from 1, and the stored zero
  // keeps its sign.
  for (double zero : {0.0, -0.0}) {
    Matrix z(Rows{{zero}});
    Factored g = factor(z);
    EXPECT_EQ(g.status, 1);
    EXPECT_EQ(bits_of(g.rcond), bits_of(0.0));
    EXPECT_EQ(g.p, std::vector<int>{1});
    EXPECT_EQ(bits_of(z.m[0][0]), bits_of(zero));
  }
}

// The worked examples: pivots, stored (negated) multipliers bit for bit
// (a zero multiplier is stored as -0.0), estimates and solves.
struct WorkedExample {
  const char* name;
  Rows a;
  std::vector<int> p;
  // The upper triangle holds U, and below the diagonal stand the negated multipliers.
  Rows after;
  double rcond;
  // A tolerance of 0.0 asks for exact equality.
  double rcond_tolerance;
  std::vector<double> b;
  std::vector<double> x;
  double x_tolerance;
};

// In the interchange example the larger 3 brings row 1 to the top. The multiplier is 1/3, stored
// as -1/3, and the second pivot becomes 2 - 4 · 1/3 = 2/3. In the tie example the multiplier is
// -1, stored as 1, and the pivot becomes 3 + 1 · 2 = 5.
TEST(Factor, WorkedExamples) {
  const WorkedExample examples[] = {
      // anorm 4, y = (-0.4, 0.6), z = (-0.48, 0.04): 4 · 0.48 / 0.6.
      {"tie keeps the earlier row",
       {{1, 2}, {-1, 3}},
       {0, 1},
       {{1, 2}, {1, 5}},
       3.2,
       1e-15,
       {5, 10},
       {-1, 3},
       0.0},
      {"interchange at the first step",
       {{1, 2}, {3, 4}},
       {1, -1},
       {{3, 4}, {-(1.0 / 3.0), 2.0 - 4.0 * (1.0 / 3.0)}},
       17.0,
       1e-13,
       {5, 6},
       {-4.0, 4.5},
       1e-14},
      {"zero multiplier",
       {{0, 1}, {1, 0}},
       {1, -1},
       {{1, 0}, {-0.0, 1}},
       1.0,
       0.0,
       {2, 3},
       {3, 2},
       0.0},
      {"diagonal",
       {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}},
       {0, 1, 1},
       {{2, 0, 0}, {-0.0, 3, 0}, {-0.0, -0.0, 4}},
       2.0,
       0.0,
       {2, 3, 4},
       {1, 1, 1},
       0.0},
  };
  for (const WorkedExample& e : examples) {
    SCOPED_TRACE(e.name);
    Matrix a(e.a);
    const Factored f = factor(a);
    EXPECT_EQ(f.status, kFactorOk);
    EXPECT_EQ(f.p, e.p);
    for (int i = 0; i < a.n; ++i) {
      for (int j = 0; j < a.n; ++j) {
        EXPECT_EQ(bits_of(a.m[i][j]), bits_of(e.after[i][j])) << i << "," << j << ": " << a.m[i][j];
      }
    }
    // The estimate may fall short of the true condition number. For {{1, 2}, {3, 4}} the largest
    // row sum is 7 and that of the inverse 3, so the true value is 21 against 17 here. For the
    // diagonal matrix 4 · 1/2 = 2 is exact.
    EXPECT_NEAR(f.rcond, e.rcond, e.rcond_tolerance);
    const std::vector<double> x = solve(a, f.p, e.b);
    for (int i = 0; i < a.n; ++i) EXPECT_NEAR(x[i], e.x[i], e.x_tolerance) << i;
  }
}

// A row skipped for its zero multiplier keeps an infinite pivot-row entry
// from turning into NaN.
TEST(Factor, SkippedRowKeepsAnInfinitePivotRowEntryOut) {
  // The multiplier of row 1 is 0 / 2 = 0. Applied to the row, it would add -0.0 · INFINITY, a NaN,
  // to the 1 in the middle.
  Matrix b(Rows{{2, INFINITY, 1}, {0, 1, 0}, {0, 0, 1}});
  Factored g = factor(b);
  EXPECT_EQ(g.status, kFactorOk);
  EXPECT_EQ(b.m[1][1], 1.0);
  EXPECT_EQ(bits_of(b.m[1][0]), bits_of(-0.0));
}

struct SingularCase {
  const char* name;
  std::vector<std::vector<double>> a;
  // The first column without a nonzero pivot, counted from 1.
  int status;
  std::vector<int> p;  // kUnwritten where the entry must not be written
  std::vector<std::vector<double>> after;
};

TEST(Factor, SingularMatricesStopWithTheColumn) {
  // In the second case step 0 turns row 1 into zeros behind its stored -1, so column 1 has nothing
  // left to pivot on: status 2, with p[1] unwritten and the sign still set. In the third the zero
  // is the last pivot, 2 - 4 · 0.5, for which no row is chosen, so p is complete.
  const SingularCase cases[] = {
      {"zero first column", {{0, 1}, {0, 2}}, 1, {kUnwritten, 1}, {{0, 1}, {0, 2}}},
      {"zero column at step 1",
       {{1, 1, 0}, {1, 1, 0}, {0, 0, 1}},
       2,
       {0, kUnwritten, 1},
       {{1, 1, 0}, {-1, 0, 0}, {-0.0, 0, 1}}},
      {"last pivot zero", {{1, 2}, {2, 4}}, 2, {1, -1}, {{2, 4}, {-0.5, 0}}},
  };
  for (const SingularCase& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix a(c.a);
    Factored f = factor(a);
    EXPECT_EQ(f.status, c.status);
    EXPECT_EQ(bits_of(f.rcond), bits_of(0.0));
    EXPECT_EQ(f.p, c.p);
    EXPECT_EQ(a.rows(), c.after);
  }
}

TEST(Factor, WorkVectorUnavailableCostsOnlyTheEstimate) {
  Matrix a(Rows{{1, 2}, {-1, 3}});
  double rcond = kUntouched;
  std::vector<int> p(2, kUnwritten);
  // Set after the matrix and p have their storage, so the count starts with Factor's own requests.
  // At this order the first one is the vector for the estimate.
  fail_nth_malloc(1);
  EXPECT_EQ(Factor(a.m.data, 2, &rcond, p.data()), kFactorNoWorkMemory);
  EXPECT_EQ(bits_of(rcond), bits_of(0.0));
  EXPECT_EQ(p, (std::vector<int>{0, 1}));
  // The factors and pivots are complete despite the status, so they still solve the system.
  EXPECT_EQ(solve(a, p, {5, 10}), (std::vector<double>{-1, 3}));
}

// Every heap request of Factor failing in turn, each in a child: the
// elimination's buffers end the process with the allocator diagnostic, the
// estimate's vector costs only the estimate (-2), and the estimate's optional
// strip changes no bit. Nothing else may happen (no abort, no other status).
TEST(Factor, EveryWorkBufferFailureEndsCleanly) {
  const int n = 150;  // more than one panel
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::vector<std::vector<double>> rows(n, std::vector<double>(n));
  for (auto& row : rows) {
    for (double& v : row) v = uniform(rng);
  }
  Matrix plain(rows);
  const Factored expected = factor(plain);
  ASSERT_EQ(expected.status, kFactorOk);

  int diagnostics = 0;
  int estimates_lost = 0;
  int unchanged = 0;
  for (int nth = 1; nth <= n + 20; ++nth) {
    SCOPED_TRACE("heap request " + std::to_string(nth));
    Matrix a(rows);
    const ChildResult r = run_in_child([&] {
      double rcond = 0.0;
      std::vector<int> p(n);
      fail_nth_malloc(nth);
      const int status = Factor(a.m.data, n, &rcond, p.data());
      fail_nth_malloc(0);
      bool same = p == expected.p;
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) same = same && bits_of(a.m[i][j]) == bits_of(plain.m[i][j]);
      }
      std::printf("%d %d %d", status, same ? 1 : 0, bits_of(rcond) == bits_of(expected.rcond));
    });
    if (r.status == 1) {
      // The solver's buffers, or the pool's own block when the pool starts.
      EXPECT_EQ(r.err.find("ad_exp_tps: cannot allocate memory\n?? ERROR ==> Archivo '"), 0u) << r.err;
      EXPECT_NE(r.err.find("Memoria Dinamica no disponible."), std::string::npos) << r.err;
      if (r.err.find("Archivo 'nup_cond_workspace.cpp' linea '") != std::string::npos) ++diagnostics;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    if (r.out == "-2 1 0") {
      ++estimates_lost;
    } else {
      EXPECT_EQ(r.out, "0 1 1");
      ++unchanged;
    }
  }
  EXPECT_GT(diagnostics, 0);
  EXPECT_EQ(estimates_lost, 1);
  EXPECT_GT(unchanged, 0);
}

// The workspace query against what Factor really holds at its peak, byte
// for byte, at orders of one panel and of several, on one thread and on
// more (its pivot search keeps a result per thread it uses).
TEST(Factor, WorkspaceQueryIsWhatFactorHoldsAtMost) {
  std::mt19937_64 rng(322);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  // Order 1 needs no work space at all.
  EXPECT_EQ(factor_workspace_bytes(1, 1), 0u);
  for (int n : {2, 3, 130, 600, 1410}) {
    std::vector<std::vector<double>> rows(n, std::vector<double>(n));
    for (auto& row : rows) {
      for (double& v : row) v = uniform(rng);
    }
    for (int threads : {1, 3, 8}) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", threads " + std::to_string(threads));
      const TestSwitches switches(threads);
      // The pool's own block and its workers, before the watch.
      (void)parallel_chunks(0, threads, 1, [](int, int, int) {});
      // The matrix and the pivots belong to the caller and are allocated before the watch starts,
      // so they are not counted.
      Matrix a(rows);
      std::vector<int> p(n);
      double rcond = 0.0;
      start_heap_watch();
      const int status = Factor(a.m.data, n, &rcond, p.data());
      // Stopped before the assertions, whose messages could use the heap as well.
      const long most_held = stop_heap_watch();
      ASSERT_EQ(status, kFactorOk);
      // Equality, so that a query that asks for too much fails like one that asks for too little.
      EXPECT_EQ(static_cast<std::uint64_t>(most_held), factor_workspace_bytes(n, threads));
    }
  }
}

// The figures of Factor's workspace notes in nup_cond.h against the query:
// the elimination's buffers 257·n + 212 992 doubles (n a multiple of the
// pack width) beside the estimate's vector of n, the estimate's strip of
// 64·n taken after them, about 322·n + 212 992 in all, 8.2 MB at n = 2506.
TEST(Factor, WorkspaceNotesGiveTheQuerysFigures) {
  for (std::uint64_t n : {8u, 256u, 2504u}) {
    SCOPED_TRACE(n);
    const std::uint64_t doubles = n + (257 * n + 212992);
    EXPECT_EQ(factor_workspace_bytes(static_cast<int>(n), 1),
              doubles * sizeof(double) + n * sizeof(double*) + sizeof(int));
  }
  EXPECT_EQ(kEstimateBlock, 64);
  const double all_mb =
      static_cast<double>(factor_workspace_bytes(2506, 1) + 64ULL * 2506 * sizeof(double)) / 1e6;
  EXPECT_EQ(std::round(all_mb * 10) / 10, 8.2) << all_mb << " MB";
}

// The whole program with an address-space limit a little above its
// collocation matrix (n = 60: 3606² doubles, about 104 MB), one thread: what
// is left cannot hold Factor's buffers or the evolution matrix. The run must
// end with exit 1 and a diagnostic (or be refused up front), never abort.
TEST(Factor, RunUnderATightAddressSpaceLimitEndsWithADiagnostic) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
  const unsigned long matrix_bytes = 3606UL * 3606UL * sizeof(double);
  for (unsigned long extra_mib : {3, 6, 9, 12}) {
    SCOPED_TRACE("limit: the matrix + " + std::to_string(extra_mib) + " MiB");
    TempDir dir;
    const ChildResult r = run_in_child(
        [&] {
          if (chdir(dir.path().c_str()) != 0) _exit(126);
          setenv("OMP_NUM_THREADS", "1", 1);
          execl(AD_EXP_TPS_PATH, "ad_exp_tps", "60", "0.01", "0.001", "0.002",
                static_cast<char*>(nullptr));
          _exit(127);
        },
        matrix_bytes + (extra_mib << 20));
    EXPECT_EQ(r.status, 1) << r.err;
    const bool diagnostic = r.err.find("Memoria Dinamica no disponible.") != std::string::npos;
    const bool refused = r.err.find("ad_exp_tps: not enough memory") != std::string::npos;
    EXPECT_TRUE(diagnostic || refused) << r.out << r.err;
  }
}

// Seeded random systems: small residuals, and the estimate a lower bound of
// the true infinity-norm condition number (from the explicit inverse) within
// a modest factor.
TEST(Factor, RandomSystemsSolveAndEstimateTheCondition) {
  const std::uint32_t seed = 20261222;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  // One generator serves all orders in turn, so changing this list also changes the matrices of
  // the orders after the change.
  for (int n : {1, 2, 3, 5, 17, 64, 200}) {
    SCOPED_TRACE("n = " + std::to_string(n) + ", seed " + std::to_string(seed));
    std::vector<std::vector<double>> rows(n, std::vector<double>(n));
    for (auto& row : rows) {
      for (double& v : row) v = uniform(rng);
    }
    Matrix a(rows);
    Factored f = factor(a);
    ASSERT_EQ(f.status, kFactorOk);

    // The infinity norm, taken from the nested rows because factor has already overwritten a.
    double anorm = 0.0;
    for (const auto& row : rows) {
      double s = 0.0;
      for (double v : row) s += std::fabs(v);
      anorm = std::max(anorm, s);
    }
    std::vector<double> b(n);
    for (double& v : b) v = uniform(rng);
    const std::vector<double> x = solve(a, f.p, b);
    double residual = 0.0;
    double xnorm = 0.0;
    for (int i = 0; i < n; ++i) {
      double r = -b[i];
      for (int j = 0; j < n; ++j) r += rows[i][j] * x[j];
      residual = std::max(residual, std::fabs(r));
      xnorm = std::max(xnorm, std::fabs(x[i]));
    }
    // The bound scales with the order and with both norms; 2.2e-16 is the rounding unit of a
    // double. For n = 200 it allows 2.2e-12 of anorm · xnorm.
    EXPECT_LE(residual, 50.0 * n * anorm * xnorm * 2.2e-16);

    double inverse_norm = 0.0;  // largest absolute row sum of A^-1
    std::vector<double> row_sums(n, 0.0);
    // Solving for unit vector j gives column j of the inverse. Its absolute values are added to
    // the row sums at once, so the inverse is never stored.
    for (int j = 0; j < n; ++j) {
      std::vector<double> e(n, 0.0);
      e[j] = 1.0;
      const std::vector<double> column = solve(a, f.p, e);
      for (int i = 0; i < n; ++i) row_sums[i] += std::fabs(column[i]);
    }
    for (double s : row_sums) inverse_norm = std::max(inverse_norm, s);
    const double condition = anorm * inverse_norm;
    // The small allowance covers the rounding in the computed inverse, which could put the product
    // slightly below the true value.
    EXPECT_LE(f.rcond, condition * (1 + 1e-8));
    EXPECT_GE(f.rcond, condition / 30.0);
  }
}

// --- the wrappers ------------------------------------------------------------

TEST(SolveLU, SolvesOnACopy) {
  const Matrix a(Rows{{1, 2}, {-1, 3}});
  const std::vector<double> b = {5, 10};
  std::vector<double> x(2, kUntouched);
  double rcond = kUntouched;
  EXPECT_EQ(SolveLU(a.m.data, 2, x.data(), b.data(), &rcond), kFactorOk);
  EXPECT_NEAR(rcond, 3.2, 1e-15);
  EXPECT_EQ(x, (std::vector<double>{-1, 3}));
  EXPECT_EQ(a.rows(), (std::vector<std::vector<double>>{{1, 2}, {-1, 3}}));
  EXPECT_EQ(b, (std::vector<double>{5, 10}));

  std::vector<double> same = {5, 10};
  // Solution and right-hand side may be the same array.
  EXPECT_EQ(SolveLU(a.m.data, 2, same.data(), same.data(), &rcond), kFactorOk);
  EXPECT_EQ(same, (std::vector<double>{-1, 3}));
}

TEST(SolveLU, FailuresLeaveTheSolutionUntouched) {
  const Matrix singular(Rows{{1, 2}, {2, 4}});
  const std::vector<double> b = {1, 1};
  std::vector<double> x(2, kUntouched);
  double rcond = kUntouched;
  // Elimination leaves 2 - 4 · 0.5 = 0 as the second pivot, hence status 2. The solution is
  // written on success alone.
  EXPECT_EQ(SolveLU(singular.m.data, 2, x.data(), b.data(), &rcond), 2);
  EXPECT_EQ(rcond, 0.0);
  EXPECT_EQ(x, (std::vector<double>(2, kUntouched)));

  // The wrapper's own allocations are the vector and the matrix (1 + 1 + 2
  // rows); the fifth malloc is Factor's work vector.
  const Matrix a(Rows{{1, 2}, {-1, 3}});
  // Tied to the wrapper's present allocations: one more before Factor would move the failure to a
  // different request.
  fail_nth_malloc(5);
  EXPECT_EQ(SolveLU(a.m.data, 2, x.data(), b.data(), &rcond), kFactorNoWorkMemory);
  EXPECT_EQ(rcond, 0.0);
  EXPECT_EQ(x, (std::vector<double>(2, kUntouched)));

  // Reset, because the 0.0 of the call before would hide whether this one writes the estimate.
  rcond = kUntouched;
  EXPECT_EQ(SolveLU(a.m.data, 0, x.data(), b.data(), &rcond), kFactorBadOrder);
  EXPECT_EQ(rcond, kUntouched);
  EXPECT_EQ(x, (std::vector<double>(2, kUntouched)));
}

// Order 0 returns a status, but a negative order ends the process in the wrapper's first
// allocation. That is why a child is needed and why the null pointers do no harm.
TEST(SolveLU, NegativeOrderEndsInTheAllocator) {
  const ChildResult r = run_in_child([] {
    double rcond = 0;
    (void)SolveLU(nullptr, -2, nullptr, nullptr, &rcond);
  });
  EXPECT_EQ(r.status, 1);
  // Found at position 0: nothing may come before the diagnostic on the error stream.
  EXPECT_EQ(r.err.find("ad_exp_tps: negative array size\n?? ERROR ==> Archivo 'nup_cond.cpp' linea '"), 0u)
      << r.err;
  EXPECT_NE(r.err.find("La memoria no puede ser negativa '-2'."), std::string::npos);
}

TEST(Cond, EstimatesOnACopy) {
  const Matrix diag(Rows{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}});
  double rcond = kUntouched;
  EXPECT_EQ(Cond(diag.m.data, 3, &rcond), kFactorOk);
  EXPECT_EQ(rcond, 2.0);
  EXPECT_EQ(diag.rows(), (std::vector<std::vector<double>>{{2, 0, 0}, {0, 3, 0}, {0, 0, 4}}));

  const Matrix singular(Rows{{0, 1}, {0, 2}});
  EXPECT_EQ(Cond(singular.m.data, 2, &rcond), 1);
  EXPECT_EQ(rcond, 0.0);
  EXPECT_EQ(singular.rows(), (std::vector<std::vector<double>>{{0, 1}, {0, 2}}));

  rcond = kUntouched;
  EXPECT_EQ(Cond(diag.m.data, 0, &rcond), kFactorBadOrder);
  // Unlike SolveLU, Cond returns the bad-order status for a negative order too, so no child is
  // needed.
  EXPECT_EQ(Cond(diag.m.data, -4, &rcond), kFactorBadOrder);
  EXPECT_EQ(rcond, kUntouched);
}

}  // namespace
