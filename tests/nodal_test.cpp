// The --nodal run: the same transcript as the exact run and final values that
// agree with it to rounding, for forward Euler and RK4; the same bits for
// every thread count; the note or warning of the check on the first step;
// --fast refused beside it; no step at all gives back the initial fit.
#include "ad_exp_tps/nodal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

TEST(Nodal, NoStepGivesTheInitialFitBack) {
  TempDir dir;
  const ChildResult r = run_program(kProgram, {"--nodal", "10", "0.01", "0.01", "0"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(dir.file("numericat")), read_file(dir.file("numerica")));
  EXPECT_EQ(read_file(dir.file("realnumericat")), read_file(dir.file("realnumerica")));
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
