// The options before the four run numbers, through the real executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad_exp_tps/options.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

// The path comes in through a macro that must expand to a string, so the rows below exercise the
// built executable, not functions linked into this test.
const std::string kProgram = AD_EXP_TPS_PATH;

// One command line with the result it must give. The program's own name is left out of args. The
// two text fields treat an empty string differently: an empty out_starts accepts whatever was
// printed, while an empty err_holds demands that the standard error be empty.
struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out_starts;  // expected start of the standard output
  const char* err_holds;   // expected part of the standard error ("" for none)
};

// The fixture keeps no state. It exists so that each table row becomes a test of its own, which
// can be filtered and reported by name.
class Options : public ::testing::TestWithParam<OptionCase> {};

TEST_P(Options, ExitStatusAndStreams) {
  const OptionCase& c = GetParam();
  // A fresh directory for each row, so the check for leftovers at the end cannot be fooled by what
  // another row's run wrote.
  TempDir dir;
  const ChildResult r = run_program(kProgram, c.args, dir.path());
  EXPECT_EQ(r.status, c.status);
  // Searching backwards from position 0 can match only at index 0, which makes this a test of the
  // beginning. A plain find would also accept the text further on, for instance a usage text
  // printed after an error.
  EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
  // The empty expectation needs its own branch: searching for an empty string succeeds in any
  // text, so the other branch would let unexpected messages pass.
  if (*c.err_holds == '\0') {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
  }
  // Each row ends in help, a version or a refusal, so nothing called numerica may be left behind.
  // A row whose run succeeds and writes its results would fail here and does not belong in this
  // table.
  EXPECT_FALSE(file_exists(dir.file("numerica")));
}

