// The inflow set on the square for each flow, and a step of --boundary
// inflow against one made by hand.
#include "advection/inflow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "advection/assembly.h"
#include "ad_exp_tps/pulse.h"
#include "advection/schemes.h"
#include "libs/nup_cond.h"
#include "libs/rbf.h"
#include "tests/test_support.h"
#include "varios1/node_sets.h"
#include "varios1/vector_ops.h"

using namespace adv;

namespace {

using Points = std::set<std::pair<double, double>>;

struct RunOwner {
  explicit RunOwner(int n) { run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n); }
  ~RunOwner() { release_run(run); }
  RunOwner(const RunOwner&) = delete;
  RunOwner& operator=(const RunOwner&) = delete;
  ::Run run{};
};

// The inflow nodes of a 5 × 5 mesh (spacing 1/4), as points.
Points inflow_points(const Problem& p, double t) {
  RunOwner owner(5);
  const Mesh& mesh = owner.run.mesh;
  std::vector<int> marks(mesh.n_total, -1);
  const int count = mark_inflow(p, mesh, kSquareDomain, t, marks.data());
  Points points;
  for (int k = 0; k < mesh.n_total; ++k) {
    if (marks[k] == 1) points.insert({mesh.x[k], mesh.y[k]});
    EXPECT_TRUE(marks[k] == 0 || marks[k] == 1);
  }
  EXPECT_EQ(count, static_cast<int>(points.size()));
  return points;
}

// Each flow's inflow set on the 5 × 5 mesh, worked out by hand from a·n < 0;
// tangent velocities (the rotation at the sides' midpoints) are not inflow.
TEST(InflowSet, EachFlowOnTheSquare) {
  struct Case {
    const char* name;
    Problem problem;
    double t;
    Points expected;
  };
  Problem diagonal{};
  Problem westward{};
  westward.flow = &kConstantFlow;
  westward.velocity_a = -1.0;
  westward.velocity_b = 0.5;
  Problem rotation{};
  rotation.flow = &kRotationFlow;
  Problem swirl{};
  swirl.flow = &kSwirlFlow;
  const Case cases[] = {
      {"diagonal: left and bottom sides",
       diagonal,
       0.0,
       {{0, 0}, {0, 0.25}, {0, 0.5}, {0, 0.75}, {0, 1}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0}}},
      {"(-1, 0.5): right and bottom sides",
       westward,
       0.0,
       {{1, 0}, {1, 0.25}, {1, 0.5}, {1, 0.75}, {1, 1}, {0, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}}},
      {"rotation: half of each side and every corner",
       rotation,
       0.3,
       {{0.75, 0}, {1, 0}, {1, 0.75}, {1, 1}, {0.25, 1}, {0, 1}, {0, 0.25}, {0, 0}}},
      {"swirl: at rest on the boundary", swirl, 0.2, {}},
      {"swirl after half a period", swirl, 1.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inflow_points(c.problem, c.t), c.expected);
  }
}

// On the disc the normal is radial: velocity (1, 1) flows in on the lower
// left half of the circle (x + y < 1), the two nodes where it is tangent
// (angles 3π/4 and 7π/4) not counted; the rotation is tangent everywhere, so
// no node takes boundary values and every node evolves.
TEST(InflowSet, DiscByTheRadialNormal) {
  const int n = 9;
  MeshOwner owner{make_node_set(kGridNodes, *find_domain("disc"), n, NodeParameters{})};
  const Mesh& mesh = owner.mesh;
  std::vector<int> marks(mesh.n_total, -1);
  Problem diagonal{};
  const int count = mark_inflow(diagonal, mesh, *find_domain("disc"), 0.0, marks.data());
  int expected = 0;
  for (int k = 0; k < mesh.n_total; ++k) {
    const bool inflow = k >= mesh.n_interior && mesh.x[k] + mesh.y[k] < 1.0 - 1e-12;
    EXPECT_EQ(marks[k], inflow ? 1 : 0) << k;
    expected += inflow;
  }
  EXPECT_EQ(count, expected);
  EXPECT_EQ(count, 2 * (n - 1) - 1);
  Problem rotation{};
  rotation.flow = &kRotationFlow;
  for (const double t : {0.0, 0.37})
    EXPECT_EQ(mark_inflow(rotation, mesh, *find_domain("disc"), t, marks.data()), 0);
}

// One forward-Euler step of --boundary inflow with velocity (1, 1) on the
// 3 × 3 mesh, made by hand: the interior node and the three outflow nodes
// (1, ½), (½, 1), (1, 1) take E·c (E the evolution matrix, c the fit of the
// initial data), the five inflow nodes the exact values at stept.
TEST(InflowBoundary, EulerStepAgainstHandMadeStep) {
  const double stept = 0.01;
  RunOwner owner(3);
  ::Run& run = owner.run;
  run.quiet = true;
  run.problem.inflow_boundary = true;
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int size = N + kPolynomialTerms;
  ASSERT_EQ(collocation_setup(run), kFactorOk);
  std::vector<double> c(run.coef, run.coef + size);

  // By hand: the rows of E on the fit.
  DMatrix E(N, size);
  fill_evolution_matrix(mesh, stept, E.data, run.basis);
  const Points outflow = {{0.5, 0.5}, {1, 0.5}, {0.5, 1}, {1, 1}};
  std::vector<double> expected(size, 0.0);
  int evolved = 0;
  for (int i = 0; i < N; ++i) {
    const bool outflow_node = outflow.count({mesh.x[i], mesh.y[i]}) == 1;
    if (outflow_node) {
      ++evolved;
      double sum = 0.0;
      for (int j = 0; j < size; ++j) sum = sum + E.data[i][j] * c[j];
      expected[i] = sum;
    } else {
      expected[i] = u_t(mesh.x[i], mesh.y[i], stept);
    }
  }
  EXPECT_EQ(evolved, 4);

  (void)run_scheme(kEulerTimeScheme, run, stept, stept);
  for (int i = 0; i < N; ++i) EXPECT_EQ(run.rhs[i], expected[i]) << i;
}

}  // namespace
