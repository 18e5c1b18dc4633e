// The blocked, vectorised, parallel solver against its plain reference, bit
// for bit: statuses, estimates, pivots, every matrix element and solutions,
// for awkward sizes, matrices with ties, zeros, -0.0, inf and NaN, zero
// pivots inside and at the edges of panels, every thread count and both the
// AVX2 and the portable kernels; and with every parallel loop split however
// short its range, so that the small cases take every threaded path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "libs/kernels/elimination_kernels.h"
#include "libs/nup_cond.h"
#include "libs/nup_cond/nup_cond_internal.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/reference_lu.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

constexpr int kSentinel = -99;

enum class Kind { Random, Ties, Sparse, SignedZeros, NonFinite, SingularColumn, ZeroRow };

const char* kind_name(Kind kind) {
  switch (kind) {
    case Kind::Random: return "random";
    case Kind::Ties: return "ties";
    case Kind::Sparse: return "sparse";
    case Kind::SignedZeros: return "signed zeros";
    case Kind::NonFinite: return "inf and NaN";
    case Kind::SingularColumn: return "singular column";
    default: return "zero row";
  }
}

std::vector<std::vector<double>> make_matrix(Kind kind, int n, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_int_distribution<int> small(-2, 2);
  std::vector<std::vector<double>> a(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      switch (kind) {
        case Kind::Ties: a[i][j] = small(rng) + (i == j ? 6 : 0); break;
        case Kind::Sparse: a[i][j] = rng() % 10 == 0 ? uniform(rng) : 0.0; break;
        case Kind::SignedZeros:
          a[i][j] = rng() % 3 == 0 ? (rng() % 2 ? -0.0 : 0.0) : uniform(rng);
          break;
        default: a[i][j] = uniform(rng);
      }
    }
  }
  if (kind == Kind::Sparse) {
    for (int i = 0; i < n; ++i) a[i][(i * 7) % n] = 1.0 + uniform(rng);  // nonsingular pattern
  }
  if (kind == Kind::NonFinite && n > 2) {
    a[rng() % n][rng() % n] = INFINITY;
    a[rng() % n][rng() % n] = std::nan("");
    a[rng() % n][rng() % n] = -INFINITY;
  }
  if (kind == Kind::SingularColumn && n > 1) {
    // A zero column stays exactly zero under the updates: a zero pivot at
    // its step.
    const int c = 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1));
    for (int i = 0; i < n; ++i) a[i][c] = 0.0;
  }
  if (kind == Kind::ZeroRow) {
    const int r = static_cast<int>(rng() % static_cast<unsigned>(n));
    for (int j = 0; j < n; ++j) a[r][j] = 0.0;
  }
  return a;
}

bool same_bits_or_both_nan(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return bits_of(x) == bits_of(y);
}

struct Factorization {
  explicit Factorization(const std::vector<std::vector<double>>& rows)
      : n(static_cast<int>(rows.size())), a(n, n), p(n, kSentinel) {
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) a[i][j] = rows[i][j];
    }
  }
  int n;
  DMatrix a;
  std::vector<int> p;
  double rcond = -1.0;
  int status = 0;
};

