// Every vector form of the kernels the processor has, held against the
// portable form bit for bit: the elimination's update (register tiles and
// their edges, masked tails, zero multipliers skipped, -0.0, inf and NaN),
// the single-row update, the column-by-column step with its pivot search,
// the fast solve's lanes and the product; then Factor
// and Solve against the plain algorithm, and the recorded runs, with each
// form forced at several thread counts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ad_exp_tps/blow_up_warning.h"
#include "libs/kernels/elimination_kernels.h"
#include "libs/kernels/lane_kernels.h"
#include "libs/kernels/simd_form.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/reference_lu.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

bool same_bits_or_both_nan(double x, double y) {
  if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
  return bits_of(x) == bits_of(y);
}

// Uniform values in (-scale, scale); one in zero_in of them 0.0 or -0.0
// (none for 0), and with nonfinite an inf, a -inf and a NaN among them.
void fill(std::vector<double>& v, double scale, unsigned zero_in, bool nonfinite,
          std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(-scale, scale);
  for (double& x : v) {
    x = uniform(rng);
    if (zero_in > 0 && rng() % zero_in == 0) x = rng() % 2 ? 0.0 : -0.0;
  }
  if (!nonfinite || v.size() < 3) return;
  for (double odd : {static_cast<double>(INFINITY), -static_cast<double>(INFINITY), std::nan("")})
    v[rng() % v.size()] = odd;
}

// Counts the elements of got that differ from want (NaN matches NaN),
// reporting the first few.
int mismatches(const std::vector<double>& got, const std::vector<double>& want) {
  int count = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!same_bits_or_both_nan(got[i], want[i]) && ++count <= 5)
      ADD_FAILURE() << "element " << i << ": " << got[i] << " vs " << want[i];
  }
  return count;
}

// The kernel routines and whether each has an AVX2 form of its own (without
// one, the AVX2 choice runs the portable form).
struct RoutineForms {
  KernelRoutine routine;
  const char* name;
  bool has_avx2;
};

const RoutineForms kRoutines[] = {
    {KernelRoutine::kRowsUpdate, "rows_update", true},
    {KernelRoutine::kRowUpdate, "row_update", true},
    {KernelRoutine::kLeafStep, "leaf_step", false},
    {KernelRoutine::kLanes, "lanes", true},
    {KernelRoutine::kRowSums, "row_sums", false},
};

const RoutineForms& forms_of(KernelRoutine routine) { return kRoutines[static_cast<int>(routine)]; }

// The form `routine` must dispatch to while `chosen` is in force.
SimdForm expected_form(KernelRoutine routine, SimdForm chosen) {
  return chosen == SimdForm::kAvx2 && !forms_of(routine).has_avx2 ? SimdForm::kPortable : chosen;
}

// Since the record was turned on, `routine` ran only in the form it must run
// while `chosen` is in force (and at least once).
void expect_dispatched(KernelRoutine routine, SimdForm chosen) {
  const SimdForm want = expected_form(routine, chosen);
  for (SimdForm form : {SimdForm::kPortable, SimdForm::kAvx2, SimdForm::kAvx512}) {
    const long calls = kernel_form_calls_for_tests(routine, form);
    if (form == want) {
      EXPECT_GT(calls, 0) << forms_of(routine).name << " never ran in " << simd_form_name(form)
                          << " with " << simd_form_name(chosen) << " chosen";
    } else {
      EXPECT_EQ(calls, 0) << forms_of(routine).name << " ran in " << simd_form_name(form)
                          << " with " << simd_form_name(chosen) << " chosen";
    }
  }
}

// Runs body with the portable form, then with `form`, each time checking
// that `routine` dispatched to the form in force, and restores the form
// under test.
template <typename Body>
void portable_then(SimdForm form, KernelRoutine routine, Body&& body) {
  for (SimdForm in_force : {SimdForm::kPortable, form}) {
    ASSERT_TRUE(force_simd_form(in_force));
    count_kernel_forms_for_tests(true);
    body();
    expect_dispatched(routine, in_force);
    count_kernel_forms_for_tests(false);
  }
}

