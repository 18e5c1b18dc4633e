// The separation and fill distances on sets whose answers are known.
#include "varios1/node_spacing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "libs/parallel/parallel.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

bool whole_square(double x, double y) { return x >= 0 && x <= 1 && y >= 0 && y <= 1; }
bool left_half(double x, double /*y*/) { return x <= 0.5; }
bool nowhere(double, double) { return false; }

TEST(Separation, SmallestPairDistance) {
  const double x[] = {0.0, 1.0, 0.3, 0.3 + 3e-9, 0.9};
  const double y[] = {0.0, 1.0, 0.4, 0.4 + 4e-9, 0.1};
  EXPECT_NEAR(separation_distance(x, y, 5), 5e-9, 1e-16);  // the offsets rounded at 0.3
  EXPECT_EQ(separation_distance(x, y, 2), std::sqrt(2.0));
  EXPECT_EQ(separation_distance(x, y, 1), INFINITY);
}

struct FillCase {
  const char* name;
  bool (*contains)(double, double);
  double expected;
};

// One node at (0.25, 0.5): the farthest sample point of the whole square is
// the corner (1, 0) or (1, 1); of the left half, the corners (0.5, 0) and
// (0.5, 1) or (0, 0), (0, 1); at every thread count the same.
TEST(Fill, FarthestSamplePoint) {
  const double x[] = {0.25};
  const double y[] = {0.5};
  const FillCase cases[] = {
      {"WholeSquare", whole_square, std::hypot(0.75, 0.5)},
      {"LeftHalf", left_half, std::hypot(0.25, 0.5)},
      {"Nowhere", nowhere, 0.0},
  };
  for (const int threads : {1, 5}) {
    TestSwitches switches(threads);
    switches.split_every_loop(true);
    for (const FillCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      EXPECT_EQ(fill_distance(x, y, 1, c.contains, 0.05), c.expected);
    }
  }
}

// On the grid with spacing h, sampled at h/4, the farthest points are the
// cells' centres, h/√2 from their corners.
TEST(Fill, GridCellCentres) {
  const int n = 5;
  const double h = 0.25;
  double x[n * n];
  double y[n * n];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      x[i * n + j] = i * h;
      y[i * n + j] = j * h;
    }
  }
  EXPECT_DOUBLE_EQ(fill_distance(x, y, n * n, whole_square, h / 4), h / std::sqrt(2.0));
  EXPECT_EQ(separation_distance(x, y, n * n), h);
  EXPECT_EQ(fill_distance(x, y, 0, whole_square, h / 4), 0.0);
}

}  // namespace
