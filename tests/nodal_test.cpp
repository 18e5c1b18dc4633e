// The --nodal run: the same transcript as the exact run and final values that
// agree with it to rounding, for forward Euler and RK4; the same bits for
// every thread count; the note or warning of the check on the first step;
// --fast refused beside it; no step at all gives back the initial fit.
#include "advection/nodal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ad_exp_tps/pulse.h"
#include "advection/schemes.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const char* const kDataFiles[] = {"numerica",  "real",  "realnumerica",
                                  "numericat", "realt", "realnumericat"};

// The third column of a data file.
std::vector<double> values_of(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  double x = 0.0;
  double y = 0.0;
  double v = 0.0;
  while (in >> x >> y >> v) values.push_back(v);
  return values;
}

// The lines of stderr that start with prefix.
int lines_starting(const std::string& err, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : split_lines(err)) count += line.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

struct RunCase {
  const char* name;
  std::vector<std::string> scheme;  // options before --nodal
  std::vector<std::string> numbers;
};

class NodalRun : public testing::TestWithParam<RunCase> {};

TEST_P(NodalRun, AgreesWithTheExactRunToRoundingForEveryThreadCount) {
  const RunCase c = GetParam();
  TempDir exact_dir;
  std::vector<std::string> exact_args = c.scheme;
  exact_args.insert(exact_args.end(), c.numbers.begin(), c.numbers.end());
  const ChildResult exact = run_program(kProgram, exact_args, exact_dir.path());
  ASSERT_EQ(exact.status, 0) << exact.err;

  std::vector<std::string> nodal_args = c.scheme;
  nodal_args.push_back("--nodal");
  nodal_args.insert(nodal_args.end(), c.numbers.begin(), c.numbers.end());
  std::string first_out;
  std::vector<std::string> first_files;
  for (const char* threads : {"1", "4"}) {
    SCOPED_TRACE(std::string("OMP_NUM_THREADS=") + threads);
    TempDir dir;
    const ChildResult nodal = run_program(kProgram, nodal_args, dir.path(), 120,
                                          {std::string("OMP_NUM_THREADS=") + threads});
    ASSERT_EQ(nodal.status, 0) << nodal.err;
    // The summary's six decimals do not see a difference at rounding level.
    EXPECT_EQ(nodal.out, exact.out);
    EXPECT_EQ(lines_starting(nodal.err, "ad_exp_tps: --nodal: one step of the formed operator"), 1)
        << nodal.err;
    EXPECT_EQ(nodal.err.find("warning"), std::string::npos) << nodal.err;
    EXPECT_NE(nodal.err.find(", solve nodal, kernel tps4"), std::string::npos) << nodal.err;
    const std::vector<double> want = values_of(read_file(exact_dir.file("numericat")));
    const std::vector<double> got = values_of(read_file(dir.file("numericat")));
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k)
      ASSERT_NEAR(got[k], want[k], 1e-10 + 2e-6 * std::fabs(want[k])) << "node " << k;

    std::vector<std::string> files;
    for (const char* name : kDataFiles) files.push_back(read_file(dir.file(name)));
    if (first_files.empty()) {
      first_out = nodal.out;
      first_files = files;
    } else {
      EXPECT_EQ(nodal.out, first_out);
      EXPECT_EQ(files, first_files);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, NodalRun,
    testing::Values(RunCase{"Euler", {}, {"12", "0.01", "0.002", "0.1"}},
                    RunCase{"EulerWithOneInteriorNode", {}, {"3", "0.05", "0.01", "0.05"}},
                    RunCase{"Rk4", {"--rk4"}, {"12", "0.01", "0.01", "0.2"}},
                    // Every flow and boundary: the swirl's matrix formed once and
                    // scaled by its time factor at every step and stage.
                    RunCase{"VelocityEulerInflow",
                            {"--velocity", "-1,0.5", "--boundary", "inflow"},
                            {"12", "0.01", "0.002", "0.1"}},
                    RunCase{"RotationRk4Inflow",
                            {"--rk4", "--flow", "rotation", "--boundary", "inflow"},
                            {"12", "0.01", "0.01", "0.1"}},
                    RunCase{"SwirlEulerBell",
                            {"--flow", "swirl", "--initial", "cosine-bell", "--radius", "0.3"},
                            {"12", "0.01", "0.002", "0.1"}},
                    RunCase{"SwirlRk4", {"--rk4", "--flow", "swirl", "--center", "0.5,0.6"},
                            {"12", "0.01", "0.01", "0.3"}}),
    [](const testing::TestParamInfo<RunCase>& row) { return std::string(row.param.name); });

// Without a step no operator is formed (its deviation is not reported),
// whatever stept is.
TEST(Nodal, NoStepGivesTheInitialFitBack) {
  for (const char* tmax : {"0", "-1", "nan"}) {
    for (const char* stept : {"0.01", "0"}) {
      SCOPED_TRACE(std::string("stept ") + stept + ", tmax " + tmax);
      TempDir dir;
      const ChildResult r =
          run_program(kProgram, {"--nodal", "10", "0.01", stept, tmax}, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(read_file(dir.file("numericat")), read_file(dir.file("numerica")));
      EXPECT_EQ(read_file(dir.file("realnumericat")), read_file(dir.file("realnumerica")));
      EXPECT_EQ(lines_starting(r.err, "ad_exp_tps: --nodal: no step (tmax is not positive)"), 1) << r.err;
      EXPECT_EQ(lines_starting(r.err, "ad_exp_tps: --nodal: one step"), 0) << r.err;
    }
  }
}

TEST(Nodal, RefusedBesideFast) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--nodal", "--fast", "10", "0.01", "0.01", "0.1"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(lines_starting(r.err, "ad_exp_tps: --nodal and --fast cannot be combined"), 1);
  EXPECT_TRUE(directory_entries(dir.path()).empty());
}

TEST(Nodal, DeviationPastTheLimitOrNotANumberIsAWarning) {
  struct Row {
    double deviation;
    bool warning;
  };
  const Row rows[] = {{0.0, false},
                      {kNodalDeviationLimit, false},
                      {3.0 * kNodalDeviationLimit, true},
                      {std::numeric_limits<double>::quiet_NaN(), true},
                      {std::numeric_limits<double>::infinity(), true}};
  for (const Row& row : rows) {
    testing::internal::CaptureStderr();
    report_nodal_deviation(row.deviation);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(split_lines(err).size(), 1u) << err;
    EXPECT_EQ(err.rfind(row.warning ? "ad_exp_tps: warning: --nodal:" : "ad_exp_tps: --nodal:", 0),
              0u)
        << row.deviation << ": " << err;
  }
}

// The deviation of a formed step from the exact one, on a formed operator
// and an exact step written out by hand (two interior rows, three nodes):
// G·u = (1, 2) against (1.5, 2), a largest difference of 0.5 for Euler;
// for RK4 the slopes' difference becomes a step's by the factor stept.
TEST(Nodal, DeviationIsTheLargestDifferenceScaledAsOneStep) {
  double row0[3] = {1.0, 0.0, 0.0};
  double row1[3] = {0.0, 2.0, 0.0};
  double* g[2] = {row0, row1};
  ::Run run{};
  run.mesh.n_interior = 2;
  run.mesh.n_total = 3;
  run.step_matrix = g;
  const double u[3] = {1.0, 1.0, 1.0};
  struct Row {
    const char* name;
    bool rk4;
    double stept;
    double exact_step[2];
    double deviation;
  };
  const Row rows[] = {{"Euler", false, 0.25, {1.5, 2.0}, 0.5},
                      {"Euler, below", false, 0.25, {1.0, 2.0 - 0.125}, 0.125},
                      {"RK4", true, 0.25, {1.5, 2.0}, 0.125},
                      {"RK4, other step", true, 0.5, {1.0, 2.5}, 0.25}};
  for (const Row& row : rows) {
    EXPECT_EQ(nodal_deviation(run, row.stept, row.rk4, u, row.exact_step), row.deviation)
        << row.name;
  }
  const double nan_step[2] = {1.0, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_TRUE(std::isnan(nodal_deviation(run, 0.25, false, u, nan_step)));
}

// A quiet run (for a caller that takes the arrays) writes nothing, the
// deviation's note included, for both schemes.
TEST(Nodal, QuietRunWritesNothing) {
  TempDir dir;
  ScopedChdir here{dir.path()};
  for (bool rk4 : {false, true}) {
    SCOPED_TRACE(rk4 ? "RK4" : "Euler");
    const ChildResult r = run_in_child([rk4] {
      SIGMA = 0.01;
      ::Run run{};
      run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, 8);
      run.quiet = true;
      if (collocation_setup(run) != kFactorOk) std::abort();
      (void)run_scheme(choose_scheme(rk4, true), run, 0.002, 0.01);
      release_run(run);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(directory_entries(dir.path()).empty());
  }
}

}  // namespace

namespace {

// The probe of the formed step reports the implicit step's growth beside its
// own; on a mesh where forming is sound the two agree closely.
TEST(Nodal, StabilityProbeOfTheFormedStepMatchesTheImplicitStep) {
  for (const bool rk4 : {false, true}) {
    SCOPED_TRACE(rk4 ? "rk4" : "euler");
    TempDir dir;
    std::vector<std::string> args = {"--stability", "--nodal"};
    if (rk4) args.push_back("--rk4");
    for (const char* number : {"12", "0.01", "0.002", "0.5"}) args.push_back(number);
    const ChildResult r = run_program(kProgram, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string marker = "the formed step's differs by ";
    const size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("formed in nodal values"), std::string::npos) << r.out;
    EXPECT_LT(std::stod(r.out.substr(at + marker.size())), 1e-7) << r.out;
    EXPECT_TRUE(directory_entries(dir.path()).empty());
  }
}

}  // namespace
