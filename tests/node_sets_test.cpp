// The node sets and domains: the Halton points against their definition, the
// jitter's stream, and every set on every domain inside it, interior nodes
// first, boundary nodes on the boundary, no two nodes too close.
#include "varios1/node_sets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/test_support.h"
#include "varios1/allocation.h"
#include "varios1/node_spacing.h"

using namespace adv;

namespace {

struct RadicalCase {
  std::uint64_t index;
  int base;
  double expected;
};

// The digits mirrored about the point, worked out by hand: 6 = 110 in base 2
// gives 0.011 = 3/8; 5 = 12 in base 3 gives 0.21 = 7/9.
TEST(Halton, RadicalInverseByHand) {
  const RadicalCase cases[] = {
      {0, 2, 0.0},        {1, 2, 0.5},        {2, 2, 0.25},       {3, 2, 0.75},
      {4, 2, 0.125},      {5, 2, 0.625},      {6, 2, 0.375},      {7, 2, 0.875},
      {20, 2, 5.0 / 32},  {1, 3, 1.0 / 3},    {2, 3, 2.0 / 3},    {3, 3, 1.0 / 9},
      {4, 3, 4.0 / 9},    {5, 3, 7.0 / 9},    {8, 3, 8.0 / 9},    {9, 3, 1.0 / 27},
      {20, 3, 20.0 / 27},
  };
  for (const RadicalCase& c : cases) {
    SCOPED_TRACE("index " + std::to_string(c.index) + " base " + std::to_string(c.base));
    EXPECT_EQ(radical_inverse(c.index, c.base), c.expected);
  }
  double x = 0.0;
  double y = 0.0;
  halton_point(kHaltonSkip + 1, &x, &y);  // 21 = 10101 in base 2, 210 in base 3
  EXPECT_EQ(x, 21.0 / 32);
  EXPECT_EQ(y, 5.0 / 27);
}

// The halton set's interior nodes are the sequence's points from
// kHaltonSkip on, in order, with exactly those closer than h/2 to an edge left out.
TEST(Halton, InteriorNodesAreTheSequenceInsideTheMargin) {
  const int n = 9;
  const double h = 1.0 / (n - 1);
  MeshOwner owner{make_node_set(*find_node_set("halton"), kSquareDomain, n, NodeParameters{})};
  const Mesh& m = owner.mesh;
  ASSERT_EQ(m.n_interior, (n - 2) * (n - 2));
  std::uint64_t index = kHaltonSkip;
  int skipped = 0;
  for (int k = 0; k < m.n_interior; ++index) {
    double x = 0.0;
    double y = 0.0;
    halton_point(index, &x, &y);
    const bool inside = x >= h / 2 && x <= 1 - h / 2 && y >= h / 2 && y <= 1 - h / 2;
    if (!inside) {
      ++skipped;
      continue;
    }
    ASSERT_EQ(m.x[k], x) << "node " << k << ", point " << index;
    ASSERT_EQ(m.y[k], y) << "node " << k << ", point " << index;
    ++k;
  }
  EXPECT_GT(skipped, 0);
}

// splitmix64 from state 0: its published first outputs.
TEST(Jitter, StreamIsSplitmix) {
  std::uint64_t state = 0;
  EXPECT_EQ(next_random(&state), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(next_random(&state), 0x6e789e6aa1b965f4ULL);
  EXPECT_EQ(next_random(&state), 0x06c45d188009454fULL);
  state = 0;
  EXPECT_EQ(next_uniform(&state), static_cast<double>(0xe220a8397b1dcdafULL >> 11) * 0x1.0p-53);
}

// One seed, one set; another seed, another set; every node within f·h of
// its grid node in x and in y, the boundary nodes not moved; f = 0 is the grid.
TEST(Jitter, SeededMovesWithinTheFraction) {
  const int n = 12;
  const double h = 1.0 / (n - 1);
  const NodeSet& jitter = *find_node_set("jitter");
  MeshOwner grid{make_mesh(0.0, 1.0, 0.0, 1.0, n)};
  MeshOwner a{make_node_set(jitter, kSquareDomain, n, NodeParameters{0.4, 7})};
  MeshOwner again{make_node_set(jitter, kSquareDomain, n, NodeParameters{0.4, 7})};
  MeshOwner b{make_node_set(jitter, kSquareDomain, n, NodeParameters{0.4, 8})};
  MeshOwner still{make_node_set(jitter, kSquareDomain, n, NodeParameters{0.0, 7})};
  int differing = 0;
  for (int k = 0; k < grid.mesh.n_total; ++k) {
    SCOPED_TRACE("node " + std::to_string(k));
    EXPECT_EQ(a.mesh.x[k], again.mesh.x[k]);
    EXPECT_EQ(a.mesh.y[k], again.mesh.y[k]);
    if (a.mesh.x[k] != b.mesh.x[k] || a.mesh.y[k] != b.mesh.y[k]) ++differing;
    EXPECT_LE(std::fabs(a.mesh.x[k] - grid.mesh.x[k]), 0.4 * h);
    EXPECT_LE(std::fabs(a.mesh.y[k] - grid.mesh.y[k]), 0.4 * h);
    EXPECT_EQ(still.mesh.x[k], grid.mesh.x[k]);
    EXPECT_EQ(still.mesh.y[k], grid.mesh.y[k]);
    if (k >= grid.mesh.n_interior) {
      EXPECT_EQ(a.mesh.x[k], grid.mesh.x[k]);
      EXPECT_EQ(a.mesh.y[k], grid.mesh.y[k]);
    }
  }
  EXPECT_EQ(differing, grid.mesh.n_interior);
}

TEST(NodeSets, GridOnTheSquareIsTheMesh) {
  for (const int n : {3, 4, 10, 17}) {
    MeshOwner grid{make_mesh(0.0, 1.0, 0.0, 1.0, n)};
    MeshOwner set{make_node_set(kGridNodes, kSquareDomain, n, NodeParameters{})};
    ASSERT_EQ(set.mesh.n_total, grid.mesh.n_total);
    EXPECT_EQ(set.mesh.n_interior, grid.mesh.n_interior);
    EXPECT_EQ(set.mesh.n_side, n);
    for (int k = 0; k < grid.mesh.n_total; ++k) {
      EXPECT_EQ(set.mesh.x[k], grid.mesh.x[k]);
      EXPECT_EQ(set.mesh.y[k], grid.mesh.y[k]);
      EXPECT_EQ(set.mesh.boundary[k], grid.mesh.boundary[k]);
    }
  }
}

struct SetCase {
  const char* name;
  const char* set;
  const char* domain;
  int n;
  NodeParameters parameters;
  double spacing_bound;  // in units of h: no two nodes closer
};

class EveryNodeSet : public testing::TestWithParam<SetCase> {};

double distance_from_centre(double x, double y) { return std::hypot(x - 0.5, y - 0.5); }

// Inside the domain, interior nodes first and at least h/2 inside, boundary
// nodes on the boundary, no two nodes closer than the bound, N <= n².
TEST_P(EveryNodeSet, InsideOrderedAndApart) {
  const SetCase& c = GetParam();
  const Domain& domain = *find_domain(c.domain);
  const bool disc = std::string(c.domain) == "disc";
  const double h = 1.0 / (c.n - 1);
  MeshOwner owner{make_node_set(*find_node_set(c.set), domain, c.n, c.parameters)};
  const Mesh& m = owner.mesh;
  EXPECT_LE(m.n_total, c.n * c.n);
  EXPECT_GT(m.n_interior, 0);
  EXPECT_EQ(m.n_side, c.n);
  EXPECT_EQ(m.n_total - m.n_interior, 4 * (c.n - 1));
  for (int k = 0; k < m.n_total; ++k) {
    SCOPED_TRACE("node " + std::to_string(k));
    const double x = m.x[k];
    const double y = m.y[k];
    EXPECT_EQ(m.boundary[k], k < m.n_interior ? 0 : 1);
    EXPECT_TRUE(domain.contains(x, y)) << x << " " << y;
    const double inside = disc ? 0.5 - distance_from_centre(x, y)
                               : std::fmin(std::fmin(x, 1 - x), std::fmin(y, 1 - y));
    if (k < m.n_interior) {
      EXPECT_GE(inside, h / 2 - 1e-15);
    } else {
      EXPECT_LE(std::fabs(inside), 1e-15);
    }
  }
  EXPECT_GE(separation_distance(m.x, m.y, m.n_total), c.spacing_bound * h);
}

const double kHaltonBound = kSmallestSeparation;
INSTANTIATE_TEST_SUITE_P(
    Sets, EveryNodeSet,
    testing::Values(SetCase{"GridSquare", "grid", "square", 7, {}, 1.0 - 1e-15},
                    SetCase{"HaltonSquare", "halton", "square", 15, {}, kHaltonBound},
                    SetCase{"HaltonSquareSmall", "halton", "square", 3, {}, kHaltonBound},
                    SetCase{"JitterSquare", "jitter", "square", 14, {0.45, 3}, 0.1},
                    SetCase{"GridDisc", "grid", "disc", 12, {}, std::sin(3.14159 / 44) / 0.5},
                    SetCase{"GridDiscSmall", "grid", "disc", 3, {}, 0.5},
                    SetCase{"HaltonDisc", "halton", "disc", 16, {}, kHaltonBound},
                    SetCase{"JitterDisc", "jitter", "disc", 11, {0.3, 99}, 0.4}),
    [](const testing::TestParamInfo<SetCase>& p) { return std::string(p.param.name); });

// 4(n - 1) nodes on the circle, node k at the angle 2πk/(4(n - 1)), equally
// spaced; the interior nodes are the grid's inside the radius ½ - h/2, in
// the grid's order.
TEST(Disc, BoundaryCountSpacingAndInterior) {
  for (const int n : {3, 8, 21}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const double h = 1.0 / (n - 1);
    MeshOwner grid{make_mesh(0.0, 1.0, 0.0, 1.0, n)};
    MeshOwner disc{make_node_set(kGridNodes, *find_domain("disc"), n, NodeParameters{})};
    const Mesh& m = disc.mesh;
    const int count = 4 * (n - 1);
    ASSERT_EQ(m.n_total - m.n_interior, count);
    const double chord = 2 * 0.5 * std::sin(3.14159265358979323846 / count);
    for (int k = 0; k < count; ++k) {
      const int here = m.n_interior + k;
      const int next = m.n_interior + (k + 1) % count;
      const double angle = std::atan2(m.y[here] - 0.5, m.x[here] - 0.5);
      EXPECT_NEAR(std::remainder(angle - 2 * 3.14159265358979323846 * k / count,
                                 2 * 3.14159265358979323846),
                  0.0, 1e-14);
      EXPECT_NEAR(std::hypot(m.x[next] - m.x[here], m.y[next] - m.y[here]), chord, 1e-15);
    }
    int kept = 0;
    for (int k = 0; k < grid.mesh.n_interior; ++k) {
      if (distance_from_centre(grid.mesh.x[k], grid.mesh.y[k]) > 0.5 - h / 2) continue;
      ASSERT_LT(kept, m.n_interior);
      EXPECT_EQ(m.x[kept], grid.mesh.x[k]);
      EXPECT_EQ(m.y[kept], grid.mesh.y[k]);
      ++kept;
    }
    EXPECT_EQ(kept, m.n_interior);
  }
}

TEST(NodeSets, NamesAndUnknownNames) {
  for (const char* name : {"grid", "halton", "jitter"})
    EXPECT_STREQ(find_node_set(name)->name, name);
  for (const char* name : {"square", "disc"}) EXPECT_STREQ(find_domain(name)->name, name);
  for (const char* name : {"", "Grid", "halton2", "sobol"}) EXPECT_EQ(find_node_set(name), nullptr);
  for (const char* name : {"", "circle", "Disc"}) EXPECT_EQ(find_domain(name), nullptr);
}

}  // namespace
