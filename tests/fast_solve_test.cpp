// The fast solve: held bit for bit against a plain blocked version of its
// summation order (below), for every thread count, both kernels and sizes
// around the block and lane widths; close to the exact solve; and the --fast
// run of the program: same transcript shape, one note, thread-independent.
#include "libs/fast_solve/fast_solve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "libs/kernels/kernel_shapes.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

// The lane sums of one row's products a[c]·v[c], group by group as listed.
double lane_sum(const double* row, const double* v, const std::vector<int>& group_starts) {
  double lanes[kLanes] = {};
  for (int c : group_starts) {
    for (int q = 0; q < kLanes; ++q) lanes[q] = lanes[q] + row[c + q] * v[c + q];
  }
  return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
         ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// The exchanges applied to the multiplier columns, one element at a time.
void plain_prepare(double** a, int n, const int* p) {
  for (int j = 1; j < n - 1; ++j) {
    for (int k = 0; k < j; ++k) std::swap(a[j][k], a[p[j]][k]);
  }
}

// The fast solve's order written out plainly: one block after another, one
// row after another, no threads, no vectors.
void plain_blocked_solve(double* const* a, int n, const int* p, double* b) {
  for (int k = 0; k < n - 1; ++k) std::swap(b[k], b[p[k]]);
  for (int r0 = 0; r0 < n; r0 += kFastBlock) {
    const int r1 = std::min(r0 + kFastBlock, n);
    std::vector<int> groups;
    for (int c = 0; c < r0; c += kLanes) groups.push_back(c);
    for (int i = r0; i < r1; ++i) {
      double s = b[i];
      if (r0 > 0) s = s + lane_sum(a[i], b, groups);
      for (int k = r0; k < i; ++k) s = s + a[i][k] * b[k];
      b[i] = s;
    }
  }
  for (int r1 = n; r1 > 0; r1 -= kFastBlock) {
    const int r0 = std::max(r1 - kFastBlock, 0);
    std::vector<int> groups;
    for (int c = n - kLanes; c >= r1; c -= kLanes) groups.push_back(c);
    for (int i = r1 - 1; i >= r0; --i) {
      double s = b[i];
      if (r1 < n) s = s - lane_sum(a[i], b, groups);
      for (int j = i + 1; j < r1; ++j) s = s - a[i][j] * b[j];
      b[i] = s / a[i][i];
    }
  }
}

void fill_random(DMatrix& a, int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) a[i][j] = uniform(rng);
  }
}

// One random matrix factored twice, then rearranged by prepare_fast_solve
// (fast) and by the plain preparation (plain); p holds the interchanges.
struct PreparedPair {
  PreparedPair(int order, std::mt19937_64& rng) : n(order), fast(n, n), plain(n, n), p(n) {
    fill_random(fast, n, rng);
    for (int i = 0; i < n; ++i) std::copy(fast[i], fast[i] + n, plain[i]);
    double rcond = 0.0;
    status = Factor(fast.data, n, &rcond, p.data());
    if (Factor(plain.data, n, &rcond, p.data()) != status) status = -100;
    if (status != kFactorOk) return;
    prepare_fast_solve(fast.data, n, p.data());
    plain_prepare(plain.data, n, p.data());
  }
  int n;
  DMatrix fast;
  DMatrix plain;
  std::vector<int> p;
  int status;
};

struct Setting {
  int threads;
  bool portable;
};

class FastSolveOrder : public testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    switches_.split_every_loop(true);
    switches_.portable_kernels(GetParam().portable);
  }
  TestSwitches switches_{GetParam().threads};
};

// Random matrices, so Factor exchanges rows at most steps.
TEST_P(FastSolveOrder, MatchesThePlainBlockedOrderBitForBit) {
  const std::uint64_t seed = 4242;
  std::mt19937_64 rng(seed);
  // Around the lane width, the block width and several blocks; a larger
  // order after the largest one, then smaller ones with the same flags.
  for (int n : {1, 2, 3, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100, 257, 300, 40}) {
    SCOPED_TRACE("n = " + std::to_string(n) + ", seed " + std::to_string(seed));
    PreparedPair pair(n, rng);
    ASSERT_EQ(pair.status, kFactorOk);
    DMatrix& fast = pair.fast;
    DMatrix& plain = pair.plain;
    const std::vector<int>& p = pair.p;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j)
        ASSERT_EQ(bits_of(fast[i][j]), bits_of(plain[i][j])) << i << "," << j;
    }
    // Two right-hand sides in a row: the second solve must not see the first's flags.
    for (int rhs = 0; rhs < 2; ++rhs) {
      std::vector<double> b(n);
      for (double& v : b) v = static_cast<double>(rng() % 2000) / 9.0 - 100.0;
      std::vector<double> b_plain = b;
      FastSolve(fast.data, n, p.data(), b.data());
      plain_blocked_solve(plain.data, n, p.data(), b_plain.data());
      for (int i = 0; i < n; ++i) ASSERT_EQ(bits_of(b[i]), bits_of(b_plain[i])) << "row " << i;
    }
  }
}