class KernelForm : public testing::TestWithParam<SimdForm> {
 protected:
  void SetUp() override {
    if (!force_simd_form(GetParam())) GTEST_SKIP() << "the processor lacks this form";
  }
  void TearDown() override {
    (void)force_simd_form(best_simd_form());
    count_kernel_forms_for_tests(false);
    set_thread_count(1);
  }
};

// The elimination's update: row counts around both tile heights (6 and 12)
// and the most one call takes, column ranges around the pack group (8) and
// the AVX-512 strip (16) with every tail length, at odd starts; zero
// multipliers spread, or only in whole rows of every other register tile
// (so that tiles on the fast path lie beside tiles that skip every step),
// or alone at the last step with an inf pivot row (taken instead of skipped,
// it gives NaN); guard columns right of the range keep their values.
struct UpdateShape {
  const char* name;
  int nrows, steps, c0, c1;
  enum Zeros { kNone, kSpread, kWholeRows, kLoneLast } zeros;
  bool nonfinite;
};

const UpdateShape kUpdateShapes[] = {
    {"no steps", 5, 0, 0, 20, UpdateShape::kNone, false},
    {"one element", 1, 1, 0, 1, UpdateShape::kNone, false},
    {"seven columns", 3, 5, 2, 9, UpdateShape::kSpread, true},
    {"one group", 12, 3, 0, 8, UpdateShape::kSpread, true},
    {"group and one", 13, 9, 1, 10, UpdateShape::kSpread, true},
    {"strip less one", 11, 16, 0, 15, UpdateShape::kSpread, true},
    {"one strip", 12, 17, 0, 16, UpdateShape::kSpread, true},
    {"strip and one", 12, 31, 3, 20, UpdateShape::kSpread, true},
    {"strip and group", 24, 64, 0, 24, UpdateShape::kSpread, true},
    {"strips and tails", 25, 128, 5, 52, UpdateShape::kSpread, true},
    {"two tiles less one", 23, 2, 0, 33, UpdateShape::kSpread, false},
    {"whole batch", 120, 128, 0, 256, UpdateShape::kNone, true},
    {"whole batch, tail", 120, 127, 3, 270, UpdateShape::kSpread, true},
    {"most rows", 128, 128, 0, 70, UpdateShape::kWholeRows, true},
    {"zero rows, odd count", 61, 33, 2, 47, UpdateShape::kWholeRows, false},
    {"lone zero, odd steps", 14, 31, 0, 23, UpdateShape::kLoneLast, false},
    {"lone zero, even steps", 14, 32, 0, 23, UpdateShape::kLoneLast, false},
};

TEST_P(KernelForm, RowsUpdateMatchesThePortableForm) {
  const std::uint64_t seed = 512;
  std::mt19937_64 rng(seed);
  for (const UpdateShape& sh : kUpdateShapes) {
    SCOPED_TRACE(std::string(sh.name) + ", seed " + std::to_string(seed));
    const int width = sh.c1 + 9;  // guard columns
    std::vector<double> pivot_values(static_cast<size_t>(sh.steps) * width);
    fill(pivot_values, 1.0, sh.zeros == UpdateShape::kSpread ? 8 : 0, sh.nonfinite, rng);
    std::vector<const double*> pivots(sh.steps);
    for (int s = 0; s < sh.steps; ++s) pivots[s] = pivot_values.data() + s * width;
    const int t_stride = 4 * sh.steps + 4;
    std::vector<double> t(static_cast<size_t>((sh.nrows + 3) / 4) * t_stride);
    fill(t, 0.5, sh.zeros == UpdateShape::kSpread ? 4 : 0, sh.nonfinite, rng);
    auto multiplier = [&](int i, int s) -> double& {
      return t[(i / 4) * t_stride + s * 4 + i % 4];
    };
    if (sh.zeros == UpdateShape::kWholeRows) {
      for (int i = 13; i < sh.nrows; i += 24) {
        for (int s = 0; s < sh.steps; ++s) multiplier(i, s) = s % 2 ? 0.0 : -0.0;
      }
    }
    if (sh.zeros == UpdateShape::kLoneLast) {
      multiplier(13, sh.steps - 1) = 0.0;
      for (int c = 0; c < width; ++c) pivot_values[(sh.steps - 1) * width + c] = INFINITY;
    }
    const int groups = (sh.c1 - sh.c0 + kPackWidth - 1) / kPackWidth;
    std::vector<double> packed(static_cast<size_t>(sh.steps) * groups * kPackWidth + 1);
    pack_pivot_rows(pivots.data(), sh.steps, sh.c0, sh.c1, packed.data());
    std::vector<double> start(static_cast<size_t>(sh.nrows) * width);
    fill(start, 2.0, sh.zeros == UpdateShape::kNone ? 0 : 8, sh.nonfinite, rng);
    std::vector<std::vector<double>> results;
    portable_then(GetParam(), KernelRoutine::kRowsUpdate, [&] {
      std::vector<double> got = start;
      std::vector<double*> rows(sh.nrows);
      for (int i = 0; i < sh.nrows; ++i) rows[i] = got.data() + i * width;
      rows_update(rows.data(), sh.nrows, packed.data(), t.data(), t_stride, sh.steps, sh.c0, sh.c1);
      results.push_back(got);
    });
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(mismatches(results[1], results[0]), 0);
  }
}

