// Whole-program tests: the real executable in a temporary directory, its
// transcript, exit status and data files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "ad_exp_tps/arguments.h"
#include "tests/test_support.h"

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
};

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
  EXPECT_EQ(r.err, "");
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
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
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
  EXPECT_EQ(r.out, read_file(golden + "transcript"));
  for (const char* file : kDataFiles) EXPECT_EQ(p.file(file), read_file(golden + file)) << file;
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

INSTANTIATE_TEST_SUITE_P(Recorded, Regression,
                         testing::Values(std::vector<std::string>{"4", "0.01", "0.1", "1"},
                                         std::vector<std::string>{"7", "0.05", "0.01", "0.05"},
                                         std::vector<std::string>{"12", "0.01", "0.002", "0.03"},
                                         std::vector<std::string>{"20", "0.01", "0.001", "0.01"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& p) {
                           return "N" + p.param[0] + "Run" + std::to_string(p.index);
                         });

}  // namespace

namespace {

// Odd texts in every argument position: each run either completes or is
// refused with its message, exit status 1 and no file; none crashes or hangs.
TEST(Program, OddArgumentTextsRunOrAreRefusedCleanly) {
  const std::vector<std::string> texts = {"",       " ",           "+",          "-0",   "1e400",
                                          "-1e400", "inf",         "nan",        "0x10", "3abc",
                                          "4.9",    "99999999999", "-2147483648"};
  // Base arguments per position; stept is large in the tmax position so a
  // huge finite tmax stays a short run.
  const std::vector<std::vector<std::string>> bases = {{"4", "0.01", "0.1", "0.3"},
                                                       {"4", "0.01", "0.1", "0.3"},
                                                       {"4", "0.01", "0.1", "0.3"},
                                                       {"4", "0.01", "1e10", "0.3"}};
  // Expected exit status per position, in the order of texts.
  const std::vector<std::vector<int>> expected = {{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1},  // n
                                                  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // sigma
                                                  {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1},  // stept
                                                  {0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}};  // tmax
  for (size_t position = 0; position < 4; ++position) {
    for (size_t t = 0; t < texts.size(); ++t) {
      SCOPED_TRACE("argument " + std::to_string(position + 1) + " = \"" + texts[t] + "\"");
      std::vector<std::string> args = bases[position];
      args[position] = texts[t];
      Program p;
      const ChildResult r = p.run(args);
      ASSERT_EQ(r.status, expected[position][t]) << r.out << r.err;
      // A huge step blows the run up in one step: then, and only after a
      // run, the one-line warning.
      if (r.status != 0 || r.err.rfind("ad_exp_tps: warning: ", 0) != 0) {
        EXPECT_EQ(r.err, "");
      }
      EXPECT_LE(split_lines(r.err).size(), 1u) << r.err;
      if (r.status == 0) {
        EXPECT_NE(r.out.find("Advection - Explicit - TPS"), std::string::npos);
        EXPECT_TRUE(p.has("realnumericat"));
      } else {
        EXPECT_EQ(r.out.rfind("ERROR:  ", 0), 0u) << r.out;
        EXPECT_EQ(split_lines(r.out).size(), 2u) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");
        EXPECT_FALSE(p.has_any_file());
      }
    }
  }
}

TEST(Program, RunThatCannotFitInMemoryIsRefusedUpFront) {
  if (physical_memory_bytes() >= run_memory_bytes(kMaxNodesPerSide)) {
    GTEST_SKIP() << "this machine could hold the largest run";
  }
  Program p;
  const ChildResult r = p.run({"215", "0.01", "0.001", "0.01"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("ERROR:  memoria insuficiente: la corrida requiere ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" MiB y la maquina tiene "), std::string::npos);
  EXPECT_FALSE(p.has_any_file());
}

}  // namespace

namespace {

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

}  // namespace
