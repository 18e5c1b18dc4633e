// The local method's stencils: the k-d tree's choice is the brute-force
// choice, ties included, for every thread count.
#include "libs/local/stencils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libs/parallel/parallel.h"
#include "tests/local_nodes.h"
#include "tests/reference_stencils.h"

using namespace adv;

namespace {

struct StencilCase {
  const char* name;
  int n;
  bool jitter;  // scattered nodes; otherwise the grid, full of ties
  int K;
};

class StencilSearch : public testing::TestWithParam<StencilCase> {
 protected:
  void TearDown() override {
    set_split_for_tests(false);
    set_thread_count(1);
  }
};

TEST_P(StencilSearch, MatchesBruteForceForEveryThreadCount) {
  const StencilCase c = GetParam();
  const unsigned long long seed = 2027010200ULL + c.n;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const NodeSet nodes = c.jitter ? jittered_nodes(c.n, seed) : grid_nodes(c.n);
  const int N = nodes.count();
  const Stencils oracle = reference_find_stencils(nodes.x.data(), nodes.y.data(), N, c.K);
  set_split_for_tests(true);
  for (int threads : {1, 3, 8}) {
    set_thread_count(threads);
    const Stencils found = find_stencils(nodes.x.data(), nodes.y.data(), N, c.K);
    ASSERT_EQ(found.nodes, oracle.nodes) << threads << " threads";
  }
  // Each row starts at its own node and never repeats one.
  for (int i = 0; i < N; ++i) {
    const int* row = oracle.row(i);
    EXPECT_EQ(row[0], i);
    for (int k = 1; k < c.K; ++k) EXPECT_NE(row[k], row[k - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    NodeSets, StencilSearch,
    testing::Values(StencilCase{"GridNearestOnly", 9, false, 1},
                    StencilCase{"GridFirstRing", 9, false, 9},
                    StencilCase{"GridTiesAtTheCut", 12, false, 29},
                    StencilCase{"GridEveryNode", 6, false, 36},
                    StencilCase{"ScatteredTwentyNine", 15, true, 29},
                    StencilCase{"ScatteredWide", 13, true, 56}),
    [](const testing::TestParamInfo<StencilCase>& row) { return std::string(row.param.name); });

// On a grid many nodes lie at the same distance: every stencil runs in
// increasing distance and, among equal distances, increasing node index.
TEST(StencilTies, BrokenByNodeIndex) {
  const NodeSet nodes = grid_nodes(11);
  const int N = nodes.count();
  const Stencils s = find_stencils(nodes.x.data(), nodes.y.data(), N, 19);
  for (int i = 0; i < N; ++i) {
    const int* row = s.row(i);
    for (int k = 1; k < 19; ++k) {
      const auto d2 = [&](int j) {
        const double dx = nodes.x[j] - nodes.x[i], dy = nodes.y[j] - nodes.y[i];
        return dx * dx + dy * dy;
      };
      ASSERT_TRUE(d2(row[k - 1]) < d2(row[k]) ||
                  (d2(row[k - 1]) == d2(row[k]) && row[k - 1] < row[k]))
          << "node " << i << " entry " << k;
    }
  }
}

TEST(StencilSpacing, IsTheGridSpacingOnAGrid) {
  const NodeSet nodes = grid_nodes(21);
  const Stencils s = find_stencils(nodes.x.data(), nodes.y.data(), nodes.count(), 5);
  EXPECT_NEAR(mean_spacing(nodes.x.data(), nodes.y.data(), s), 0.05, 1e-15);
}

}  // namespace