// Several rows fix an order of decisions. An unknown option after --version is still an error, so
// --version does not end the reading of options. After "--", the word --help counts as one of the
// numbers, and the wrong count is reported on the standard output. The limits are probed just
// outside: 18446744073709551616 is 2^64, one above the largest seed, and 0.5 is the excluded end
// of the jitter range. For the shape, 1e-170 squared is 1e-340, which rounds to 0 in a double, and
// 1e160 squared is 1e320, which overflows to infinity.
const OptionCase kCases[] = {
    {"Help", {"--help"}, 0, "usage: ad_exp_tps [options] n sigma stept tmax\n", ""},
    {"ShortHelp", {"-h"}, 0, "usage: ad_exp_tps", ""},
    {"HelpWinsOverNumbers", {"--help", "5", "0.01"}, 0, "usage: ad_exp_tps", ""},
    {"Version", {"--version"}, 0, "ad_exp_tps ", ""},
    {"UnknownLong", {"--bogus", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: unknown option '--bogus'"},
    {"UnknownShort", {"-x"}, 1, "", "ad_exp_tps: unknown option '-x'"},
    // A minus sign before a digit or a point is a number, read as n.
    {"NegativeNIsANumber", {"-5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: <n> = -5 is out of range: 3 <= n <= 215 is needed\n"},
    {"PointIsANumber", {"-.5", "0.01", "0.1", "0.1"}, 1, "", "ad_exp_tps: <n> = 0 is out of range"},
    // "--" ends the options: what follows is read as the run's numbers.
    {"DoubleDashThenNegativeN", {"--", "-5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: <n> = -5 is out of range"},
    {"DoubleDashThenOptionWord", {"--rk4", "--", "--help"}, 1,
     "ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n", ""},
    // More steps than any run finishes: refused before the header.
    {"StepCountAboveTheBound", {"3", "0.01", "1e-15", "1"}, 1, "",
     "ad_exp_tps: <stept> = 1e-15 is too small for <tmax> = 1: 1e+15 steps, at most 1e+09 are "
     "allowed\n"},
    {"TinyStepAndTinyTmax", {"10", "0.01", "1e-300", "1e-290"}, 1, "",
     "ad_exp_tps: <stept> = 1e-300 is too small for <tmax> = 1e-290: 1e+10 steps"},
    {"SummaryOfAProbe", {"--summary", "--stability", "10", "0.01", "0.01", "0.1"}, 1, "",
     "ad_exp_tps: --summary closes a run; --stability makes none\n"},
    {"OptionThenWrongCount", {"--version", "--bogus"}, 1, "", "unknown option '--bogus'"},
    // The basis: mq needs its shape, the others take none; names and shapes checked.
    {"MqWithoutShape", {"--kernel", "mq", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: --kernel mq needs --shape C"},
    {"ShapeWithTps6", {"--kernel=tps6", "--shape=0.2", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: --shape is read by --kernel mq only, not by tps6"},
    {"ShapeWithoutKernel", {"--shape", "0.2", "5", "0.01", "0.1", "0.1"}, 1, "", "not by tps4"},
    {"UnknownKernel", {"--kernel", "tps5", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: unknown kernel 'tps5' (tps4, tps6, tps8 or mq)"},
    {"EmptyKernel", {"--kernel=", "5", "0.01", "0.1", "0.1"}, 1, "", "unknown kernel ''"},
    {"KernelWithoutValue", {"--kernel"}, 1, "", "option '--kernel' needs a value"},
    // The probe's modes: --probe-only limits --stability, --spectrum replaces it.
    {"ProbeOnlyWithoutStability", {"--probe-only", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: --probe-only needs --stability"},
    {"SpectrumWithStability", {"--spectrum", "--stability", "5", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: --spectrum and --stability cannot be combined"},
    {"SpectrumBeyondTheDenseRange", {"--spectrum", "51", "0.01", "0.1", "0.1"}, 1, "",
     "ad_exp_tps: --spectrum: n = 51 is beyond 50"},
    {"ShapeWithoutValue", {"--kernel", "mq", "--shape"}, 1, "", "option '--shape' needs a value"},
    {"ZeroShape", {"--kernel", "mq", "--shape=0", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--shape needs a positive number, not '0'"},
    {"NegativeShape", {"--kernel", "mq", "--shape", "-0.2", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--shape needs a positive number, not '-0.2'"},
    {"TrailingText", {"--kernel", "mq", "--shape", "0.2x", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not '0.2x'"},
    {"NotANumber", {"--kernel", "mq", "--shape", "nan", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not 'nan'"},
    {"InfiniteShape", {"--kernel", "mq", "--shape", "inf", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not 'inf'"},
    // c·c of 0 would make the derivatives at the centre 0/0.
    // The node options: unknown names, a seed that is no whole number, a
    // jitter fraction outside [0, 0.5), and the jitter's options with
    // another set.
    {"UnknownNodeSet", {"--nodes", "sobol", "5", "0.01", "0.1", "0.1"}, 1, "",
     "unknown node set 'sobol' (grid, halton or jitter)"},
    {"UnknownDomain", {"--domain=circle", "5", "0.01", "0.1", "0.1"}, 1, "",
     "unknown domain 'circle' (square or disc)"},
    {"NodesWithoutValue", {"--nodes"}, 1, "", "option '--nodes' needs a value"},
    {"SeedNotANumber", {"--nodes", "jitter", "--seed", "seven", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--seed needs a whole number 0 ... 18446744073709551615 in digits, not 'seven'"},
    {"NegativeSeed", {"--nodes", "jitter", "--seed=-1", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not '-1'"},
    {"SeedWithTrailingText", {"--nodes", "jitter", "--seed", "7x", "5", "0.01", "0.1", "0.1"}, 1,
     "", "not '7x'"},
    {"SeedBeyondTheRange",
     {"--nodes", "jitter", "--seed", "18446744073709551616", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not '18446744073709551616'"},
    {"EmptySeed", {"--nodes", "jitter", "--seed=", "5", "0.01", "0.1", "0.1"}, 1, "", "not ''"},
    {"JitterHalf", {"--nodes", "jitter", "--jitter", "0.5", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--jitter needs a fraction of h in [0, 0.5), not '0.5'"},
    {"JitterNegative", {"--nodes", "jitter", "--jitter=-0.1", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not '-0.1'"},
    {"JitterNotANumber", {"--nodes", "jitter", "--jitter", "nan", "5", "0.01", "0.1", "0.1"}, 1,
     "", "not 'nan'"},
    {"JitterWithText", {"--nodes", "jitter", "--jitter", "0.2 ", "5", "0.01", "0.1", "0.1"}, 1, "",
     "not '0.2 '"},
    {"SeedWithHalton", {"--nodes", "halton", "--seed", "3", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--jitter and --seed are read by --nodes jitter only, not by halton"},
    {"JitterWithoutNodes", {"--jitter", "0.1", "5", "0.01", "0.1", "0.1"}, 1, "", "not by grid"},
    {"DiagonalOnePoint", {"--diagonal", "1", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--diagonal needs a whole number of points 2 ... 100000, not '1'"},
    {"DiagonalTooMany", {"--diagonal=100001", "5", "0.01", "0.1", "0.1"}, 1, "", "not '100001'"},
    {"DiagonalNotANumber", {"--diagonal", "9x", "5", "0.01", "0.1", "0.1"}, 1, "", "not '9x'"},
    {"DiagonalWithTheProbe", {"--diagonal", "9", "--stability", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--diagonal writes files of a run; --stability makes none"},
    {"DiagonalWithTheLocalMethod", {"--stencil", "13", "--diagonal=5", "5", "0.01", "0.1", "0.1"},
     1, "", "--diagonal evaluates the global method's expansion; the local method (--stencil) has none"},
    {"DiagonalWithTheSpectrum", {"--spectrum", "--diagonal=5", "5", "0.01", "0.1", "0.1"}, 1, "",
     "--diagonal writes files of a run; --spectrum makes none"},
    {"ShapeSquareUnderflows", {"--kernel", "mq", "--shape", "1e-170", "5", "0.01", "0.1", "0.1"},
     1, "", "--shape 1e-170 is out of range"},
    {"ShapeSquareOverflows", {"--kernel", "mq", "--shape", "1e160", "5", "0.01", "0.1", "0.1"},
     1, "", "--shape 1e160 is out of range"},
};

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Options, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

// The basis the options choose, read in-process: either order of --kernel
// and --shape, both spellings, the last --kernel winning, and where the
// numbers start.
TEST(BasisOptions, ChooseKernelAndShape) {
  // Unlike the rows for the executable, args here starts with the program's name, because it
  // stands in for argv.
  struct BasisCase {
    const char* name;
    std::vector<const char*> args;
    Kernel2 kernel;
    double shape;
    // Index in args of the first argument that is not an option. It equals the size of args when
    // nothing follows the options, as in ShapeFirst: six entries, first = 6.
    int first;
  };
  // The rows carry one number, or none, where a run takes four, so parse_options must succeed
  // without counting them. ShapeFirst gives the shape before its kernel is known, and
  // LastKernelWins names mq without a shape before tps6 replaces it. Both would be refused if
  // kernel and shape were checked against each other while options are still being read; the check
  // has to wait for the last one.
  const BasisCase cases[] = {
      {"Default", {"ad_exp_tps", "5", "0.01", "0.1", "0.1"}, phitps42, 0.0, 1},
      {"Tps8", {"ad_exp_tps", "--kernel", "tps8", "5"}, phitps82, 0.0, 3},
      {"EqualsForm", {"ad_exp_tps", "--kernel=mq", "--shape=0.25", "5"}, phimq2, 0.25, 3},
      {"ShapeFirst", {"ad_exp_tps", "--shape", "2e-1", "--rk4", "--kernel", "mq"}, phimq2, 0.2, 6},
      {"LastKernelWins", {"ad_exp_tps", "--kernel", "mq", "--kernel", "tps6"}, phitps62, 0.0, 5},
  };
  for (const BasisCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each row, so a kernel or shape chosen by one row cannot carry over into the
    // next.
    RunOptions options{};
    int first = 0;
    // A failure here ends the whole test, later rows included, since the fields compared below
    // mean nothing after a refused command line. The vector has no null pointer after its last
    // entry, as main's argv has, so parse_options must stop at the count it is given.
    ASSERT_EQ(parse_options(static_cast<int>(c.args.size()), c.args.data(), &options, &first),
              OptionsOutcome::kRun);
    EXPECT_EQ(options.basis.kernel, c.kernel);
    // Exact comparison is intended: "2e-1" and the literal 0.2 name the same decimal value and
    // must round to the same double. Kernels that take no shape must leave it at 0.
    EXPECT_EQ(options.basis.shape, c.shape);
    // The spelling matters to this index: "--kernel=mq" takes up one argument and "--kernel mq"
    // two, so EqualsForm passes two options and Tps8 only one, yet both give 3.
    EXPECT_EQ(first, c.first);
  }
}
