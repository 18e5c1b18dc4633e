// Whole-program tests: the real executable in a temporary directory, its
// transcript, exit status and data files.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/run_memory.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const std::string kGolden = std::string(SOURCE_DIR) + "/tests/golden/";
const char* const kDataFiles[] = {"numerica",  "real",  "realnumerica",
                                  "numericat", "realt", "realnumericat"};
const std::string kDashes = "-----------------------------------------------------";
const std::string kUsage = "ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n";

struct Program {
  TempDir dir;
  ChildResult run(const std::vector<std::string>& args) {
    return run_program(kProgram, args, dir.path());
  }
  std::string file(const std::string& name) const { return read_file(dir.file(name)); }
  bool has(const std::string& name) const { return file_exists(dir.file(name)); }
  bool has_any_file() const {
    for (const char* name : kDataFiles) {
      if (has(name)) return true;
    }
    return has("logs.txt");
  }
  bool has_temporary() const {
    for (const std::string& name : directory_entries(dir.path())) {
      if (name.find(".tmp") != std::string::npos) return true;
    }
    return false;
  }
};

Launch launch_in(const std::string& dir, const std::vector<std::string>& args) {
  Launch launch;
  launch.dir = dir;
  launch.args = args;
  return launch;
}

// Whether a new file can be made in dir (root may write where others may not).
bool takes_new_files(const std::string& dir) {
  const std::string probe = dir + "/advection_probe";
  std::FILE* file = std::fopen(probe.c_str(), "w");
  if (file == nullptr) return false;
  std::fclose(file);
  std::remove(probe.c_str());
  return true;
}

std::string header(int n, const std::string& sigma, const std::string& stept,
                   const std::string& tmax) {
  return kDashes + "\n" + "n           = " + std::to_string(n) +
         " , total(nxn) =" + std::to_string(n * n) + "\n" + "sigma       = " + sigma + "\n" +
         "stept       = " + stept + "\n" + "tmax        = " + tmax + "\n";
}

TEST(Program, WrongArgumentCountPrintsUsage) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"4", "0.01", "0.1"}, {"4", "0.01", "0.1", "1", "5"}}) {
    Program p;
    const ChildResult r = p.run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(p.has_any_file());
  }
}

// The transcript's shape, line by line, for a run of known step count.
TEST(Program, TranscriptFollowsTheFormats) {
  Program p;
  const ChildResult r = p.run({"4", "0.01", "0.1", "1"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Its final error, 1.46, is more than the pulse: the one blow-up warning,
  // after the inaccuracy warning of an earlier line.
  EXPECT_EQ(without_inaccuracy_warning(r.err).rfind(kBlownUpPrefix, 0), 0u) << r.err;
  EXPECT_EQ(split_lines(r.err).size(), 2u) << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 5u + 3u + 11u + 1u + 9u);
  EXPECT_EQ(r.out.substr(0, header(4, "0.010000", "0.100000", "1.000000").size()),
            header(4, "0.010000", "0.100000", "1.000000"));
  const std::regex exponent("[-+]?[0-9]\\.[0-9]{6}e[-+][0-9]{2,3}");
  EXPECT_TRUE(
      std::regex_match(lines[5], std::regex("num\\.condi   = [0-9]\\.[0-9]{6}e[-+][0-9]{2}")));
  EXPECT_TRUE(std::regex_match(
      lines[6], std::regex("t=0\\.000000, e_rms       = [0-9]\\.[0-9]{6}e[-+][0-9]{2}")));
  EXPECT_TRUE(std::regex_match(
      lines[7], std::regex("t=0\\.000000, e_inf       = [0-9]\\.[0-9]{6}e[-+][0-9]{2}")));
  for (int k = 0; k <= 10; ++k) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%f", 0.1 * k);
    EXPECT_EQ(lines[8 + k], expected);
  }
  EXPECT_EQ(lines[19], "");
  EXPECT_EQ(lines[20], kDashes);
  EXPECT_EQ(lines[21], "Advection - Explicit - TPS");
  for (int k = 0; k < 4; ++k) EXPECT_EQ(lines[22 + k], lines[1 + k]);
  EXPECT_TRUE(
      std::regex_match(lines[26], std::regex("t=1\\.100000, e_rms       = [0-9]+\\.[0-9]{6}")));
  EXPECT_TRUE(
      std::regex_match(lines[27], std::regex("t=1\\.100000, e_inf       = [0-9]+\\.[0-9]{6}")));
  EXPECT_EQ(lines[28], kDashes);
}