// One row, every range length 0 … 33 from three starts, with zeros, -0.0,
// inf and NaN in both rows and multipliers 0.0, -0.0 and inf.
TEST_P(KernelForm, RowUpdateMatchesThePortableForm) {
  std::mt19937_64 rng(8);
  for (double t : {0.37, -1.5e300, 0.0, -0.0, static_cast<double>(INFINITY)}) {
    for (int c0 : {0, 1, 7}) {
      for (int length = 0; length <= 33; ++length) {
        SCOPED_TRACE("t " + std::to_string(t) + ", from " + std::to_string(c0) + ", length " +
                     std::to_string(length));
        std::vector<double> pivot(c0 + length + 9);
        std::vector<double> start(pivot.size());
        fill(pivot, 1.0, 6, length > 3, rng);
        fill(start, 1.0, 6, length > 3, rng);
        std::vector<std::vector<double>> results;
        portable_then(GetParam(), KernelRoutine::kRowUpdate, [&] {
          std::vector<double> row = start;
          row_update(row.data(), pivot.data(), t, c0, c0 + length);
          results.push_back(row);
        });
        ASSERT_EQ(results.size(), 2u);
        ASSERT_EQ(mismatches(results[1], results[0]), 0);
      }
    }
  }
}

// One column-by-column step: every width, with and without the search;
// multipliers that are exactly zero (a row of 0.0 or -0.0 in the column,
// its other values inf or NaN, which a product by zero would spoil), ties
// in magnitude (the first wins), NaN and -0.0 in the searched column.
TEST_P(KernelForm, LeafStepMatchesThePortableForm) {
  std::mt19937_64 rng(11);
  for (int width = 1; width <= kMaxLeafWidth; ++width) {
    for (bool search : {false, true}) {
      if (search && width < 2) continue;
      for (int nrows : {1, 2, 9, 40}) {
        SCOPED_TRACE("width " + std::to_string(width) + ", " + std::to_string(nrows) + " rows" +
                     (search ? ", search" : ""));
        const int k = 3;
        const int stride = k + width + 5;
        std::vector<double> values(static_cast<size_t>(nrows) * stride);
        fill(values, 4.0, 5, nrows > 2, rng);
        for (int i = 0; i < nrows; i += 4) {
          values[i * stride + k] = i % 8 ? 0.0 : -0.0;
          for (int j = 1; j < width; ++j) values[i * stride + k + j] = j % 2 ? INFINITY : NAN;
        }
        for (int i = 2; i < nrows; i += 5) values[i * stride + k + 1] = 3.0 * (i % 2 ? 1 : -1);
        std::vector<double> pivot(width + 3);
        fill(pivot, 1.0, 0, false, rng);
        pivot[0] = 0.75;
        std::vector<std::vector<double>> results;
        std::vector<int> best;
        portable_then(GetParam(), KernelRoutine::kLeafStep, [&] {
          std::vector<double> got = values;
          std::vector<double*> rows(nrows);
          for (int i = 0; i < nrows; ++i) rows[i] = got.data() + i * stride;
          best.push_back(leaf_step(rows.data(), nrows, k, pivot.data(), width, search));
          results.push_back(got);
        });
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(best[1], best[0]);
        ASSERT_EQ(mismatches(results[1], results[0]), 0);
      }
    }
  }
}

