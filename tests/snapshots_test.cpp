// --snapshots K: which steps the snapshots fall on, the folder's name, the
// files a run writes there, and the counts and folders that are refused.
#include "advection/snapshots.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace adv;

namespace {

// Tests that use this path start the whole executable through run_program and judge it by its exit
// status, its output and the files it leaves; the others call the library functions directly.
const std::string kProgram = AD_EXP_TPS_PATH;

// K is the number of snapshots, S the number of time steps, and steps the step counts expected in
// order, where 0 means the state before the first step. The name becomes part of the test's name.
struct StepsCase {
  const char* name;
  long long K, S;
  std::vector<long long> steps;
};

class SnapshotSteps : public testing::TestWithParam<StepsCase> {};

TEST_P(SnapshotSteps, FallEvenlyOnTheSteps) {
  const StepsCase& c = GetParam();
  EXPECT_EQ(snapshot_steps(c.K, c.S), c.steps);
}

// The j-th snapshot falls at j·S/(K-1) rounded to a whole step. With K = 5 and S = 15 the spacing
// is 3.75, so 0, 3.75, 7.5, 11.25, 15 become 0, 4, 8, 11, 15. K = 1 would divide by zero in that
// formula, so it is a case of its own: the final state, S.
INSTANTIATE_TEST_SUITE_P(Cases, SnapshotSteps,
                         testing::Values(StepsCase{"OneIsTheFinalState", 1, 15, {15}},
                                         StepsCase{"TwoAreTheEnds", 2, 15, {0, 15}},
                                         StepsCase{"HalvesRoundUp", 5, 15, {0, 4, 8, 11, 15}},
                                         StepsCase{"ThirdsRound", 4, 10, {0, 3, 7, 10}},
                                         StepsCase{"EveryState", 4, 3, {0, 1, 2, 3}},
                                         StepsCase{"ExactSpacing", 3, 300, {0, 150, 300}},
                                         StepsCase{"NoStepAtAll", 1, 0, {0}}),
                         [](const testing::TestParamInfo<StepsCase>& p) {
                           // GoogleTest accepts only letters, digits and underscores here, and
                           // each name must be unique within the suite.
                           return std::string(p.param.name);
                         });

// For every K a run of S steps allows: strictly increasing, from t = 0 to the
// final state, each within half a step of j·S/(K-1).
TEST(SnapshotSteps, AreDistinctAndWithinHalfAStepOfEven) {
  for (long long S = 0; S <= 40; ++S) {
    // A run of S steps has S + 1 states, which bounds K. K = 1 is left out because the even
    // spacing below divides by K - 1; for S = 0 the loop body therefore never runs.
    for (long long K = 2; K <= S + 1; ++K) {
      const std::vector<long long> steps = snapshot_steps(K, S);
      // The checks below index steps up to K - 1, so a wrong length has to end the test here.
      ASSERT_EQ(static_cast<long long>(steps.size()), K);
      EXPECT_EQ(steps.front(), 0);
      EXPECT_EQ(steps.back(), S);
      for (long long j = 0; j < K; ++j) {
        if (j > 0) EXPECT_GT(steps[j], steps[j - 1]) << "K " << K << " S " << S;
        // The cast comes before the division so that the ideal position keeps its fraction. The
        // bound includes 0.5 itself because a tie such as 7.5 rounds to 8, exactly half a step
        // away.
        EXPECT_LE(std::fabs(steps[j] - static_cast<double>(j) * S / (K - 1)), 0.5)
            << "K " << K << " S " << S << " j " << j;
      }
    }
  }
}

TEST(SnapshotSteps, CountsBeyondTheStatesAreRefused) {
  char reason[256];
  // The function returns true when it refuses. For 15 steps 16 is the largest count accepted, and
  // a run without steps still has one state to show.
  EXPECT_FALSE(snapshot_count_refused(16, 15, reason, sizeof reason));
  EXPECT_FALSE(snapshot_count_refused(1, 0, reason, sizeof reason));
  ASSERT_TRUE(snapshot_count_refused(17, 15, reason, sizeof reason));
  EXPECT_STREQ(reason,
               "--snapshots 17: this run has 16 states (t = 0 and 15 steps); K must be 1 ... 16");
  EXPECT_TRUE(snapshot_count_refused(0, 15, reason, sizeof reason));
  EXPECT_TRUE(snapshot_count_refused(2, 0, reason, sizeof reason));
}

TEST(SnapshotSteps, LoopStepsCountTheTimeLoop) {
  // These are the step size and final time of the program runs further down, which rely on their
  // having 15 steps.
  EXPECT_EQ(loop_steps(0.002, 0.03), 15);
  EXPECT_EQ(loop_steps(0.1, 0.3), 3);  // 0.1 + 0.1 + 0.1 < 0.3 is false: three steps
  EXPECT_EQ(loop_steps(0.1, 0.0), 0);
  EXPECT_EQ(loop_steps(0.1, -1.0), 0);
}

// The folder's name joins the four run arguments with underscores, in the order the command line
// takes them.
struct FolderCase {
  const char* name;
  RunArguments args;
  const char* folder;
};

class RunFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(RunFolder, NamesTheNumbersInTheirShortestForm) {
  EXPECT_EQ(run_folder_name(GetParam().args), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunFolder,
    testing::Values(FolderCase{"Demo", {20, 0.01, 0.001, 0.3}, "20_0.01_0.001_0.3"},
                    FolderCase{"SumThatIsNoDecimal",
                               {12, 0.01, 0.002, 0.1 + 0.2},
                               "12_0.01_0.002_0.30000000000000004"},
                    FolderCase{"SmallNumbers", {3, 1e-5, 2.5e-7, 1}, "3_1e-05_2.5e-07_1"}),
    [](const testing::TestParamInfo<FolderCase>& p) { return std::string(p.param.name); });

struct Snapshot {
  long long index, step;
  double t;
};

// Reads one row per line, skipping blank lines and # lines. A malformed row records a failure but
// is still added, so the caller's row count stays meaningful.
std::vector<Snapshot> read_times(const std::string& text) {
  std::vector<Snapshot> rows;
  for (const std::string& line : split_lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Snapshot s{};
    words >> s.index >> s.step >> s.t;
    EXPECT_FALSE(words.fail()) << line;
    rows.push_back(s);
  }
  return rows;
}

// The t of each history line (one per step in this run, then the final state).
std::vector<double> history_times(const std::string& text) {
  std::vector<double> times;
  for (const std::string& line : split_lines(text)) {
    // strtod stops after the first number, so the line's other columns are ignored.
    if (!line.empty() && line[0] != '#') times.push_back(std::strtod(line.c_str(), nullptr));
  }
  return times;
}

// The largest value of a data file, as "%e" printed it.
std::string largest_in(const std::string& text) {
  // Starting below every finite value lets a field of only negative values give its true maximum.
  double largest = -INFINITY;
  std::string word;
  for (const std::string& line : split_lines(text)) {
    std::istringstream words(line);
    double x, y, v;
    // Lines that do not begin with three numbers, such as blank ones, are passed over without a
    // failure.
    if (words >> x >> y >> v && v > largest) largest = v;
  }
  char printed[32];
  std::snprintf(printed, sizeof printed, "%e", largest);
  return printed;
}

class SnapshotsOfRun : public testing::TestWithParam<long long> {};

// K snapshots of a 15-step run: K rows in times.txt at the planned steps and
// at the times the loop reached there (the history's: one line per step),
// the two files of each,
// the last the final data files themselves, the first (K > 1) the pulse at
// t = 0 with no error.
TEST_P(SnapshotsOfRun, FallOnThePlannedStepsAndHoldTheirFields) {
  const long long K = GetParam();
  TempDir dir;
  // Without --history there would be no history.txt, from which the expected times and the middle
  // snapshot's maximum are taken.
  const ChildResult r = run_program(
      kProgram, {"--history", "--snapshots", std::to_string(K), "12", "0.01", "0.002", "0.03"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string folder = dir.file("12_0.01_0.002_0.03");
  const std::vector<Snapshot> rows = read_times(read_file(folder + "/times.txt"));
  const std::vector<long long> planned = snapshot_steps(K, 15);
  const std::vector<double> times = history_times(read_file(dir.file("history.txt")));
  ASSERT_EQ(times.size(), 16u);  // a line before each of the 15 steps, then the final state
  ASSERT_EQ(rows.size(), planned.size());
  for (std::size_t j = 0; j < rows.size(); ++j) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%04zu", j);
    SCOPED_TRACE(std::string("snapshot") + suffix);
    EXPECT_EQ(rows[j].index, static_cast<long long>(j));
    EXPECT_EQ(rows[j].step, planned[j]);
    // The time is compared with the history's bit for bit, not with step · 0.002: a time reached
    // by repeated addition can differ from the product in its last bits.
    EXPECT_EQ(bits_of(rows[j].t), bits_of(times[static_cast<std::size_t>(planned[j])]));
    const std::string numerical = read_file(folder + "/numerica" + suffix);
    const std::string error = read_file(folder + "/realnumerica" + suffix);
    // One line per node of the 12 × 12 mesh.
    EXPECT_EQ(std::count(numerical.begin(), numerical.end(), '\n'), 144);
    // This branch comes first and is the only one reached when K = 1, whose single snapshot is
    // step 15.
    if (planned[j] == 15) {
      EXPECT_EQ(numerical, read_file(dir.file("numericat")));
      EXPECT_EQ(error, read_file(dir.file("realnumericat")));
    } else if (planned[j] == 0) {
      EXPECT_EQ(numerical, read_file(dir.file("real")));
      // The allowed characters leave out the letters of nan and inf. largest_in skips words it
      // cannot read as numbers, so it would not reveal them.
      EXPECT_EQ(error.find_first_not_of("0123456789. -e+\n"), std::string::npos);
      EXPECT_EQ(largest_in(error), "0.000000e+00");
    }
  }
  // The snapshots are of the run: the middle one's largest value is the
  // history's at that step.
  const std::size_t middle = rows.size() / 2;
  // For K = 4 the plan is 0, 5, 10, 15 and the middle is step 10; for K = 16 it is step 8. For K =
  // 1 the middle is the final state, already compared above, so nothing is left to do.
  if (planned[middle] != 0 && planned[middle] != 15) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "_%04zu", middle);
    std::string line;
    const std::vector<std::string> lines = split_lines(read_file(dir.file("history.txt")));
    std::size_t row = 0;
    for (const std::string& l : lines) {
      if (l.empty() || l[0] == '#') continue;
      // Only data lines are counted, so row k is the state after k steps.
      if (row++ == static_cast<std::size_t>(planned[middle])) line = l;
    }
    std::istringstream words(line);
    double t, e_rms, e_inf, largest;
    words >> t >> e_rms >> e_inf >> largest;
    char printed[32];
    // The data file holds its values as %e prints them, so the history's value is put in the same
    // form and the texts are compared.
    std::snprintf(printed, sizeof printed, "%e", largest);
    EXPECT_EQ(largest_in(read_file(folder + "/numerica" + suffix)), printed);
  }
}

// For 15 steps these are the final state alone, an even spacing of 5 steps, and every state, the
// largest count allowed.
INSTANTIATE_TEST_SUITE_P(Counts, SnapshotsOfRun, testing::Values(1, 4, 16),
                         [](const testing::TestParamInfo<long long>& p) {
                           return "K" + std::to_string(p.param);
                         });

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
};