std::vector<std::string> progress_lines(const std::string& out) {
  const std::vector<std::string> lines = split_lines(out);
  std::vector<std::string> progress;
  for (size_t k = 8; k < lines.size() && !lines[k].empty(); ++k) progress.push_back(lines[k]);
  return progress;
}

std::string summary_time(const std::string& out) {
  const std::vector<std::string> lines = split_lines(out);
  return lines[lines.size() - 3].substr(0, lines[lines.size() - 3].find(','));
}

TEST(Program, TimeLoopCases) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    size_t progress;
    std::string first;
    std::string last;
    std::string final_time;
  };
  const Case cases[] = {
      {"ten steps of 0.1 take eleven",
       {"3", "0.01", "0.1", "1"},
       11,
       "0.000000",
       "1.000000",
       "t=1.100000"},
      {"hundred steps of 0.01",
       {"3", "0.01", "0.01", "1"},
       10,
       "0.000000",
       "0.900000",
       "t=1.000000"},
      {"fewer than ten steps: every step",
       {"3", "0.01", "0.2", "0.5"},
       3,
       "0.000000",
       "0.400000",
       "t=0.600000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program p;
    const ChildResult r = p.run(c.args);
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> progress = progress_lines(r.out);
    ASSERT_EQ(progress.size(), c.progress) << r.out;
    EXPECT_EQ(progress.front(), c.first);
    EXPECT_EQ(progress.back(), c.last);
    EXPECT_EQ(summary_time(r.out), c.final_time);
  }
}

// tmax <= 0 takes no step: the final state is the initial fit.
TEST(Program, NoStepWhenTmaxIsNotPositive) {
  for (const char* tmax : {"0", "-1", "nan"}) {
    SCOPED_TRACE(tmax);
    Program p;
    const ChildResult r = p.run({"5", "0.01", "0.1", tmax});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 5u + 3u + 1u + 9u);
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(summary_time(r.out), "t=0.000000");
    EXPECT_EQ(p.file("numericat"), p.file("numerica"));
    EXPECT_EQ(p.file("realt"), p.file("real"));
    EXPECT_EQ(p.file("realnumericat"), p.file("realnumerica"));
  }
}

TEST(Program, HeaderShowsTheArgumentsAsConverted) {
  Program p;
  const ChildResult r = p.run({"4", "wide", "0.1", "0"});
  EXPECT_EQ(r.out.substr(0, header(4, "0.000000", "0.100000", "0.000000").size()),
            header(4, "0.000000", "0.100000", "0.000000"));
}

// Each data file has N lines "%f %f %e" in mesh order: the same coordinates
// in all six files, in the order of the mesh builder.
TEST(Program, DataFilesHoldOneLinePerNodeInMeshOrder) {
  Program p;
  ASSERT_EQ(p.run({"5", "0.01", "0.01", "0.03"}).status, 0);
  const std::regex line("[0-9]\\.[0-9]{6} [0-9]\\.[0-9]{6} -?[0-9]\\.[0-9]{6}e[-+][0-9]{2,3}");
  std::vector<std::string> coordinates;
  for (const char* name : kDataFiles) {
    SCOPED_TRACE(name);
    const std::vector<std::string> lines = split_lines(p.file(name));
    ASSERT_EQ(lines.size(), 25u);
    std::vector<std::string> xy;
    for (const std::string& l : lines) {
      EXPECT_TRUE(std::regex_match(l, line)) << l;
      xy.push_back(l.substr(0, 17));
    }
    if (coordinates.empty()) coordinates = xy;
    EXPECT_EQ(xy, coordinates);
  }
  const MeshOwner owner(5);
  for (int k = 0; k < owner.mesh.n_total; ++k) {
    char xy[64];
    std::snprintf(xy, sizeof xy, "%f %f", owner.mesh.x[k], owner.mesh.y[k]);
    EXPECT_EQ(coordinates[k], xy) << k;
  }
}

