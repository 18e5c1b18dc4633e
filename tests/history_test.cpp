// --history: the measures of one row, and the program's history.txt held
// against runs stopped at each line's time and against the blow-up warning.
#include "advection/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/pulse.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

struct Row {
  double t, e_rms, e_inf, largest, smallest, mass, exact_mass;
  std::string state, line;
};

std::vector<Row> read_history(const std::string& text) {
  std::vector<Row> rows;
  for (const std::string& line : split_lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Row r{};
    words >> r.t >> r.e_rms >> r.e_inf >> r.largest >> r.smallest >> r.mass >> r.exact_mass >>
        r.state >> r.line;
    EXPECT_FALSE(words.fail()) << line;
    rows.push_back(r);
  }
  return rows;
}

// The number after "key": in run.json.
double json_number(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return NAN;
  return std::strtod(json.c_str() + at + key.size() + 4, nullptr);
}

std::string e_format(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%e", x);
  return text;
}

std::string full(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", x);
  return text;
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// A constant state c at every node of a 3 × 3 mesh at t = 0.
struct ConstantCase {
  const char* name;
  double c;
  bool blown_up;
};

class HistoryRowOfConstantState : public testing::TestWithParam<ConstantCase> {};

TEST_P(HistoryRowOfConstantState, MeasuresTheValuesAgainstThePulse) {
  const ConstantCase& c = GetParam();
  SIGMA = 0.01;
  MeshOwner owner(3);
  const Mesh& mesh = owner.mesh;
  const std::vector<double> values(9, c.c);
  const HistoryRow row = measure_history_row(mesh, Problem{}, 0.0, values.data(), false);
  double exact_sum = 0.0, largest_error = 0.0, square_sum = 0.0;
  for (int k = 0; k < 9; ++k) {
    const double exact = u_t(mesh.x[k], mesh.y[k], 0.0);
    exact_sum = exact_sum + exact;
    square_sum = square_sum + (exact - c.c) * (exact - c.c);
    largest_error = std::fmax(largest_error, std::fabs(exact - c.c));
  }
  EXPECT_EQ(row.t, 0.0);
  EXPECT_EQ(row.largest, c.c);
  EXPECT_EQ(row.smallest, c.c);
  EXPECT_EQ(row.mass, c.c);  // nine equal values: their mean is exact
  EXPECT_EQ(row.exact_mass, exact_sum / 9);
  EXPECT_EQ(row.e_inf, largest_error);
  EXPECT_EQ(row.e_rms, std::sqrt(square_sum / 9));
  EXPECT_EQ(row.blown_up, c.blown_up);
  EXPECT_FALSE(row.final);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryRowOfConstantState,
                         testing::Values(ConstantCase{"Zero", 0.0, false},
                                         ConstantCase{"Half", 0.5, false},
                                         ConstantCase{"BeyondTheHeight", 3.0, true},
                                         ConstantCase{"Negative", -0.25, false}),
                         [](const testing::TestParamInfo<ConstantCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(HistoryRow, ValueThatIsNotFiniteIsBlownUp) {
  SIGMA = 0.01;
  MeshOwner owner(3);
  std::vector<double> values(9, 0.0);
  values[4] = NAN;
  EXPECT_TRUE(measure_history_row(owner.mesh, Problem{}, 0.1, values.data(), false).blown_up);
}

// The schemes and solves whose progress lines the history reads.
struct SchemeCase {
  const char* name;
  std::vector<std::string> options;
};

class HistoryOfRun : public testing::TestWithParam<SchemeCase> {};

// Each progress line's errors are those of a run stopped at its time (same
// printed digits; the run stopped there measures the expansion, the line
// the values it interpolates), and the final line is the run's own final
// state, to the last bit.
TEST_P(HistoryOfRun, LinesAgreeWithRunsStoppedAtTheirTimes) {
  const std::vector<std::string> numbers = {"12", "0.01", "0.002", "0.03"};
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, with(with(GetParam().options, {"--history"}), numbers), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = read_file(dir.file("history.txt"));
  EXPECT_NE(text.find("\n# t e_rms e_inf largest smallest mass exact_mass state line\n"),
            std::string::npos);
  const std::vector<Row> rows = read_history(text);
  // 15 steps, a progress line at each (fewer than ten per line), then the final state.
  ASSERT_EQ(rows.size(), 16u);
  const std::string json = read_file(dir.file("run.json"));
  const Row& last = rows.back();
  EXPECT_EQ(last.line, "final");
  EXPECT_EQ(full(last.t), full(json_number(json, "t")));
  EXPECT_EQ(full(last.e_rms), full(json_number(json, "e_rms")));
  EXPECT_EQ(full(last.e_inf), full(json_number(json, "e_inf")));
  EXPECT_EQ(rows[0].t, 0.0);
  EXPECT_EQ(rows[0].e_inf, 0.0);  // t = 0 holds the data themselves
  for (std::size_t k = 1; k + 1 < rows.size(); ++k) {
    const Row& row = rows[k];
    SCOPED_TRACE("line at t = " + full(row.t));
    EXPECT_EQ(row.line, "progress");
    EXPECT_EQ(row.state, "ok");
    TempDir stopped;
    const ChildResult s = run_program(
        kProgram, with(GetParam().options, {"--record", "12", "0.01", "0.002", full(row.t)}),
        stopped.path());
    ASSERT_EQ(s.status, 0) << s.err;
    const std::string record = read_file(stopped.file("run.json"));
    EXPECT_EQ(full(json_number(record, "t")), full(row.t));
    EXPECT_EQ(e_format(json_number(record, "e_rms")), e_format(row.e_rms));
    EXPECT_EQ(e_format(json_number(record, "e_inf")), e_format(row.e_inf));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, HistoryOfRun,
    testing::Values(SchemeCase{"Euler", {}}, SchemeCase{"Rk4", {"--rk4"}},
                    SchemeCase{"Nodal", {"--nodal"}}, SchemeCase{"Fast", {"--fast"}},
                    SchemeCase{"Rotation", {"--flow", "rotation"}},
                    SchemeCase{"SwirlInflowRk4",
                               {"--flow", "swirl", "--boundary", "inflow", "--rk4"}}),
    [](const testing::TestParamInfo<SchemeCase>& p) { return std::string(p.param.name); });

// A run the program warns about, and which state its warning goes with.
struct WarnedCase {
  const char* name;
  std::vector<std::string> args;
  const char* prefix;  // of the warning
  const char* state;   // of the first line that is not ok
};

class HistoryOfWarnedRun : public testing::TestWithParam<WarnedCase> {};

// The first line in the warning's state is the one the warning names, and
// run.json says the same.
TEST_P(HistoryOfWarnedRun, MarksLinesFromWhereTheWarningSays) {
  const WarnedCase& c = GetParam();
  TempDir dir;
  const ChildResult r = run_program(kProgram, with({"--history"}, c.args), dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t at = r.err.find(c.prefix);
  ASSERT_NE(at, std::string::npos) << r.err;
  const double warned = std::strtod(r.err.c_str() + at + std::strlen(c.prefix), nullptr);
  const std::vector<Row> rows = read_history(read_file(dir.file("history.txt")));
  std::size_t first = 0;
  while (first < rows.size() && rows[first].state != c.state) ++first;
  ASSERT_LT(first, rows.size());
  char text[32];
  std::snprintf(text, sizeof text, "%f", rows[first].t);
  EXPECT_EQ(std::strtod(text, nullptr), warned);
  const std::string json = read_file(dir.file("run.json"));
  const bool blown = std::string(c.state) == "blown-up";
  EXPECT_NE(json.find(std::string("\"blown_up\": ") + (blown ? "true" : "false")),
            std::string::npos);
  EXPECT_NE(json.find("\"inaccurate\": true"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Warnings, HistoryOfWarnedRun,
    testing::Values(
        WarnedCase{"BlownUp", {"20", "0.01", "0.01", "0.6"}, kBlownUpPrefix, "blown-up"},
        WarnedCase{"Inaccurate",
                   {"--kernel", "mq", "--shape", "0.2", "30", "0.01", "0.005", "0.4"},
                   kInaccuratePrefix,
                   "inaccurate"}),
    [](const testing::TestParamInfo<WarnedCase>& p) { return std::string(p.param.name); });

// history.txt and run.json are written as the data files are: a named pipe
// under either name is refused and never opened (the run does not wait for
// a reader), logged, and the run ends with status 2.
TEST(HistoryOfRun, PipeUnderTheFileNamesIsRefused) {
  for (const char* name : {"history.txt", "run.json"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0600), 0);
    const ChildResult r =
        run_program(kProgram, {"--history", "8", "0.01", "0.01", "0.05"}, dir.path(), 60);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(std::string("output not written completely: ") + name), std::string::npos)
        << r.err;
    EXPECT_NE(read_file(dir.file("logs.txt")).find(name), std::string::npos);
    EXPECT_TRUE(file_exists(dir.file("realnumericat")));
  }
}

}  // namespace
