// --kernel and --shape through the executable: a recorded run per kernel,
// the default basis named explicitly, the probe of the chosen basis and the
// warning of an ill-conditioned fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ad_exp_tps/basis.h"
#include "tests/test_support.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const std::string kGolden = std::string(SOURCE_DIR) + "/tests/golden/";
const std::vector<std::string> kDataFiles = {"numerica",     "numericat",     "real",
                                             "realnumerica", "realnumericat", "realt"};

struct RecordedRun {
  const char* name;  // also the directory under tests/golden/basis/
  std::vector<std::string> args;
};

class KernelRun : public testing::TestWithParam<RecordedRun> {};

// Transcript, run note and all six files byte for byte, at every thread
// count.
TEST_P(KernelRun, TranscriptNoteAndFilesAreUnchanged) {
  const RecordedRun& run = GetParam();
  const std::string golden = kGolden + "basis/" + run.name + "/";
  for (const char* threads : {"1", "3"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    expect_recorded_run(kProgram, run.args, golden, threads);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, KernelRun,
    testing::Values(
        RecordedRun{"Tps6Euler", {"--kernel", "tps6", "7", "0.05", "0.01", "0.05"}},
        RecordedRun{"Tps8Rk4", {"--rk4", "--kernel", "tps8", "7", "0.05", "0.01", "0.05"}},
        RecordedRun{"MqEuler", {"--kernel", "mq", "--shape", "0.3", "7", "0.05", "0.01", "0.05"}},
        RecordedRun{"MqRk4",
                    {"--rk4", "--kernel=mq", "--shape=0.15", "8", "0.02", "0.01", "0.05"}}),
    [](const testing::TestParamInfo<RecordedRun>& p) { return std::string(p.param.name); });

// The table's rows as the program names them: each name finds its row, the
// refusal's list and the usage text name every row, only the multiquadric
// reads the shape, and the shared-logarithm family (the assembly's one call
// for value and gradient) gives the bits of the kernel's own three codes.
TEST(BasisTable, EveryRowIsNamedFoundAndEvaluatedAsItsFamilySays) {
  struct Row {
    const char* name;
    adv::Kernel2 kernel;
    bool reads_shape;
    adv::DerivativeFamily family;
  };
  const Row rows[] = {
      {"tps4", phitps42, false, adv::DerivativeFamily::kSharedLogarithm},
      {"tps6", phitps62, false, adv::DerivativeFamily::kPerCode},
      {"tps8", phitps82, false, adv::DerivativeFamily::kPerCode},
      {"mq", phimq2, true, adv::DerivativeFamily::kPerCode},
  };
  char names[64];
  adv::list_basis_names(names, sizeof names);
  EXPECT_STREQ(names, "tps4, tps6, tps8 or mq");
  EXPECT_STREQ(adv::shape_basis_name(), "mq");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const adv::Basis* basis = adv::find_basis(row.name);
    ASSERT_NE(basis, nullptr);
    EXPECT_EQ(basis->kernel, row.kernel);
    EXPECT_EQ(basis->reads_shape, row.reads_shape);
    EXPECT_EQ(basis->derivatives, row.family);
    EXPECT_EQ(basis->shape, 0.0);
    EXPECT_EQ(adv::is_default_basis(*basis), std::strcmp(row.name, "tps4") == 0);
    EXPECT_NE(std::strstr(adv::kBasisHelp, row.name), nullptr);
    if (basis->derivatives != adv::DerivativeFamily::kSharedLogarithm) continue;
    for (const double dx : {0.0, 0.3, -0.7}) {
      double value = 0.0;
      double ddx = 0.0;
      double ddy = 0.0;
      adv::phitps42_value_and_gradient(dx, 0.4, &value, &ddx, &ddy);
      EXPECT_EQ(bits_of(value), bits_of(basis->kernel(dx, 0.4, 0.0, kValue)));
      EXPECT_EQ(bits_of(ddx), bits_of(basis->kernel(dx, 0.4, 0.0, kDx)));
      EXPECT_EQ(bits_of(ddy), bits_of(basis->kernel(dx, 0.4, 0.0, kDy)));
    }
  }
  EXPECT_EQ(adv::find_basis("tps5"), nullptr);
  EXPECT_EQ(adv::find_basis(""), nullptr);
}

// --kernel tps4 is the run without options, bit for bit; only the note is new.
TEST(KernelOption, Tps4IsTheDefaultRun) {
  const std::string golden = kGolden + "7_0.05_0.01_0.05/";
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--kernel", "tps4", "7", "0.05", "0.01", "0.05"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ad_exp_tps: scheme forward Euler, solve exact, kernel tps4\n");
  EXPECT_EQ(r.out, read_file(golden + "transcript"));
  for (const std::string& file : kDataFiles)
    EXPECT_EQ(read_file(dir.file(file)), read_file(golden + file)) << file;
}

// --stability probes the chosen basis: its own matrices give another growth.
TEST(KernelOption, StabilityProbesTheChosenBasis) {
  const std::vector<std::string> numbers = {"8", "0.01", "0.03", "1"};
  std::vector<std::string> probe_lines[2];
  const std::vector<std::string> options[2] = {{"--stability"},
                                               {"--stability", "--kernel", "mq", "--shape", "0.2"}};
  for (int k = 0; k < 2; ++k) {
    std::vector<std::string> args = options[k];
    args.insert(args.end(), numbers.begin(), numbers.end());
    TempDir dir;
    const ChildResult r = run_program(kProgram, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;  // the run note only
    EXPECT_TRUE(directory_entries(dir.path()).empty());
    probe_lines[k] = split_lines(r.out);
    ASSERT_GE(probe_lines[k].size(), 2u) << r.out;
  }
  EXPECT_EQ(probe_lines[0][0], probe_lines[1][0]);  // the same scheme, n and steps
  EXPECT_NE(probe_lines[0][1], probe_lines[1][1]);  // another growth per step
}

// A condition estimate past 1e14 is named once on stderr, after the note and
// before anything else; the transcript keeps its form.
TEST(KernelOption, IllConditionedFitIsWarnedOnce) {
  TempDir dir;
  const ChildResult r = run_program(
      kProgram, {"--kernel", "mq", "--shape", "1", "10", "0.05", "0.01", "0.02"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> err = split_lines(r.err);
  ASSERT_EQ(err.size(), 2u) << r.err;
  EXPECT_EQ(err[0], "ad_exp_tps: scheme forward Euler, solve exact, kernel mq, shape 1");
  EXPECT_EQ(err[1].rfind("ad_exp_tps: warning: condition estimate 9.3e+16 passes 1e+14: the fit "
                         "has lost most of its digits",
                         0),
            0u)
      << err[1];
  EXPECT_NE(r.out.find("num.condi   = 9.3"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
}

}  // namespace
