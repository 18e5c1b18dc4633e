// The options before the four run numbers, through the real executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out_starts;  // expected start of the standard output
  const char* err_holds;   // expected part of the standard error ("" for none)
};

class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, ExitStatusAndStreams) {
  const OptionCase& c = GetParam();
  TempDir dir;
  const ChildResult r = run_program(kProgram, c.args, dir.path());
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
  if (*c.err_holds == '\0') {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
  }
  EXPECT_FALSE(file_exists(dir.file("numerica")));
}

const OptionCase kCases[] = {
    {"Help", {"--help"}, 0, "usage: ad_exp_tps [options] n sigma stept tmax\n", ""},
    {"ShortHelp", {"-h"}, 0, "usage: ad_exp_tps", ""},
    {"HelpWinsOverNumbers", {"--help", "5", "0.01"}, 0, "usage: ad_exp_tps", ""},
    {"Version", {"--version"}, 0, "ad_exp_tps ", ""},
    {"UnknownLong", {"--bogus", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: unknown option '--bogus'"},
    {"UnknownShort", {"-x"}, 1, "", "ad_exp_tps: unknown option '-x'"},
    // A minus sign before a digit or a point is a number, read as n.
    {"NegativeNIsANumber", {"-5", "0.01", "0.1", "0.1"}, 1,
     "ERROR:  <n> = -5 fuera de rango, se requiere 3 <= n <= 215\n\n", ""},
    {"PointIsANumber", {"-.5", "0.01", "0.1", "0.1"}, 1, "ERROR:  <n> = 0 fuera de rango", ""},
    // "--" ends the options: what follows is read as the run's numbers.
    {"DoubleDashThenNegativeN", {"--", "-5", "0.01", "0.1", "0.1"}, 1,
     "ERROR:  <n> = -5 fuera de rango", ""},
    {"DoubleDashThenOptionWord", {"--rk4", "--", "--help"}, 1,
     "ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n", ""},
    // More steps than any run finishes: refused before the header.
    {"StepCountAboveTheBound", {"3", "0.01", "1e-15", "1"}, 1,
     "ERROR:  <stept> = 1e-15 demasiado pequeno para <tmax> = 1: 1e+15 pasos, se permiten a lo "
     "sumo 1e+09\n\n",
     ""},
    {"TinyStepAndTinyTmax", {"10", "0.01", "1e-300", "1e-290"}, 1,
     "ERROR:  <stept> = 1e-300 demasiado pequeno para <tmax> = 1e-290: 1e+10 pasos", ""},
    {"OptionThenWrongCount", {"--version", "--bogus"}, 1, "", "unknown option '--bogus'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, Options, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