class SnapshotsRefused : public testing::TestWithParam<RefusedCase> {};

// One line on stderr, status 1, nothing on stdout and no file written.
TEST_P(SnapshotsRefused, WithOneLineAndNoFile) {
  TempDir dir;
  std::vector<std::string> args = GetParam().args;
  // The four numbers make a valid run, so the refusal can come only from the options before them.
  for (const char* number : {"12", "0.01", "0.002", "0.03"}) args.push_back(number);
  const ChildResult r = run_program(kProgram, args, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // rfind with position 0 matches only at the start, so this tests for a prefix.
  EXPECT_EQ(r.err.rfind("ad_exp_tps: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(directory_entries(dir.path()).empty());
}

// The cases cover counts that are not plain positive integers, one too large for a long long, one
// above this run's 16 states, and options that cannot be combined.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotsRefused,
    testing::Values(RefusedCase{"Zero", {"--snapshots", "0"}},
                    RefusedCase{"Negative", {"--snapshots=-3"}},
                    RefusedCase{"Fraction", {"--snapshots", "2.5"}},
                    RefusedCase{"Exponent", {"--snapshots", "1e3"}},
                    RefusedCase{"Word", {"--snapshots", "abc"}},
                    RefusedCase{"Empty", {"--snapshots="}},
                    RefusedCase{"Sign", {"--snapshots", "+4"}},
                    RefusedCase{"Overflowing", {"--snapshots", "99999999999999999999"}},
                    RefusedCase{"MoreThanTheStates", {"--snapshots", "17"}},
                    RefusedCase{"WithTheProbe", {"--stability", "--snapshots", "3"}},
                    RefusedCase{"VtkWithTheProbe", {"--vtk", "--stability"}},
                    RefusedCase{"HistoryWithTheProbe", {"--history", "--stability"}},
                    RefusedCase{"RecordWithTheSpectrum", {"--record", "--spectrum"}}),
    [](const testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST(SnapshotsRefused, WithoutAValue) {
  TempDir dir;
  // The option stands last with no numbers after it, since a following word would be taken as its
  // value.
  const ChildResult r = run_program(kProgram, {"--snapshots"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'--snapshots' needs a value"), std::string::npos) << r.err;
}

// A link or a file under the folder's name is not written through: the run
// goes on, logs the folder and ends with status 2; the link's target stays empty.
TEST(SnapshotsOfRun, FolderThatIsALinkOrAFileIsRefused) {
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "file");
    TempDir dir;
    TempDir elsewhere;
    const std::string folder = dir.file("12_0.01_0.002_0.03");
    if (link) {
      // The link leads to a real, empty directory, so files written through it would show up
      // there.
      ASSERT_EQ(symlink(elsewhere.path().c_str(), folder.c_str()), 0);
    } else {
      write_file(folder, "a file\n");
    }
    const ChildResult r = run_program(
        kProgram, {"--snapshots", "3", "--vtk", "12", "0.01", "0.002", "0.03"}, dir.path());
    // Status 2 marks a run that finished with output missing, unlike the 1 of a refused command
    // line.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("output not written completely: 12_0.01_0.002_0.03"), std::string::npos)
        << r.err;
    EXPECT_NE(read_file(dir.file("logs.txt")).find("'12_0.01_0.002_0.03' no se logro crear"),
              std::string::npos);
    EXPECT_TRUE(directory_entries(elsewhere.path()).empty());
    // The final data files lie outside the folder and are still written.
    EXPECT_TRUE(file_exists(dir.file("realnumericat")));
    if (!link) {
      EXPECT_EQ(read_file(folder), "a file\n");
    }
  }
}

}  // namespace