TEST(Program, DataFileThatCannotBeOpenedIsLoggedAndTheRunGoesOn) {
  Program p;
  std::FILE* log = std::fopen(p.dir.file("logs.txt").c_str(), "w");
  std::fputs("earlier\n", log);
  std::fclose(log);
  // A directory under a data file's name cannot be opened as a file.
  ASSERT_EQ(std::system(("mkdir " + p.dir.file("real") + " " + p.dir.file("realt")).c_str()), 0);
  const ChildResult r = p.run({"4", "0.01", "0.1", "0.3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(without_inaccuracy_warning(r.err),
            "ad_exp_tps: output not written completely: real, realt\n");
  EXPECT_FALSE(p.has_temporary());
  const std::vector<std::string> lines = split_lines(p.file("logs.txt"));
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "earlier");
  EXPECT_EQ(lines[2], "ERROR: el archivo 'real' no se logro abrir.");
  EXPECT_EQ(lines[7], "ERROR: el archivo 'realt' no se logro abrir.");
  EXPECT_TRUE(p.has("numericat"));
  EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
}

// Recorded runs, compared byte for byte: transcript and all six files.
class Regression : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(Regression, TranscriptAndFilesAreUnchanged) {
  const std::vector<std::string>& args = GetParam();
  std::string name = args[0];
  for (size_t k = 1; k < args.size(); ++k) name += "_" + args[k];
  const std::string golden = kGolden + name + "/";
  Program p;
  const ChildResult r = p.run(args);
  EXPECT_EQ(r.status, 0);
  // n = 4 ends with an error of 1.46, more than the pulse: blown up.
  if (args[0] == "4") {
    EXPECT_EQ(without_inaccuracy_warning(r.err).rfind(kBlownUpPrefix, 0), 0u) << r.err;
  } else {
    EXPECT_EQ(without_inaccuracy_warning(r.err), "");
  }
  EXPECT_EQ(r.out, read_file(golden + "transcript"));
  for (const char* file : kDataFiles) EXPECT_EQ(p.file(file), read_file(golden + file)) << file;
  // The six files and nothing else: no temporary stays behind.
  EXPECT_EQ(directory_entries(p.dir.path()),
            (std::vector<std::string>{"numerica", "numericat", "real", "realnumerica",
                                      "realnumericat", "realt"}));
}

// The recorded runs, also with every thread count: the blocked and threaded
// solver must not change a single digit.
TEST(Program, SameTranscriptAndFilesForEveryThreadCount) {
  const std::string golden = kGolden + "20_0.01_0.001_0.01/";
  for (const char* threads : {"1", "2", "3", "8"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    Program p;
    const ChildResult r = run_program(kProgram, {"20", "0.01", "0.001", "0.01"}, p.dir.path(), 120,
                                      {std::string("OMP_NUM_THREADS=") + threads});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, read_file(golden + "transcript"));
    for (const char* file : kDataFiles) EXPECT_EQ(p.file(file), read_file(golden + file)) << file;
  }
}