void expect_same(const Factorization& fast, const Factorization& ref) {
  ASSERT_EQ(fast.status, ref.status);
  EXPECT_TRUE(same_bits_or_both_nan(fast.rcond, ref.rcond)) << fast.rcond << " vs " << ref.rcond;
  EXPECT_EQ(fast.p, ref.p);
  int mismatches = 0;
  for (int i = 0; i < fast.n; ++i) {
    for (int j = 0; j < fast.n; ++j) {
      if (!same_bits_or_both_nan(fast.a.data[i][j], ref.a.data[i][j]) && ++mismatches <= 5) {
        ADD_FAILURE() << "element " << i << "," << j << ": " << fast.a.data[i][j] << " vs "
                      << ref.a.data[i][j];
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct Setting {
  int threads;
  bool portable;
  bool split;  // every parallel loop split over all threads, however short
};

class FastSolver : public testing::TestWithParam<Setting> {
 protected:
  void SetUp() override {
    switches_.split_every_loop(GetParam().split);
    switches_.portable_kernels(GetParam().portable);
  }
  TestSwitches switches_{GetParam().threads};
};

TEST_P(FastSolver, FactorAndSolveMatchThePlainAlgorithmBitForBit) {
  const std::uint64_t seed = 777;
  std::mt19937_64 rng(seed);
  const int sizes[] = {1, 2, 3, 7, 8, 9, 17, 63, 64, 65, 127, 128, 129, 130, 200, 257, 300};
  const Kind kinds[] = {Kind::Random,    Kind::Ties,           Kind::Sparse, Kind::SignedZeros,
                        Kind::NonFinite, Kind::SingularColumn, Kind::ZeroRow};
  for (int n : sizes) {
    for (Kind kind : kinds) {
      SCOPED_TRACE(std::string(kind_name(kind)) + ", n = " + std::to_string(n) + ", seed " +
                   std::to_string(seed));
      const std::vector<std::vector<double>> rows = make_matrix(kind, n, rng);
      Factorization fast(rows);
      Factorization ref(rows);
      fast.status = Factor(fast.a.data, n, &fast.rcond, fast.p.data());
      ref.status = reference_Factor(ref.a.data, n, &ref.rcond, ref.p.data());
      expect_same(fast, ref);
      if (ref.status != kFactorOk) continue;
      std::vector<double> b(n);
      for (double& v : b) v = static_cast<double>(rng() % 1000) / 7.0 - 50.0;
      std::vector<double> b_ref = b;
      Solve(fast.a.data, n, fast.p.data(), b.data());
      reference_Solve(ref.a.data, n, ref.p.data(), b_ref.data());
      for (int i = 0; i < n; ++i) ASSERT_TRUE(same_bits_or_both_nan(b[i], b_ref[i])) << i;
    }
  }
}

// A zero pivot at chosen steps, at and around panel edges (-1: none). At
// order 600 the columns beyond the second panel form two column blocks (the
// second partial, prepared in three slices of columns, the last partial),
// their rows four tiles and the panel's own columns sixteen smaller ones (the
// last of each partial): while a panel is factored, the
// threads share out the previous panel's steps on the columns beyond it in
// those units, and a zero pivot in the panel factored meanwhile, at its edges
// or in a later panel must still leave the plain state. At order 1410 Factor
// takes eight threads (one per 175 rows) without the split.
struct ZeroPivotCase {
  const char* name;
  int n;
  std::uint64_t seed;
  std::vector<int> columns;
  int fewest_threads;  // run with a setting of at least this many threads only
};

const ZeroPivotCase kZeroPivotCases[] = {
    {"panel edges", 300, 99, {1, 7, 8, 9, 63, 64, 127, 128, 129, 255, 256, 298, 299}, 1},
    {"while the trailing units run", 600, 31, {-1, 200, 255, 256, 511}, 1},
    {"eight threads", 1410, 1410, {-1, 1290}, 8},
};

TEST_P(FastSolver, ZeroPivotLeavesThePlainState) {
  for (const ZeroPivotCase& c : kZeroPivotCases) {
    if (GetParam().threads < c.fewest_threads) continue;
    std::mt19937_64 rng(c.seed);
    for (int column : c.columns) {
      SCOPED_TRACE(std::string(c.name) + ", n = " + std::to_string(c.n) +
                   ", zero pivot in column " + std::to_string(column) + ", seed " +
                   std::to_string(c.seed));
      std::vector<std::vector<double>> rows = make_matrix(Kind::Random, c.n, rng);
      if (column >= 0) {
        for (int i = 0; i < c.n; ++i) rows[i][column] = 0.0;
      }
      Factorization fast(rows);
      Factorization ref(rows);
      fast.status = Factor(fast.a.data, c.n, &fast.rcond, fast.p.data());
      ref.status = reference_Factor(ref.a.data, c.n, &ref.rcond, ref.p.data());
      expect_same(fast, ref);
      EXPECT_EQ(ref.status, column + 1);
    }
  }
}

// Fills a with factors for Solve: entries uniform in (-1, 1), one in
// zero_in of them 0.0 and as many -0.0, and a diagonal in (1, 3).
void fill_made_up_factors(DMatrix& a, unsigned zero_in, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int i = 0; i < a.rows; ++i) {
    for (int j = 0; j < a.cols; ++j) {
      const unsigned pick = rng() % (2 * zero_in);
      a[i][j] = pick == 0 ? 0.0 : pick == 1 ? -0.0 : uniform(rng);
    }
    a[i][i] = 2.0 + uniform(rng);
  }
}

// Solve against the plain order on the same factors and right-hand side b,
// bit for bit (NaN against NaN).
void expect_solve_as_plain(const DMatrix& a, const std::vector<int>& p, std::vector<double> b) {
  std::vector<double> b_ref = b;
  Solve(a.data, a.rows, p.data(), b.data());
  reference_Solve(a.data, a.rows, p.data(), b_ref.data());
  for (int i = 0; i < a.rows; ++i) ASSERT_TRUE(same_bits_or_both_nan(b[i], b_ref[i])) << i;
}

// Solve on made-up factors: any matrix and any pivot vector with
// k <= p[k] <= n-1 define its arithmetic. Pivot vectors of every shape:
// partners inside the current block, a block or two below, far below, at
// the last row, at every step and none; partners on both sides of the edges
// of the 64-position words in which the forward elimination marks pending
// positions, pending again and again. Zeros and -0.0 in the factors and the
// right-hand side (a NaN anywhere would make the whole solution NaN). The
// forward elimination's room for pending rows cut down, so that it goes on
// by blocks from different steps; its helper threads for the prefixes at
// the orders where it takes them, at every order, and stalled.
struct PivotShape {
  const char* name;
  int (*partner)(int k, int n, std::mt19937_64& rng);
};

const PivotShape kMany = {"many exchanges", [](int k, int n, std::mt19937_64& r) {
                            const unsigned pick = r() % 8;
                            return pick < 2    ? k
                                   : pick == 2 ? n - 1
                                   : pick == 3 ? std::min(n - 1, k + 1)
                                               : k + static_cast<int>(r() % (n - k));
                          }};
const PivotShape kWordEdges = {"word edges", [](int k, int n, std::mt19937_64&) {
                                 // The word edge at or after k, or the position just before it.
                                 const int edge = std::min(n - 1, (k / 64 + 1) * 64);
                                 return k % 2 == 0 || edge - 1 <= k ? edge : edge - 1;
                               }};
const PivotShape kNone = {"none", [](int k, int, std::mt19937_64&) { return k; }};
const PivotShape kNext = {"next", [](int k, int, std::mt19937_64&) { return k + 1; }};
const PivotShape kInBlock = {"in block", [](int k, int n, std::mt19937_64& r) {
                               return std::min(n - 1, k + static_cast<int>(r() % kPrefixBlock));
                             }};
const PivotShape kBlocksBelow = {"blocks below", [](int k, int n, std::mt19937_64& r) {
                                   return std::min(
                                       n - 1, k + kPrefixBlock * static_cast<int>(1 + r() % 2));
                                 }};
const PivotShape kLast = {"last", [](int, int n, std::mt19937_64&) { return n - 1; }};
const PivotShape kMixed = {
    "mixed", [](int k, int n, std::mt19937_64& r) {
      const unsigned pick = r() % 4;
      return pick == 0 ? k : pick == 1 ? n - 1 : k + static_cast<int>(r() % (n - k));
    }};

enum class Helpers { ByOrder, EveryOrder, Stalled };

struct MadeUpSolveCase {
  std::vector<const PivotShape*> shapes;
  std::vector<int> sizes;
  unsigned zero_in;  // one in zero_in factor entries 0.0, as many -0.0
  std::vector<int> rooms;
  std::vector<Helpers> helpers;
};

const MadeUpSolveCase kMadeUpSolveCases[] = {
    {{&kMany},
     {2, 3, 4, 5, 9, 64, 65, 127, 128, 129, 131, 192, 193, 300, 601},
     8,
     {0, 1, 4, 5, 9, 33},
     {Helpers::ByOrder, Helpers::EveryOrder}},
    {{&kWordEdges}, {65, 129, 200, 1030}, 8, {0}, {Helpers::EveryOrder, Helpers::Stalled}},
    // The orders where the helpers take part by themselves.
    {{&kNone, &kNext, &kInBlock, &kBlocksBelow, &kLast, &kMixed},
     {kMinHelpedOrder - 1, kMinHelpedOrder, 1151, 2 * kMinHelpedOrder + 1},
     32,
     {0},
     {Helpers::ByOrder, Helpers::Stalled}},
};

const char* helpers_name(Helpers helpers) {
  switch (helpers) {
    case Helpers::ByOrder: return "helpers by order";
    case Helpers::EveryOrder: return "helpers at every order";
    default: return "helpers stalled";
  }
}

TEST_P(FastSolver, SolveOnMadeUpFactorsMatchesThePlainOrder) {
  const std::uint64_t seed = 4242;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (const MadeUpSolveCase& c : kMadeUpSolveCases) {
    for (int n : c.sizes) {
      DMatrix a(n, n);
      fill_made_up_factors(a, c.zero_in, rng);
      for (const PivotShape* shape : c.shapes) {
        std::vector<int> p(n);
        for (int k = 0; k + 1 < n; ++k) p[k] = shape->partner(k, n, rng);
        p[n - 1] = -1;
        for (int room : c.rooms) {
          for (Helpers helpers : c.helpers) {
            SCOPED_TRACE(std::string(shape->name) + ", n = " + std::to_string(n) + ", room " +
                         std::to_string(room) + ", " + helpers_name(helpers) + ", seed " +
                         std::to_string(seed));
            switches_.pending_rows(room)
                .helpers_at_every_order(helpers != Helpers::ByOrder)
                .stall_helpers(helpers == Helpers::Stalled);
            std::vector<double> b(n);
            for (double& v : b) v = rng() % 16 == 0 ? -0.0 : uniform(rng);
            expect_solve_as_plain(a, p, b);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// With the helpers stalled, the calling thread takes rows over from them and
// their commits fail, solve after solve; the results stay the plain ones.
TEST_P(FastSolver, SolveTakesRowsOverFromStalledHelpers) {
  if (GetParam().threads == 1) GTEST_SKIP() << "no helpers on one thread";
  std::mt19937_64 rng(1151);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const int n = 1151;
  DMatrix a(n, n);
  fill_made_up_factors(a, 32, rng);
  std::vector<int> p(n);
  for (int k = 0; k + 1 < n; ++k) p[k] = kMixed.partner(k, n, rng);
  p[n - 1] = -1;
  switches_.stall_helpers(true);
  const long failed_before = failed_prefix_commits_for_tests();
  // Five solves at least; on a loaded machine a helper may not be scheduled
  // before the caller has taken every row, so go on until one commit failed.
  for (int solve = 0;
       solve < 5 || (failed_prefix_commits_for_tests() == failed_before && solve < 200);
       ++solve) {
    SCOPED_TRACE("solve " + std::to_string(solve));
    std::vector<double> b(n);
    for (double& v : b) v = uniform(rng);
    expect_solve_as_plain(a, p, b);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(failed_prefix_commits_for_tests(), failed_before);
}

// Every loop split, so that the rows (nodes) fall into chunks whose edges lie
// inside groups of four rows; finite data, so that a row summed in another
// order or with another row's terms shows; then with a NaN coefficient, which
// every output must carry as the plain sums do.
TEST_P(FastSolver, ProductAndExpansionMatchThePlainSums) {
  switches_.split_every_loop(true);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (int n : {0, 1, 3, 5, 9, 17, 38, 100, 401}) {
    for (bool with_nan : {false, true}) {
      SCOPED_TRACE("n = " + std::to_string(n) + (with_nan ? ", a NaN coefficient" : ""));
      const int columns = n + kPolynomialTerms;
      DMatrix M(n + 1, columns);
      std::vector<double> v(columns);
      for (int i = 0; i <= n; ++i) {
        for (int m = 0; m < columns; ++m) M[i][m] = rng() % 9 == 0 ? -0.0 : uniform(rng);
      }
      for (double& x : v) x = uniform(rng);
      if (with_nan) v[columns / 2] = std::nan("");
      std::vector<double> out(n + 2, 3.0);
      std::vector<double> ref(n + 2, 3.0);
      mult_matrix_vec(M.data, v.data(), n, out.data());
      reference_mult_matrix_vec(M.data, v.data(), n, ref.data());
      for (int i = 0; i < n + 2; ++i) ASSERT_TRUE(same_bits_or_both_nan(out[i], ref[i])) << i;

      std::vector<double> x(n);
      std::vector<double> y(n);
      for (int i = 0; i < n; ++i) {
        x[i] = uniform(rng);
        y[i] = i % 7 == 0 && i > 0 ? y[i - 1] : uniform(rng);  // some repeated offsets
      }
      std::fill(out.begin(), out.end(), 3.0);
      std::fill(ref.begin(), ref.end(), 3.0);
      reconstruye(x.data(), y.data(), v.data(), 0.0, n, out.data());
      reference_reconstruye(x.data(), y.data(), v.data(), n, ref.data());
      for (int i = 0; i < n + 2; ++i) ASSERT_TRUE(same_bits_or_both_nan(out[i], ref[i])) << i;
    }
  }
}

// The register-blocked update alone against its literal loop, both kernels:
// row widths around the tile widths (and not a multiple of the pack group),
// row counts around the tile height, steps 1 … 128, the range taken in one
// call or in two at a group edge (as the elimination's column blocks do),
// and multipliers, pivot values and row elements of 0.0, -0.0, inf and NaN;
// zero multipliers also in a few whole rows only, so that register tiles
// without a zero (the first among them) lie next to tiles with rows that skip
// every step; a lone zero at the last step; and columns right of the range
// that must keep their values.
struct KernelCase {
  const char* name;
  int nrows;
  int steps;
  int c0;
  int c1;
  bool zeros;      // 0.0 and -0.0 among multipliers, pivot values and rows
  bool nonfinite;  // an inf, a -inf and a NaN among each of them
  // With zeros: zero multipliers only in the rows that take no step.
  bool zero_rows_only;
  // Row 2's multiplier of the last step the only zero, that step's pivot
  // values inf: taking the step instead of skipping it gives NaN.
  bool lone_last_zero;
};

const KernelCase kKernelCases[] = {
    {"no steps", 3, 0, 0, 20, false, false, false, false},
    {"one element", 1, 1, 0, 1, false, false, false, false},
    {"one group", 4, 3, 0, 8, false, true, false, false},
    {"short tail", 3, 5, 2, 9, true, true, false, false},
    {"two groups", 5, 2, 0, 16, true, true, false, false},
    {"under a tile", 2, 7, 0, 23, true, true, false, false},
    {"one tile", 7, 16, 0, 24, true, true, false, false},
    {"tile and tail", 6, 9, 1, 26, true, false, false, false},
    {"tile and group", 9, 128, 0, 32, true, true, false, false},
    {"six rows", 6, 20, 0, 16, true, true, false, false},
    {"tile and four rows", 10, 31, 0, 40, true, true, false, false},
    {"two tiles less one", 11, 64, 4, 61, true, true, false, false},
    {"two tiles", 12, 128, 0, 8, true, true, false, false},
    {"wide, odd rows", 127, 33, 3, 300, true, true, false, false},
    {"full batch", 126, 128, 0, 517, false, false, false, false},
    {"full batch, no zeros", 126, 128, 0, 517, false, true, false, false},
    {"full batch, zeros", 126, 127, 5, 270, true, true, false, false},
    {"most rows, zero rows", 128, 128, 0, 70, true, true, true, false},
    {"next panel's tile", 30, 64, 3, 130, true, true, false, false},
    {"zero rows", 40, 17, 0, 24, true, false, true, false},
    {"single row", 1, 128, 0, 70, true, true, false, false},
    {"lone zero, last of odd steps", 8, 31, 0, 24, false, false, false, true},
    {"lone zero, last of even steps", 8, 32, 0, 24, false, false, false, true},
};

// Values of scale·uniform; with zeros an eighth of them 0.0 or -0.0 (a
// quarter for multipliers), with nonfinite one inf, one -inf and one NaN at
// random places: rare enough that most elements stay finite.
void fill_values(const std::vector<double*>& where, double scale, const KernelCase& kc,
                 bool multipliers, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  const unsigned zero_one_in = multipliers ? 4 : 8;
  for (double* v : where) {
    *v = scale * uniform(rng);
    if (kc.zeros && rng() % zero_one_in == 0) *v = rng() % 2 ? 0.0 : -0.0;
  }
  if (!kc.nonfinite) return;
  for (double odd : {static_cast<double>(INFINITY), -static_cast<double>(INFINITY), std::nan("")})
    *where[rng() % where.size()] = odd;
}

TEST(UpdateKernel, MatchesTheLiteralLoopBitForBit) {
  const std::uint64_t seed = 31;
  std::mt19937_64 rng(seed);
  for (const KernelCase& kc : kKernelCases) {
    SCOPED_TRACE(std::string(kc.name) + ", seed " + std::to_string(seed));
    constexpr int kGuardColumns = kPackWidth + 1;
    const int width = kc.c1 + kGuardColumns;
    std::vector<std::vector<double>> pivot_rows(kc.steps, std::vector<double>(width));
    std::vector<const double*> pivots(kc.steps);
    std::vector<double*> cells;
    for (int s = 0; s < kc.steps; ++s) {
      for (double& v : pivot_rows[s]) cells.push_back(&v);
      pivots[s] = pivot_rows[s].data();
    }
    fill_values(cells, 1.0, kc, false, rng);
    const int t_stride = 4 * kc.steps + 4;  // tiles' multipliers need not be adjacent
    std::vector<double> t(static_cast<size_t>((kc.nrows + 3) / 4) * t_stride, 7.0);
    auto multiplier = [&](int i, int s) -> double& {
      return t[(i / 4) * t_stride + s * 4 + i % 4];
    };
    cells.clear();
    for (int i = 0; i < kc.nrows; ++i) {
      for (int s = 0; s < kc.steps; ++s) cells.push_back(&multiplier(i, s));
    }
    KernelCase multipliers_case = kc;
    multipliers_case.zeros = kc.zeros && !kc.zero_rows_only;
    fill_values(cells, 0.5, multipliers_case, true, rng);
    if (kc.zeros) {
      // Some rows take no step at all: their -0.0, inf and NaN stay. Alone,
      // they are 13 apart from row 9 on, so that every other 6-row register
      // tile, the first among them, overlaps no 4-row multiplier tile with a
      // zero and takes the fast path.
      const int first = kc.zero_rows_only ? 9 : 1;
      const int apart = kc.zero_rows_only ? 13 : 5;
      for (int i = first; i < kc.nrows; i += apart) {
        for (int s = 0; s < kc.steps; ++s) multiplier(i, s) = s % 2 ? 0.0 : -0.0;
      }
    }
    if (kc.lone_last_zero) {
      multiplier(2, kc.steps - 1) = 0.0;
      for (double& v : pivot_rows[kc.steps - 1]) v = INFINITY;
    }
    std::vector<std::vector<double>> start(kc.nrows, std::vector<double>(width));
    cells.clear();
    for (auto& row : start) {
      for (double& v : row) cells.push_back(&v);
    }
    fill_values(cells, 2.0, kc, false, rng);
    const double guards[] = {1.5, -0.0, std::nan("")};
    for (auto& row : start) {
      for (int c = kc.c1; c < width; ++c) row[c] = guards[c % 3];
    }
    // The literal operation: step by step, each row skipped where its
    // multiplier is exactly zero.
    std::vector<std::vector<double>> expected = start;
    for (int i = 0; i < kc.nrows; ++i) {
      for (int s = 0; s < kc.steps; ++s) {
        const double ts = multiplier(i, s);
        if (ts == 0.0) continue;
        for (int c = kc.c0; c < kc.c1; ++c)
          expected[i][c] = expected[i][c] - pivot_rows[s][c] * ts;
      }
    }
    const int groups = (kc.c1 - kc.c0 + kPackWidth - 1) / kPackWidth;
    std::vector<double> packed(static_cast<size_t>(kc.steps) * groups * kPackWidth);
    pack_pivot_rows(pivots.data(), kc.steps, kc.c0, kc.c1, packed.data());
    const int split = std::min(kc.c1, kc.c0 + (groups / 2) * kPackWidth);
    for (bool portable : {false, true}) {
      for (bool in_two : {false, true}) {
        SCOPED_TRACE(std::string(portable ? "portable" : "best") + (in_two ? ", in two" : ""));
        use_portable_kernels(portable);
        std::vector<std::vector<double>> got = start;
        std::vector<double*> rows(kc.nrows);
        for (int i = 0; i < kc.nrows; ++i) rows[i] = got[i].data();
        if (in_two) {
          rows_update(rows.data(), kc.nrows, packed.data(), t.data(), t_stride, kc.steps, kc.c0,
                      split);
          rows_update(rows.data(), kc.nrows,
                      packed.data() + static_cast<size_t>(split - kc.c0) * kc.steps, t.data(),
                      t_stride, kc.steps, split, kc.c1);
        } else {
          rows_update(rows.data(), kc.nrows, packed.data(), t.data(), t_stride, kc.steps, kc.c0,
                      kc.c1);
        }
        use_portable_kernels(false);
        int mismatches = 0;
        for (int i = 0; i < kc.nrows; ++i) {
          for (int c = 0; c < width; ++c) {
            if (!same_bits_or_both_nan(got[i][c], expected[i][c]) && ++mismatches <= 5)
              ADD_FAILURE() << "row " << i << ", column " << c << ": " << got[i][c] << " vs "
                            << expected[i][c];
          }
        }
        EXPECT_EQ(mismatches, 0);
      }
    }
  }
}

// The elimination's per-chunk results have room for the threads there were
// when its workspace was made. With more threads by the time it runs (a
// count changed by another caller), the pivot search keeps to that room:
// the same bits as the plain algorithm, and nothing written past it (the
// room is lent a longer array here, whose tail must stay untouched).
TEST(FactorWorkspace, PivotSearchKeepsToTheRoomItWasMadeFor) {
  struct Change {
    const char* name;
    int made_with;
    int run_with;
  };
  const Change changes[] = {{"OneToEight", 1, 8}, {"TwoToFifteen", 2, 15}, {"EightToThree", 8, 3}};
  const int n = 203;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    TestSwitches switches(c.made_with);
    switches.split_every_loop(true);
    std::mt19937_64 rng(203);
    const std::vector<std::vector<double>> rows = make_matrix(Kind::Random, n, rng);
    Factorization fast(rows);
    Factorization ref(rows);
    FactorWorkspace ws = make_factor_workspace(n);
    ASSERT_EQ(ws.chunk_room, c.made_with);
    std::vector<int> room(32, kSentinel);
    int* own_room = ws.chunk_best;
    ws.chunk_best = room.data();
    switches.threads(c.run_with);
    fast.p[n - 1] = 1;  // as Factor sets it before the elimination
    fast.status = eliminate(fast.a.data, n, fast.p.data(), ws, nullptr);
    ws.chunk_best = own_room;
    free_factor_workspace(ws, n);
    for (int k = c.made_with; k < 32; ++k) EXPECT_EQ(room[k], kSentinel) << "past the room: " << k;
    ref.status = reference_Factor(ref.a.data, n, &ref.rcond, ref.p.data());
    fast.rcond = ref.rcond;  // eliminate estimates nothing
    expect_same(fast, ref);
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, FastSolver,
                         testing::Values(Setting{1, false, false}, Setting{2, false, false},
                                         Setting{3, false, false}, Setting{8, false, false},
                                         Setting{1, true, false}, Setting{3, true, false},
                                         Setting{2, false, true}, Setting{3, true, true},
                                         Setting{3, false, true}),
                         [](const testing::TestParamInfo<Setting>& p) {
                           return std::to_string(p.param.threads) + "Threads" +
                                  (p.param.portable ? "Portable" : "Best") +
                                  (p.param.split ? "Split" : "");
                         });

}  // namespace
