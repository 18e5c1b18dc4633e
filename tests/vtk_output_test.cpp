#include "advection/vtk_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace adv;

namespace {

struct GridCase {
  const char* name;
  int n;
  double xmax, ymax;  // the mesh's square, from (0, 0)
  bool quads;
};

class GridCells : public testing::TestWithParam<GridCase> {};

// The unit square's grid gives (n-1)² quadrilaterals, each four neighbours
// counter-clockwise from its lower left, every node a corner of one; any
// other node set gives none (the .vtu then has a vertex per node).
TEST_P(GridCells, AreTheGridsSquaresOrNone) {
  const GridCase& c = GetParam();
  MeshOwner owner(make_mesh(0.0, c.xmax, 0.0, c.ymax, c.n));
  const Mesh& mesh = owner.mesh;
  std::vector<int> corners{7};
  ASSERT_EQ(grid_cells(mesh, &corners), c.quads);
  if (!c.quads) {
    EXPECT_TRUE(corners.empty());
    return;
  }
  ASSERT_EQ(corners.size(), static_cast<std::size_t>(4 * (c.n - 1) * (c.n - 1)));
  const double h = 1.0 / (c.n - 1);
  std::set<int> used;
  for (std::size_t cell = 0; cell < corners.size() / 4; ++cell) {
    const int* k = &corners[4 * cell];
    const long i = std::lround(mesh.x[k[0]] / h), j = std::lround(mesh.y[k[0]] / h);
    const long di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(mesh.x[k[corner]], (i + di[corner]) * h) << cell << " " << corner;
      EXPECT_EQ(mesh.y[k[corner]], (j + dj[corner]) * h) << cell << " " << corner;
    }
    used.insert(k, k + 4);
  }
  EXPECT_EQ(used.size(), static_cast<std::size_t>(mesh.n_total));
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, GridCells,
    testing::Values(GridCase{"Smallest", 3, 1.0, 1.0, true}, GridCase{"Odd", 7, 1.0, 1.0, true},
                    GridCase{"Demo", 20, 1.0, 1.0, true}, GridCase{"Stretched", 5, 2.0, 1.0, false},
                    GridCase{"OneNode", 1, 1.0, 1.0, false}),
    [](const testing::TestParamInfo<GridCase>& p) { return std::string(p.param.name); });

// Nodes that are no grid of the unit square are written as vertex cells.
TEST(SaveVtu, NodesOffTheGridAreVertices) {
  TempDir dir;
  MeshOwner owner(make_mesh(0.0, 2.0, 0.0, 1.0, 3));
  const std::vector<double> values(9, 0.5);
  save_vtu(dir.file("state.vtu").c_str(), owner.mesh, values.data(), values.data(), values.data());
  const std::string text = read_file(dir.file("state.vtu"));
  EXPECT_NE(text.find("NumberOfPoints=\"9\" NumberOfCells=\"9\""), std::string::npos);
  EXPECT_NE(text.find("Name=\"connectivity\" format=\"ascii\">\n0\n1\n2\n3\n4\n5\n6\n7\n8\n<"),
            std::string::npos);
  EXPECT_NE(text.find("Name=\"offsets\" format=\"ascii\">\n1\n2\n3\n4\n5\n6\n7\n8\n9\n<"),
            std::string::npos);
  EXPECT_NE(text.find("Name=\"types\" format=\"ascii\">\n1\n1\n1\n1\n1\n1\n1\n1\n1\n<"),
            std::string::npos);
}

// The collection lists the states in order with their times at full
// precision, and a file name's XML characters escaped.
TEST(SavePvd, ListsTheStatesWithTheirTimes) {
  TempDir dir;
  save_pvd(dir.file("states.pvd").c_str(),
           {{0.0, "state_0000.vtu"}, {0.1 + 0.2, "a&b<\"c\">.vtu"}});
  const std::string text = read_file(dir.file("states.pvd"));
  EXPECT_NE(text.find("<DataSet timestep=\"0\" part=\"0\" file=\"state_0000.vtu\"/>\n"
                      "<DataSet timestep=\"0.30000000000000004\" part=\"0\" "
                      "file=\"a&amp;b&lt;&quot;c&quot;&gt;.vtu\"/>\n"),
            std::string::npos)
      << text;
}

}  // namespace