// A stack limit of 128 KiB, less than the elimination's tiles take: every
// mode runs as under the usual limit, transcript, notes and files alike.
TEST(Program, SmallStackLimitChangesNothing) {
  const std::vector<std::string> modes[] = {
      {"3", "0.01", "0.01", "0.02"},
      {"12", "0.01", "0.002", "0.03"},
      {"--rk4", "10", "0.01", "0.01", "0.03"},
      {"--fast", "10", "0.01", "0.01", "0.03"},
      {"--nodal", "10", "0.01", "0.01", "0.03"},
      {"--kernel", "mq", "--shape", "0.2", "10", "0.01", "0.01", "0.03"},
      {"--stability", "10", "0.01", "0.01", "0.1"},
  };
  for (const std::vector<std::string>& args : modes) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    Program small;
    Program usual;
    Launch launch = launch_in(small.dir.path(), args);
    launch.stack_limit = 128 * 1024;
    const ChildResult r = launch_program(kProgram, launch);
    const ChildResult reference = usual.run(args);
    EXPECT_EQ(r.status, reference.status) << r.err;
    EXPECT_EQ(r.out, reference.out);
    EXPECT_EQ(r.err, reference.err);
    for (const char* file : kDataFiles) EXPECT_EQ(small.file(file), usual.file(file)) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Recorded, Regression,
                         testing::Values(std::vector<std::string>{"4", "0.01", "0.1", "1"},
                                         std::vector<std::string>{"7", "0.05", "0.01", "0.05"},
                                         std::vector<std::string>{"12", "0.01", "0.002", "0.03"},
                                         std::vector<std::string>{"20", "0.01", "0.001", "0.01"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& p) {
                           return "N" + p.param[0] + "Run" + std::to_string(p.index);
                         });

// Odd texts in every argument position: each run either completes or is
// refused with its message, exit status 1 and no file; none crashes or hangs.
TEST(Program, OddArgumentTextsRunOrAreRefusedCleanly) {
  enum Outcome { kRuns, kRefused };
  struct OddText {
    const char* text;
    const char* reads_as;
    Outcome as_n, as_sigma, as_stept, as_tmax;
  };
  const OddText rows[] = {
      {"", "no number: 0", kRefused, kRuns, kRefused, kRuns},
      {" ", "no number: 0", kRefused, kRuns, kRefused, kRuns},
      {"+", "no number: 0", kRefused, kRuns, kRefused, kRuns},
      {"-0", "zero", kRefused, kRuns, kRefused, kRuns},
      {"1e400", "n 1, else +inf", kRefused, kRuns, kRefused, kRefused},
      {"-1e400", "n -1, else -inf", kRefused, kRuns, kRefused, kRuns},
      {"inf", "n 0, else +inf", kRefused, kRuns, kRefused, kRefused},
      {"nan", "n 0, else NaN", kRefused, kRuns, kRefused, kRuns},
      {"0x10", "n 0, else 16", kRefused, kRuns, kRuns, kRuns},
      {"3abc", "3", kRuns, kRuns, kRuns, kRuns},
      {"4.9", "n 4, else 4.9", kRuns, kRuns, kRuns, kRuns},
      {"99999999999", "n INT_MAX", kRefused, kRuns, kRuns, kRuns},
      {"-2147483648", "n INT_MIN", kRefused, kRuns, kRefused, kRuns},
  };
  // Base arguments per position; stept is large in the tmax position so a
  // huge finite tmax stays a short run.
  const std::vector<std::string> bases[] = {{"4", "0.01", "0.1", "0.3"},
                                            {"4", "0.01", "0.1", "0.3"},
                                            {"4", "0.01", "0.1", "0.3"},
                                            {"4", "0.01", "1e10", "0.3"}};
  for (const OddText& row : rows) {
    const Outcome outcomes[] = {row.as_n, row.as_sigma, row.as_stept, row.as_tmax};
    for (size_t position = 0; position < 4; ++position) {
      SCOPED_TRACE("argument " + std::to_string(position + 1) + " = \"" + row.text + "\" (" +
                   row.reads_as + ")");
      std::vector<std::string> args = bases[position];
      args[position] = row.text;
      Program p;
      const ChildResult r = p.run(args);
      ASSERT_EQ(r.status, outcomes[position] == kRuns ? 0 : 1) << r.out << r.err;
      // Only after a run, warnings: about an argument that holds no number or
      // an odd sigma, and the blow-up warning (a huge step blows the run up
      // in one step); one line each. A refusal is one line on stderr alone.
      const std::vector<std::string> lines = split_lines(r.err);
      if (r.status == 0) {
        EXPECT_LE(lines.size(), 2u) << r.err;
        for (const std::string& line : lines)
          EXPECT_EQ(line.rfind("ad_exp_tps: warning: ", 0), 0u) << line;
        EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
        EXPECT_TRUE(p.has("realnumericat"));
      } else {
        ASSERT_EQ(lines.size(), 1u) << r.err;
        EXPECT_EQ(lines[0].rfind("ad_exp_tps: <", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(p.has_any_file());
      }
    }
  }
}

// An argument that holds no number, or a sigma that is no pulse width: the
// run goes on exactly as with the value it was read as (the same transcript,
// files and exit status), with one warning per such argument on stderr
// naming it and its reading, before the run header.
TEST(Program, ArgumentsThatAreNoNumbersWarnAndRunAsRead) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> as_read;
    std::vector<std::string> warnings;  // the start of each
  };
  const std::string no_pulse =
      "not a positive finite width: exp(-r^2/sigma) is no pulse of height 1, and its errors say "
      "nothing";
  const Case cases[] = {
      {{"4", "abc", "0.1", "1"},
       {"4", "0", "0.1", "1"},
       // At t = 0.7 the pulse's centre, where exp(-0/0) is NaN, is a node.
       {"ad_exp_tps: warning: <sigma> \"abc\" is not a number, read as 0, " + no_pulse,
        "ad_exp_tps: warning: blown up at t = 0.700000: a value is not finite; the pulse itself is "
        "not finite (sigma = 0)"}},
      {{"10", "0.01", "0.001", "O.1"},
       {"10", "0.01", "0.001", "0"},
       {"ad_exp_tps: warning: <tmax> \"O.1\" is not a number, read as 0"}},
      {{"10", "nan", "0.001", "0.01"},
       {"10", "nan", "0.001", "0.01"},
       {"ad_exp_tps: warning: <sigma> \"nan\" is not a number, read as nan, " + no_pulse,
        "ad_exp_tps: warning: blown up at t = 0.000000: a value is not finite; the pulse itself is "
        "not finite (sigma = nan)"}},
      {{"6", "-0.5", "0.01", "0.05"},
       {"6", "-0.5", "0.01", "0.05"},
       {"ad_exp_tps: warning: <sigma> \"-0.5\" = -0.5 is " + no_pulse}},
      {{"4", " 0.01", "+.1", "1e-1"}, {"4", "0.01", "0.1", "0.1"}, {}},
      // A decimal comma: the number before it is read, and said so.
      {{"8", "0.01", "0,001", "0,3"},
       {"8", "0.01", "0", "0"},
       {"ad_exp_tps: warning: <stept> \"0,001\" has characters after its number, read as 0",
        "ad_exp_tps: warning: <tmax> \"0,3\" has characters after its number, read as 0"}},
      {{"6.5", "0.01", "0.01", "1,5"},
       {"6", "0.01", "0.01", "1"},
       {"ad_exp_tps: warning: <n> \"6.5\" has characters after its number, read as 6",
        "ad_exp_tps: warning: <tmax> \"1,5\" has characters after its number, read as 1"}},
      {{"5", "0,5", "0.01", "0.02 "},
       {"5", "0", "0.01", "0.02"},
       {"ad_exp_tps: warning: <sigma> \"0,5\" has characters after its number, read as 0; is " +
        no_pulse}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    Program odd;
    Program plain;
    const ChildResult r = odd.run(c.args);
    const ChildResult reference = plain.run(c.as_read);
    EXPECT_EQ(r.status, reference.status);
    EXPECT_EQ(r.out, reference.out);
    for (const char* file : kDataFiles) EXPECT_EQ(odd.file(file), plain.file(file)) << file;
    EXPECT_EQ(split_lines(without_inaccuracy_warning(r.err)), c.warnings);
  }
}

TEST(Program, RunThatCannotFitInMemoryIsRefusedUpFront) {
  if (memory_room().bytes >= run_memory_bytes(kMaxNodesPerSide, 1)) {
    GTEST_SKIP() << "this machine could hold the largest run";
  }
  Program p;
  const ChildResult r = p.run({"215", "0.01", "0.001", "0.01"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("ad_exp_tps: not enough memory: the run needs ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" MiB are available ("), std::string::npos);
  EXPECT_FALSE(p.has_any_file());
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under an address-space limit (the sanitizers reserve too much address space
// for one): far below the need, n = 60 is refused before anything is printed.
// Just above the bound (need, margin and the threads' reservations, plus
// room for the program itself, a few MiB) the run is accepted and completes:
// the need leaves nothing out that the run takes.
TEST(Program, AddressSpaceLimitRefusesOrRuns) {
  {
    Program p;
    Launch launch = launch_in(p.dir.path(), {"60", "0.01", "0.001", "0.001"});
    launch.address_space_limit = 256UL << 20;
    const ChildResult r = launch_program(kProgram, launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("ad_exp_tps: not enough memory: the run needs ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(" MiB are available (RLIMIT_AS)\n"), std::string::npos) << r.err;
    EXPECT_EQ(split_lines(r.err).size(), 1u);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(p.has_any_file());
  }
  // Eight threads: a worker that took heap memory of its own would add a
  // heap arena (64 MiB of address space) that the bound leaves out.
  const int threads = 8;
  const std::uint64_t need = run_memory_bytes(50, threads);
  const std::uint64_t bound = need + memory_margin_bytes(need);
  Program p;
  Launch launch = launch_in(p.dir.path(), {"50", "0.01", "0.001", "0.001"});
  launch.environment = {"OMP_NUM_THREADS=" + std::to_string(threads)};
  launch.address_space_limit = bound + (std::uint64_t{32} << 20);
  const ChildResult r = launch_program(kProgram, launch);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(p.has("realnumericat"));
}
#endif

// Forward Euler with a step far too large blows up: the values overflow and
// turn into NaN, which reaches the report and the files; the run completes.
TEST(Program, UnstableRunPropagatesNonFiniteValues) {
  Program p;
  const ChildResult r = p.run({"6", "0.01", "0.5", "200"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("t=200.000000, e_rms       = "), std::string::npos);
  EXPECT_NE(r.out.find("nan"), std::string::npos) << r.out;
  EXPECT_EQ(split_lines(p.file("realnumericat")).size(), 36u);
}

// Output that is lost does not stop the run, which still reports and logs as
// usual; it ends with one line on stderr naming what was lost and status 2.
// A data file is never left half written, nor a temporary beside it.
TEST(Program, LostOutputEndsWithStatusTwo) {
  const std::string golden = kGolden + "12_0.01_0.002_0.03/";
  const std::string all_files = "numerica, real, realnumerica, numericat, realt, realnumericat";
  struct Case {
    const char* name;
    std::string dir;          // "" for a fresh temporary directory
    std::string stdout_path;  // "" to capture it
    unsigned long file_size_limit;
    std::string lost;  // as the stderr line names it
    bool transcript_kept;
    bool files_written;
  };
  const Case cases[] = {
      {"standard output on a full device", "", "/dev/full", 0, "standard output", false, true},
      // The transcript (708 bytes) and the log fit under the limit, no data
      // file (about 4.5 kB each) does.
      {"data files cut short on a full disk", "", "", 3000, all_files, true, false},
      {"directory that takes no new file", "/proc", "", 0, all_files, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dir == "/proc" && takes_new_files("/proc")) continue;
    Program p;
    Launch launch =
        launch_in(c.dir.empty() ? p.dir.path() : c.dir, {"12", "0.01", "0.002", "0.03"});
    launch.stdout_path = c.stdout_path;
    launch.file_size_limit = c.file_size_limit;
    const ChildResult r = launch_program(kProgram, launch);
    EXPECT_EQ(r.status, 2);
    const std::vector<std::string> err = split_lines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "ad_exp_tps: output not written completely: " + c.lost);
    if (c.transcript_kept) {
      EXPECT_EQ(r.out, read_file(golden + "transcript"));
    }
    if (!c.dir.empty()) continue;  // nothing of the run's own to look at
    for (const char* file : kDataFiles) {
      if (c.files_written) {
        EXPECT_EQ(p.file(file), read_file(golden + file)) << file;
      } else {
        EXPECT_FALSE(p.has(file)) << file;
      }
    }
    EXPECT_FALSE(p.has_temporary());
    if (!c.files_written) {
      const std::vector<std::string> log = split_lines(p.file("logs.txt"));
      ASSERT_EQ(log.size(), 6u * 5u);
      EXPECT_EQ(log[1], "ERROR: el archivo 'numerica' no se logro escribir.");
    }
  }
}

// The growth probe's report, lost, ends the same way.
TEST(Program, LostProbeReportEndsWithStatusTwo) {
  Program p;
  Launch launch = launch_in(p.dir.path(), {"--stability", "6", "0.01", "0.01", "1"});
  launch.stdout_path = "/dev/full";
  const ChildResult r = launch_program(kProgram, launch);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "ad_exp_tps: scheme forward Euler, solve exact, kernel tps4\n"
            "ad_exp_tps: output not written completely: standard output\n");
}

// Two runs writing the same files in one directory at once: every file is
// one run's whole file, never a mix of the two, and no temporary is left.
// (Written in place, files mixed in about one round in four.)
TEST(Program, TwoRunsInOneDirectoryNeverMixTheirFiles) {
  const std::vector<std::string> first = {"20", "0.01", "0.001", "0.01"};
  const std::vector<std::string> second = {"20", "0.02", "0.001", "0.01"};
  const std::vector<std::string> one_thread = {"OMP_NUM_THREADS=1"};
  Program alone;
  ASSERT_EQ(run_program(kProgram, second, alone.dir.path(), 120, one_thread).status, 0);
  const std::string golden = kGolden + "20_0.01_0.001_0.01/";
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Program p;
    std::thread other([&] { (void)run_program(kProgram, second, p.dir.path(), 120, one_thread); });
    (void)run_program(kProgram, first, p.dir.path(), 120, one_thread);
    other.join();
    for (const char* file : kDataFiles) {
      const std::string content = p.file(file);
      EXPECT_TRUE(content == read_file(golden + file) || content == alone.file(file)) << file;
    }
    EXPECT_FALSE(p.has_temporary());
  }
}

// Through a pipe each line arrives when it is printed: the header and the
// first progress line are there while the run is still going.
TEST(Program, ProgressArrivesThroughAPipeWhileRunning) {
  TempDir dir;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    alarm(120);
    // A million steps: minutes of work, ended by the test once it has seen enough.
    execl(kProgram.c_str(), kProgram.c_str(), "20", "0.01", "0.00001", "10",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string received;
  const std::string first_progress = "\n0.000000\n";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (received.find(first_progress) == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    pollfd readable{fds[0], POLLIN, 0};
    if (poll(&readable, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    received.append(buffer, static_cast<size_t>(got));
  }
  int wstatus = 0;
  const bool still_running = waitpid(pid, &wstatus, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, &wstatus, 0);
  close(fds[0]);
  EXPECT_TRUE(still_running);
  EXPECT_EQ(received.rfind(header(20, "0.010000", "0.000010", "10.000000"), 0), 0u) << received;
  EXPECT_NE(received.find(first_progress), std::string::npos) << received;
}

}  // namespace
