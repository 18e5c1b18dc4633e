// The flows, initial data and boundaries through the executable: a recorded
// run per flow at two thread counts, the independent figure of the rotation,
// the run note and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const std::string kGolden = std::string(SOURCE_DIR) + "/tests/golden/flows/";
const std::vector<std::string> kDataFiles = {"numerica",     "numericat",     "real",
                                             "realnumerica", "realnumericat", "realt"};

struct RecordedRun {
  const char* name;  // also the directory under tests/golden/flows/
  std::vector<std::string> args;
};

class FlowRun : public testing::TestWithParam<RecordedRun> {};

// Transcript, notes and all six files byte for byte, at one and at three
// threads.
TEST_P(FlowRun, TranscriptNoteAndFilesAreUnchanged) {
  const RecordedRun& run = GetParam();
  const std::string golden = kGolden + run.name + "/";
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    expect_recorded_run(kProgram, run.args, golden, threads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, FlowRun,
    testing::Values(RecordedRun{"VelocityEuler",
                                {"--velocity", "-0.5,0.8", "8", "0.02", "0.005", "0.05"}},
                    RecordedRun{"RotationRk4",
                                {"--rk4", "--flow", "rotation", "--center", "0.5,0.75", "9", "0.02",
                                 "0.01", "0.1"}},
                    RecordedRun{"SwirlRk4BellInflow",
                                {"--rk4", "--flow", "swirl", "--period", "1", "--initial",
                                 "cosine-bell", "--radius", "0.3", "--center", "0.5,0.6",
                                 "--boundary", "inflow", "8", "0.01", "0.02", "0.1"}},
                    RecordedRun{"SwirlNodalEuler",
                                {"--nodal", "--flow", "swirl", "--center", "0.5,0.75", "8", "0.01",
                                 "0.01", "0.1"}},
                    RecordedRun{"DiagonalInflowCylinder",
                                {"--boundary", "inflow", "--initial", "slotted-cylinder",
                                 "--radius", "0.3", "9", "0.01", "0.005", "0.05"}}),
    [](const testing::TestParamInfo<RecordedRun>& p) { return std::string(p.param.name); });

// The last value of the line "t=..., <name> = <value>" in the transcript.
double final_value(const std::string& out, const std::string& name) {
  const std::size_t at = out.rfind(name + "       = ");
  EXPECT_NE(at, std::string::npos) << out;
  return std::strtod(out.c_str() + at + name.size() + 10, nullptr);
}

// An independent model of the method (RK4, every boundary node exact, tps4)
// gives, for a quarter turn of the Gaussian at (0.5, 0.75): e_rms 1.3831e-4,
// e_inf 1.5695e-3. The transcript prints six decimals: 0.000138, 0.001569.
TEST(FlowProgram, QuarterTurnMeetsTheIndependentFigure) {
  TempDir dir;
  const ChildResult r = run_program(
      kProgram,
      {"--rk4", "--flow", "rotation", "--center", "0.5,0.75", "30", "0.01", "0.002", "0.25"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "ad_exp_tps: scheme RK4, solve exact, kernel tps4, flow rotation, initial gaussian at "
            "(0.5, 0.75)\n");
  EXPECT_NEAR(final_value(r.out, "e_rms"), 1.3831e-4, 0.00000051);
  EXPECT_NEAR(final_value(r.out, "e_inf"), 1.5695e-3, 0.00000051);
  // Six digits from the data file's errors.
  const std::vector<std::string> lines = split_lines(read_file(dir.file("realnumericat")));
  double sum = 0.0;
  double largest = 0.0;
  int nodes = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    ++nodes;
    double x = 0.0, y = 0.0, e = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &e), 3) << line;
    sum += e * e;
    largest = std::max(largest, std::fabs(e));
  }
  EXPECT_NEAR(std::sqrt(sum / nodes), 1.3831e-4, 0.0005e-4);
  EXPECT_NEAR(largest, 1.5695e-3, 0.0005e-3);
}

// Named defaults are the run without options, bit for bit; only the note is
// new. So is velocity (1, 1) given as --velocity, through the velocity at
// every node: multiplying by 1 changes no bit, with either scheme.
TEST(FlowProgram, NamedDefaultsAreTheDefaultRun) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* golden;  // the recorded run without options
    const char* note;
  };
  const Case cases[] = {
      {"named defaults",
       {"--flow", "diagonal", "--initial", "gaussian", "--center", "0.3,0.3", "--boundary", "all"},
       "7_0.05_0.01_0.05",
       "ad_exp_tps: scheme forward Euler, solve exact, kernel tps4\n"},
      {"velocity (1, 1)",
       {"--velocity", "1,1"},
       "7_0.05_0.01_0.05",
       "ad_exp_tps: scheme forward Euler, solve exact, kernel tps4, flow velocity (1, 1)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string golden = std::string(SOURCE_DIR) + "/tests/golden/" + c.golden + "/";
    std::vector<std::string> args = c.options;
    for (const char* number : {"7", "0.05", "0.01", "0.05"}) args.push_back(number);
    TempDir dir;
    const ChildResult r = run_program(kProgram, args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.note);
    EXPECT_EQ(r.out, read_file(golden + "transcript"));
    for (const std::string& file : kDataFiles)
      EXPECT_EQ(read_file(dir.file(file)), read_file(golden + file)) << file;
  }
  // RK4 with --velocity 1,1 against RK4 without: the same bits.
  TempDir plain;
  TempDir velocity;
  const ChildResult a = run_program(kProgram, {"--rk4", "9", "0.02", "0.01", "0.1"}, plain.path());
  const ChildResult b = run_program(
      kProgram, {"--rk4", "--velocity", "1,1", "9", "0.02", "0.01", "0.1"}, velocity.path());
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(a.out, b.out);
  for (const std::string& file : kDataFiles)
    EXPECT_EQ(read_file(plain.file(file)), read_file(velocity.file(file))) << file;
}