// The fast solve's lanes: 1 … 4 rows, 0 … 5 groups of lanes from an odd
// start, both directions, onto lanes that already hold sums.
TEST_P(KernelForm, LanesMatchThePortableForm) {
  std::mt19937_64 rng(9);
  for (int nrows = 1; nrows <= 4; ++nrows) {
    for (int groups = 0; groups <= 5; ++groups) {
      for (bool descending : {false, true}) {
        SCOPED_TRACE(std::to_string(nrows) + " rows, " + std::to_string(groups) + " groups" +
                     (descending ? ", descending" : ""));
        const int c0 = 3;
        const int c1 = c0 + groups * kLanes;
        std::vector<double> values(static_cast<size_t>(nrows) * (c1 + 2));
        std::vector<double> v(c1 + 2);
        std::vector<double> start(static_cast<size_t>(nrows) * kLanes);
        fill(values, 1.0, 5, groups > 2, rng);
        fill(v, 1.0, 5, false, rng);
        fill(start, 1.0, 5, false, rng);
        std::vector<const double*> rows(nrows);
        for (int r = 0; r < nrows; ++r) rows[r] = values.data() + r * (c1 + 2);
        std::vector<std::vector<double>> results;
        portable_then(GetParam(), KernelRoutine::kLanes, [&] {
          std::vector<double> lanes = start;
          if (descending) {
            lanes_descending(rows.data(), nrows, v.data(), c0, c1, lanes.data());
          } else {
            lanes_ascending(rows.data(), nrows, v.data(), c0, c1, lanes.data());
          }
          results.push_back(lanes);
        });
        ASSERT_EQ(results.size(), 2u);
        ASSERT_EQ(mismatches(results[1], results[0]), 0);
      }
    }
  }
}