// The rearranged factors solve the same system: the result agrees with the
// exact solve on the factors as Factor left them, to rounding.
TEST_P(FastSolveOrder, AgreesWithTheExactSolveToRounding) {
  std::mt19937_64 rng(77);
  for (int n : {2, 5, 33, 129, 400}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    DMatrix a(n, n);
    fill_random(a, n, rng);
    std::vector<int> p(n);
    double rcond = 0.0;
    ASSERT_EQ(Factor(a.data, n, &rcond, p.data()), kFactorOk);
    std::vector<double> b(n);
    for (double& v : b) v = std::uniform_real_distribution<double>(-1.0, 1.0)(rng);
    std::vector<double> exact = b;
    Solve(a.data, n, p.data(), exact.data());
    prepare_fast_solve(a.data, n, p.data());
    FastSolve(a.data, n, p.data(), b.data());
    double largest = 0.0;
    for (double v : exact) largest = std::max(largest, std::abs(v));
    // rcond estimates the condition number; a forward error bound n·cond·eps.
    const double tolerance = n * rcond * 2.2e-16 * largest;
    for (int i = 0; i < n; ++i) ASSERT_NEAR(b[i], exact[i], tolerance) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, FastSolveOrder,
                         testing::Values(Setting{1, false}, Setting{2, false}, Setting{3, false},
                                         Setting{8, false}, Setting{1, true}, Setting{3, true},
                                         Setting{8, true}),
                         [](const testing::TestParamInfo<Setting>& p) {
                           return std::to_string(p.param.threads) + "Threads" +
                                  (p.param.portable ? "Portable" : "Best");
                         });

// More threads than blocks and than processors, solve after solve: every
// claim, hand-over and wake-up path many times, always the plain result.
TEST(FastSolveThreads, RepeatedSolvesOnManyThreadsAllMatchThePlainOrder) {
  std::mt19937_64 rng(9);
  const int n = 229;  // 8 blocks, the last one short
  PreparedPair pair(n, rng);
  ASSERT_EQ(pair.status, kFactorOk);
  DMatrix& fast = pair.fast;
  DMatrix& plain = pair.plain;
  const std::vector<int>& p = pair.p;
  TestSwitches many_threads(16);
  many_threads.split_every_loop(true);
  for (int solve = 0; solve < 300; ++solve) {
    std::vector<double> b(n);
    for (double& v : b) v = static_cast<double>(rng() % 2000) / 9.0 - 100.0;
    std::vector<double> b_plain = b;
    FastSolve(fast.data, n, p.data(), b.data());
    plain_blocked_solve(plain.data, n, p.data(), b_plain.data());
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(bits_of(b[i]), bits_of(b_plain[i])) << "solve " << solve << ", row " << i;
    }
  }
}

const char* const kDataFiles[] = {"numerica",  "real",  "realnumerica",
                                  "numericat", "realt", "realnumericat"};

// The third column of a data file.
std::vector<double> values_of(const std::string& text) {
  std::vector<double> values;
  for (const std::string& line : split_lines(text)) {
    double x = 0.0;
    double y = 0.0;
    double v = 0.0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &v) == 3) values.push_back(v);
  }
  return values;
}

TEST(FastRun, SameTranscriptShapeOneNoteAndCloseValues) {
  const std::vector<std::string> numbers = {"20", "0.01", "0.001", "0.1"};
  TempDir exact_dir;
  TempDir fast_dir;
  const ChildResult exact = run_program(kProgram, numbers, exact_dir.path());
  std::vector<std::string> fast_args = {"--fast"};
  fast_args.insert(fast_args.end(), numbers.begin(), numbers.end());
  const ChildResult fast = run_program(kProgram, fast_args, fast_dir.path());
  ASSERT_EQ(exact.status, 0);
  ASSERT_EQ(fast.status, 0);
  EXPECT_EQ(exact.err, "");
  const std::vector<std::string> err_lines = split_lines(fast.err);
  ASSERT_EQ(err_lines.size(), 2u) << fast.err;
  EXPECT_EQ(err_lines[0], "ad_exp_tps: scheme forward Euler, solve fast, kernel tps4");
  EXPECT_EQ(err_lines[1].rfind("ad_exp_tps: --fast: ", 0), 0u);

  // Line for line the same, but for the rounding-level errors of the fit at t = 0.
  const std::vector<std::string> exact_lines = split_lines(exact.out);
  const std::vector<std::string> fast_lines = split_lines(fast.out);
  ASSERT_EQ(fast_lines.size(), exact_lines.size());
  for (size_t i = 0; i < exact_lines.size(); ++i) {
    if (exact_lines[i].rfind("t=0.000000, e_", 0) == 0) {
      EXPECT_EQ(fast_lines[i].substr(0, 20), exact_lines[i].substr(0, 20));
    } else {
      EXPECT_EQ(fast_lines[i], exact_lines[i]) << "line " << i;
    }
  }
  for (const char* name : {"numericat", "realnumericat"}) {
    const std::vector<double> e = values_of(read_file(exact_dir.file(name)));
    const std::vector<double> f = values_of(read_file(fast_dir.file(name)));
    ASSERT_EQ(f.size(), e.size());
    for (size_t k = 0; k < e.size(); ++k) EXPECT_NEAR(f[k], e[k], 1e-9) << name << " node " << k;
  }
}

TEST(FastRun, SameFilesForEveryThreadCount) {
  const std::vector<std::string> args = {"--fast", "21", "0.01", "0.001", "0.05"};
  TempDir one;
  TempDir eight;
  ASSERT_EQ(run_program(kProgram, args, one.path(), 120, {"OMP_NUM_THREADS=1"}).status, 0);
  const ChildResult r = run_program(kProgram, args, eight.path(), 120, {"OMP_NUM_THREADS=8"});
  ASSERT_EQ(r.status, 0);
  for (const char* name : kDataFiles) {
    EXPECT_EQ(read_file(eight.file(name)), read_file(one.file(name))) << name;
  }
}

}  // namespace
