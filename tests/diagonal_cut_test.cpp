// --diagonal through the executable: the cut's two files, whose values at
// the square's corners are the corner nodes' lines of the final data files;
// on the disc the cut spans the chord; the six files stay as they are.
#include "ad_exp_tps/diagonal_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const std::string kGolden = std::string(SOURCE_DIR) + "/tests/golden/";

bool has_line(const std::string& text, const std::string& line) {
  const std::vector<std::string> lines = split_lines(text);
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct CutCase {
  const char* name;
  std::vector<std::string> options;
  const char* golden;  // the run without --diagonal, or "" for none
};

// The cut's first and last points lie on the grid's corner nodes: there the
// expansion is the node's value, so the lines are the data files' own.
TEST(DiagonalCut, CornersAreTheCornerNodes) {
  const CutCase cases[] = {
      {"Euler", {}, "7_0.05_0.01_0.05/"},
      {"Rk4Tps6", {"--rk4", "--kernel", "tps6"}, ""},
      {"Nodal", {"--nodal"}, ""},
      {"Halton", {"--nodes", "halton"}, "nodes/Halton/"},
      {"RotationBell", {"--rk4", "--flow", "rotation", "--initial", "cosine-bell"}, ""},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--diagonal", "9", "7", "0.05", "0.01", "0.05"});
    TempDir dir;
    const ChildResult r = run_program(kProgram, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string numerical = read_file(dir.file(kDiagonalNumericalName));
    const std::string exact = read_file(dir.file(kDiagonalExactName));
    EXPECT_EQ(split_lines(numerical).size(), 9u);
    EXPECT_EQ(split_lines(exact).size(), 9u);
    for (const int corner : {0, 8}) {
      const std::string& final_numerical = read_file(dir.file("numericat"));
      const std::string& final_exact = read_file(dir.file("realt"));
      const std::string cut_numerical = split_lines(numerical)[corner];
      const std::string cut_exact = split_lines(exact)[corner];
      EXPECT_TRUE(has_line(final_numerical, cut_numerical)) << cut_numerical;
      EXPECT_TRUE(has_line(final_exact, cut_exact)) << cut_exact;
    }
    EXPECT_EQ(split_lines(numerical)[4].substr(0, 18), "0.500000 0.500000 ");
    if (*c.golden != '\0') {
      for (const char* file : {"numerica", "numericat", "realt", "realnumericat"})
        EXPECT_EQ(read_file(dir.file(file)), read_file(kGolden + c.golden + file)) << file;
    }
  }
}

// On the disc the cut runs from ½ − ½/√2 to ½ + ½/√2, evenly.
TEST(DiagonalCut, DiscChord) {
  const Domain& disc = *find_domain("disc");
  double x[5];
  double y[5];
  diagonal_points(disc, 5, x, y);
  const double half_chord = 0.5 / std::sqrt(2.0);
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(x[k], 0.5 - half_chord + k * half_chord / 2, 1e-15) << k;
    EXPECT_EQ(y[k], x[k]);
    EXPECT_TRUE(disc.contains(x[k], y[k])) << k;
  }
  TempDir dir;
  const ChildResult r = run_program(
      kProgram, {"--domain", "disc", "--diagonal=3", "7", "0.05", "0.01", "0.05"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(split_lines(read_file(dir.file(kDiagonalNumericalName)))[0].substr(0, 18),
            "0.146447 0.146447 ");
}

}  // namespace