// The product against its plain sums, rows and columns around the vector
// widths, -0.0 among the entries and a NaN in the vector.
TEST_P(KernelForm, ProductMatchesThePlainSums) {
  std::mt19937_64 rng(10);
  for (int n : {1, 3, 7, 8, 9, 17, 33, 100}) {
    SCOPED_TRACE(n);
    const int columns = n + kPolynomialTerms;
    DMatrix M(n, columns);
    for (int i = 0; i < n; ++i) {
      std::vector<double> row(columns);
      fill(row, 1.0, 9, false, rng);
      for (int m = 0; m < columns; ++m) M[i][m] = row[m];
    }
    std::vector<double> v(columns);
    fill(v, 1.0, 0, false, rng);
    if (n > 8) v[n / 2] = std::nan("");
    for (int threads : {1, 3}) {
      set_thread_count(threads);
      std::vector<double> out(n + 1, 3.0);
      std::vector<double> ref(n + 1, 3.0);
      count_kernel_forms_for_tests(true);
      mult_matrix_vec(M.data, v.data(), n, out.data());
      expect_dispatched(KernelRoutine::kRowSums, GetParam());
      count_kernel_forms_for_tests(false);
      reference_mult_matrix_vec(M.data, v.data(), n, ref.data());
      ASSERT_EQ(mismatches(out, ref), 0) << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KernelForm,
                         testing::Values(SimdForm::kAvx2, SimdForm::kAvx512),
                         [](const testing::TestParamInfo<SimdForm>& p) {
                           return std::string(simd_form_name(p.param));
                         });

// Every form, the portable one too, forced for a whole factorization or run.
class ForcedForm : public KernelForm {};

// Factor and Solve in this form against the plain algorithm, at 1, 2, 3
// and 8 threads: orders around the panel (128) and the trailing units,
// signed zeros, zero pivots at a panel edge and while the trailing units run.
TEST_P(ForcedForm, FactorAndSolveMatchThePlainAlgorithm) {
  const std::uint64_t seed = 27;
  std::mt19937_64 rng(seed);
  struct Case {
    int n;
    unsigned zero_in;
    int zero_column;  // -1 for none
  };
  // At 1400 the threaded trailing update has two column blocks beyond the
  // next panel (the second partial); the zero pivot comes in a later panel.
  const Case cases[] = {{129, 0, -1}, {300, 4, -1}, {300, 0, 128}, {601, 6, -1},
                        {601, 0, 255}, {1400, 0, 1100}};
  for (const Case& c : cases) {
    std::vector<double> entries(static_cast<size_t>(c.n) * c.n);
    fill(entries, 1.0, c.zero_in, false, rng);
    if (c.zero_column >= 0) {
      for (int i = 0; i < c.n; ++i) entries[static_cast<size_t>(i) * c.n + c.zero_column] = 0.0;
    }
    std::vector<double> b(c.n);
    fill(b, 1.0, 0, false, rng);
    DMatrix ref(c.n, c.n);
    for (int i = 0; i < c.n; ++i) {
      for (int j = 0; j < c.n; ++j) ref[i][j] = entries[static_cast<size_t>(i) * c.n + j];
    }
    std::vector<int> p_ref(c.n);
    double rcond_ref = 0.0;
    const int status_ref = reference_Factor(ref.data, c.n, &rcond_ref, p_ref.data());
    std::vector<double> x_ref = b;
    if (status_ref == 0) reference_Solve(ref.data, c.n, p_ref.data(), x_ref.data());
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE("n = " + std::to_string(c.n) + ", " + std::to_string(threads) +
                   " threads, seed " + std::to_string(seed));
      set_thread_count(threads);
      DMatrix a(c.n, c.n);
      for (int i = 0; i < c.n; ++i) {
        for (int j = 0; j < c.n; ++j) a[i][j] = entries[static_cast<size_t>(i) * c.n + j];
      }
      std::vector<int> p(c.n);
      double rcond = 0.0;
      count_kernel_forms_for_tests(true);
      ASSERT_EQ(Factor(a.data, c.n, &rcond, p.data()), status_ref);
      for (KernelRoutine routine :
           {KernelRoutine::kRowsUpdate, KernelRoutine::kRowUpdate, KernelRoutine::kLeafStep})
        expect_dispatched(routine, GetParam());
      count_kernel_forms_for_tests(false);
      EXPECT_TRUE(same_bits_or_both_nan(rcond, rcond_ref));
      EXPECT_EQ(p, p_ref);
      int wrong = 0;
      for (int i = 0; i < c.n; ++i) {
        for (int j = 0; j < c.n; ++j) wrong += !same_bits_or_both_nan(a[i][j], ref[i][j]);
      }
      EXPECT_EQ(wrong, 0);
      if (status_ref != 0) continue;
      std::vector<double> x = b;
      Solve(a.data, c.n, p.data(), x.data());
      EXPECT_EQ(mismatches(x, x_ref), 0);
    }
  }
}

// The recorded runs, with this form asked for in the environment, at 1, 2,
// 3 and 8 threads: transcript and data files byte for byte, nothing on
// stderr but the blow-up warning of the run that blows up.
TEST_P(ForcedForm, RecordedRunsAreUnchanged) {
  const std::vector<std::vector<std::string>> runs = {{"4", "0.01", "0.1", "1"},
                                                      {"7", "0.05", "0.01", "0.05"},
                                                      {"12", "0.01", "0.002", "0.03"},
                                                      {"20", "0.01", "0.001", "0.01"}};
  for (const std::vector<std::string>& args : runs) {
    const std::string name = args[0] + "_" + args[1] + "_" + args[2] + "_" + args[3];
    const std::string golden = std::string(SOURCE_DIR) + "/tests/golden/" + name + "/";
    for (const char* threads : {"1", "2", "3", "8"}) {
      SCOPED_TRACE(name + ", threads " + threads);
      TempDir dir;
      const ChildResult r =
          run_program(AD_EXP_TPS_PATH, args, dir.path(), 120,
                      {std::string("OMP_NUM_THREADS=") + threads,
                       std::string("AD_EXP_TPS_SIMD=") + simd_form_name(GetParam())});
      EXPECT_EQ(r.status, 0);
      // n = 4 ends with an error of 1.46, more than the pulse: blown up.
      if (args[0] == "4") {
        EXPECT_EQ(without_inaccuracy_warning(r.err).rfind(kBlownUpPrefix, 0), 0u) << r.err;
      } else {
        EXPECT_EQ(without_inaccuracy_warning(r.err), "");
      }
      EXPECT_EQ(r.out, read_file(golden + "transcript"));
      for (const char* file :
           {"numerica", "real", "realnumerica", "numericat", "realt", "realnumericat"})
        EXPECT_EQ(read_file(dir.file(file)), read_file(golden + file)) << file;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ForcedForm,
                         testing::Values(SimdForm::kPortable, SimdForm::kAvx2, SimdForm::kAvx512),
                         [](const testing::TestParamInfo<SimdForm>& p) {
                           return std::string(simd_form_name(p.param));
                         });

// The choice from the request and the processor's widest form alone: every
// name on every processor.
TEST(KernelFormChoice, RequestAndProcessorGiveTheForm) {
  constexpr SimdForm P = SimdForm::kPortable, A2 = SimdForm::kAvx2, A5 = SimdForm::kAvx512;
  struct Case {
    const char* asked;  // null: not set
    SimdForm best;
    SimdForm form;
    bool refused;
  };
  const Case cases[] = {
      {nullptr, P, P, false},     {nullptr, A2, A2, false},   {nullptr, A5, A5, false},
      {"portable", P, P, false},  {"portable", A2, P, false}, {"portable", A5, P, false},
      {"avx2", P, P, true},       {"avx2", A2, A2, false},    {"avx2", A5, A2, false},
      {"avx512", P, P, true},     {"avx512", A2, A2, true},   {"avx512", A5, A5, false},
      {"", A5, A5, true},         {"AVX2", A5, A5, true},     {"avx2 ", A5, A5, true},
      {"sse9", A2, A2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("asked ") + (c.asked ? "\"" + std::string(c.asked) + "\"" : "nothing") +
                 ", best " + simd_form_name(c.best));
    const SimdChoice choice = choose_simd_form(c.asked, c.best);
    EXPECT_EQ(simd_form_name(choice.form), std::string(simd_form_name(c.form)));
    EXPECT_EQ(choice.refused, c.refused);
  }
}

// The environment as the library reads it: a small program linked to the
// library prints the form in force, for every form this processor has.
TEST(KernelFormChoice, EnvironmentChoosesTheForm) {
  for (SimdForm form : {SimdForm::kPortable, SimdForm::kAvx2, SimdForm::kAvx512}) {
    if (!simd_form_available(form)) continue;
    SCOPED_TRACE(simd_form_name(form));
    TempDir dir;
    const ChildResult r = run_program(SIMD_FORM_REPORT_PATH, {}, dir.path(), 60,
                                      {std::string("AD_EXP_TPS_SIMD=") + simd_form_name(form)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(simd_form_name(form)) + "\n");
    EXPECT_EQ(r.err, "");
  }
  TempDir dir;
  const ChildResult r = run_program(SIMD_FORM_REPORT_PATH, {}, dir.path(), 60, {});
  EXPECT_EQ(r.out, std::string(simd_form_name(best_simd_form())) + "\n");
}

// A form asked for that the processor lacks, or an unknown name: a note on
// stderr, and the run as recorded.
TEST(KernelFormChoice, UnknownFormIsNotedAndTheRunUnchanged) {
  const std::string golden = std::string(SOURCE_DIR) + "/tests/golden/7_0.05_0.01_0.05/";
  std::vector<std::string> asked = {"sse9", ""};
  if (!simd_form_available(SimdForm::kAvx512)) asked.push_back("avx512");
  for (const std::string& name : asked) {
    SCOPED_TRACE("AD_EXP_TPS_SIMD=" + name);
    TempDir dir;
    const ChildResult r = run_program(AD_EXP_TPS_PATH, {"7", "0.05", "0.01", "0.05"}, dir.path(),
                                      120, {"AD_EXP_TPS_SIMD=" + name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "ad_exp_tps: AD_EXP_TPS_SIMD=" + name +
                         " is not a form this processor runs (portable, avx2 or avx512); using " +
                         simd_form_name(best_simd_form()) + "\n");
    EXPECT_EQ(r.out, read_file(golden + "transcript"));
  }
}

}  // namespace