// The probe takes the flow: the swirl's operator at t = 0, said in the
// report; a suggested command and the blow-up warning repeat the problem's
// options.
TEST(FlowProgram, ProbeAndWarningsCarryTheProblem) {
  TempDir dir;
  const ChildResult swirl = run_program(
      kProgram, {"--stability", "--flow", "swirl", "12", "0.01", "0.005", "0.75"}, dir.path());
  ASSERT_EQ(swirl.status, 0) << swirl.err;
  const std::vector<std::string> report = split_lines(swirl.out);
  ASSERT_GE(report.size(), 2u) << swirl.out;
  EXPECT_EQ(report[1],
            "flow swirl: the operator at t = 0, where its time factor is 1, frozen "
            "for every step");

  const ChildResult rotation = run_program(
      kProgram,
      {"--stability", "--flow", "rotation", "--boundary", "inflow", "20", "0.01", "0.005", "0.75"},
      dir.path());
  ASSERT_EQ(rotation.status, 0) << rotation.err;
  EXPECT_NE(
      rotation.out.find("see ad_exp_tps --rk4 --flow rotation --boundary inflow --stability 20 "),
      std::string::npos)
      << rotation.out;

  const ChildResult blown = run_program(
      kProgram, {"--flow", "rotation", "--center", "0.5,0.75", "20", "0.01", "0.01", "0.5"},
      dir.path());
  EXPECT_EQ(blown.status, 0);
  EXPECT_NE(blown.err.find("see ad_exp_tps --flow rotation --center 0.5,0.75 --stability 20 0.01 "
                           "0.01 0.5 and try a smaller stept or --rk4"),
            std::string::npos)
      << blown.err;
}

// Each refusal: one line on stderr, status 1, no file written.
TEST(FlowProgram, Refusals) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {"unknown flow", {"--flow", "spiral"}, "unknown flow 'spiral' (diagonal, rotation or swirl)"},
      {"unknown initial data",
       {"--initial", "square"},
       "unknown initial data 'square' (gaussian, cosine-bell or slotted-cylinder)"},
      {"unknown boundary", {"--boundary", "outflow"}, "unknown boundary 'outflow' (all or inflow)"},
      {"centre outside", {"--center", "1.2,0.5"}, "--center 1.2,0.5 is outside the unit square"},
      {"centre not finite", {"--center", "nan,0.5"}, "--center nan,0.5 is outside the unit square"},
      {"centre one number", {"--center", "0.5"}, "--center needs two numbers X,Y, not '0.5'"},
      {"radius zero",
       {"--initial", "cosine-bell", "--radius", "0"},
       "--radius needs a positive finite number, not 0"},
      {"radius negative",
       {"--initial", "slotted-cylinder", "--radius", "-0.1"},
       "--radius needs a positive finite number, not -0.1"},
      {"radius with the gaussian",
       {"--radius", "0.2"},
       "--radius is read by cosine-bell and slotted-cylinder only"},
      {"radius not a number",
       {"--initial", "cosine-bell", "--radius", "0.2x"},
       "--radius needs a number R, not '0.2x'"},
      {"velocity one number", {"--velocity", "1"}, "--velocity needs two numbers A,B, not '1'"},
      {"velocity three numbers",
       {"--velocity", "1,2,3"},
       "--velocity needs two numbers A,B, not '1,2,3'"},
      {"velocity empty part", {"--velocity", "1,"}, "--velocity needs two numbers A,B, not '1,'"},
      {"velocity infinite", {"--velocity", "inf,1"}, "--velocity needs two finite numbers A,B"},
      {"velocity with a flow",
       {"--flow", "rotation", "--velocity", "1,1"},
       "--velocity sets a constant flow: not with --flow rotation"},
      {"period without swirl", {"--period", "2"}, "--period is read by --flow swirl only"},
      {"period zero",
       {"--flow", "swirl", "--period", "0"},
       "--period needs a positive finite number, not 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    for (const char* number : {"7", "0.05", "0.01", "0.05"}) args.push_back(number);
    TempDir dir;
    const ChildResult r = run_program(kProgram, args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("ad_exp_tps: ") + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(directory_entries(dir.path()).empty());
  }
}

}  // namespace
