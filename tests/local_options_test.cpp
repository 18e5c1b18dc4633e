// The local method's options through the real executable: each refusal is
// one line on stderr and status 1, before anything is written.
#include "ad_exp_tps/local_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad_exp_tps/options.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

// Used just by the refusal cases, which start the real executable; the in-process test at the end
// calls parse_options directly and supplies its own argv[0].
const std::string kProgram = AD_EXP_TPS_PATH;

// One command line that must be refused, with what its two output streams should show. The name
// becomes part of the GoogleTest test name, so it has to be unique in the table and made of
// letters and digits.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  // An empty string is a prefix of any text, so a row with "" here leaves the standard output
  // unchecked.
  const char* out_starts;  // expected start of the standard output
  // Matched anywhere in the text, so a fragment of the message is enough. Unlike out_starts, "" is
  // a strict demand: the standard error must then be empty.
  const char* err_holds;   // expected part of the standard error ("" for none)
};

class LocalOptionRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(LocalOptionRefusals, OneLineAndStatusOne) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  const ChildResult r = run_program(kProgram, c.args, dir.path());
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the very start, which makes this a prefix test; the
  // whole output is printed on a mismatch.
  EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
  if (*c.err_holds == '\0') {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
  }
  // A refusal that came after an output file had been opened in this directory would fail here,
  // even with the right status and message.
  EXPECT_TRUE(directory_entries(dir.path()).empty());
}

// Each row should break just the rule it names. Degree d has (d+1)(d+2)/2 polynomial terms: 15 for
// degree 4, so 15 nodes are one short of 16, and 6 for degree 2. DegreeAboveTheRange takes 99
// nodes on a 20 × 20 grid, enough for the 55 terms of degree 9, so the degree alone is at fault.
// 40000 lies within n <= 46340, so that row gets past the range check to the memory check.
const RefusalCase kRefusals[] = {
    {"StencilBelowTermsPlusOne", {"--stencil", "15", "10", "0.01", "0.01", "0.1"}, "",
     "ad_exp_tps: --stencil 15 is too small for --degree 4: its 15 polynomial terms need at "
     "least 16 nodes"},
    {"StencilBelowTermsOfDegreeTwo", {"--stencil=6", "--degree=2", "10", "0.01", "0.01", "0.1"},
     "", "--stencil 6 is too small for --degree 2"},
    {"StencilLargerThanTheNodes", {"--stencil", "29", "5", "0.01", "0.01", "0.1"}, "",
     "ad_exp_tps: --stencil 29 needs at least 29 nodes; n = 5 gives 25"},
    {"StencilNotANumber", {"--stencil", "29x", "10", "0.01", "0.01", "0.1"}, "",
     "--stencil needs a whole number of nodes K >= 2 or 'auto', not '29x'"},
    {"DegreeAboveTheRange", {"--stencil", "99", "--degree", "9", "20", "0.01", "0.01", "0.1"}, "",
     "--degree needs a whole number 0 ... 8, not '9'"},
    {"DegreeNegative", {"--stencil", "29", "--degree=-1", "20", "0.01", "0.01", "0.1"}, "",
     "not '-1'"},
    {"EvenSpline", {"--stencil", "29", "--phs", "4", "20", "0.01", "0.01", "0.1"}, "",
     "--phs needs 3, 5 or 7"},
    {"HyperviscosityWithoutGamma", {"--stencil", "29", "--hyperviscosity", "2", "20", "0.01",
                                     "0.01", "0.1"},
     "", "--hyperviscosity needs K,GAMMA"},
    {"HyperviscosityOrderTooHigh", {"--stencil", "29", "--hyperviscosity=5,0.1", "20", "0.01",
                                     "0.01", "0.1"},
     "", "not '5,0.1'"},
    {"HyperviscosityNegativeGamma", {"--stencil", "29", "--hyperviscosity=2,-1", "20", "0.01",
                                      "0.01", "0.1"},
     "", "not '2,-1'"},
    {"DegreeWithoutStencil", {"--degree", "3", "10", "0.01", "0.01", "0.1"}, "",
     "--degree shapes the local method: it needs --stencil K"},
    {"HyperviscosityWithoutStencil", {"--hyperviscosity", "2,0.1", "10", "0.01", "0.01", "0.1"},
     "", "--hyperviscosity shapes the local method"},
    {"WithFast", {"--stencil", "29", "--fast", "10", "0.01", "0.01", "0.1"}, "",
     "--fast belongs to the global method and cannot be combined with --stencil"},
    {"WithNodal", {"--nodal", "--stencil", "29", "10", "0.01", "0.01", "0.1"}, "",
     "--nodal belongs to the global method"},
    {"WithKernel", {"--stencil", "29", "--kernel", "tps6", "10", "0.01", "0.01", "0.1"}, "",
     "--kernel belongs to the global method"},
    // The local method's n range and memory: far past the global method's.
    {"NAboveTheLocalRange", {"--stencil", "29", "46341", "0.01", "0.01", "0.1"}, "",
     "ad_exp_tps: <n> = 46341 is out of range: 3 <= n <= 46340 is needed\n"},
    {"MoreThanTheMemory", {"--stencil", "29", "40000", "0.01", "0.01", "0.1"}, "",
     "ad_exp_tps: not enough memory: the run needs "},
};

INSTANTIATE_TEST_SUITE_P(Cases, LocalOptionRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& row) { return std::string(row.param.name); });

// What the options choose, read in-process.
TEST(LocalOptions, ResolveTheStencilAndKeepTheDefaults) {
  // The options as typed, without the program name, and the settings they should resolve to.
  struct Case {
    const char* name;
    std::vector<const char*> args;
    int stencil, degree, phs, hyper_order;
  };
  // With 'auto' the stencil is 2 · terms + 1: 2 · 15 + 1 = 31 for degree 4 and 2 · 6 + 1 = 13 for
  // degree 2. Without --stencil it stays 0, while degree 4, phs 3 and order 0 are the defaults. Of
  // "3,0.5" only the order 3 is compared.
  const Case cases[] = {
      {"AutoIsTwiceTheTermsPlusOne", {"--stencil", "auto"}, 31, 4, 3, 0},
      {"AutoOfDegreeTwo", {"--stencil=auto", "--degree=2"}, 13, 2, 3, 0},
      {"Given", {"--stencil", "29", "--phs", "7", "--hyperviscosity", "3,0.5"}, 29, 4, 7, 3},
      {"GlobalMethod", {"--rk4"}, 0, 4, 3, 0},
  };
  for (const Case& c : cases) {
    // No numbers such as n or stept follow the options, and kRun is still expected: parse_options
    // does not refuse a line for lacking them.
    std::vector<const char*> argv = {"ad_exp_tps"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Fresh for each case, so that a setting from the row before cannot pass for a default.
    RunOptions options{};
    int first = 0;
    // An assertion rather than an expectation: after a failed parse the fields below would mean
    // nothing, so the test ends here.
    ASSERT_EQ(parse_options(static_cast<int>(argv.size()), argv.data(), &options, &first),
              OptionsOutcome::kRun)
        << c.name;
    EXPECT_EQ(options.local.stencil, c.stencil) << c.name;
    EXPECT_EQ(options.local.degree, c.degree) << c.name;
    EXPECT_EQ(options.local.phs, c.phs) << c.name;
    EXPECT_EQ(options.local.hyper_order, c.hyper_order) << c.name;
  }
}

}  // namespace
