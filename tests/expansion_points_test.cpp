// The expansion between the nodes: at the nodes' own coordinates bit for
// bit the values at the nodes, for every kernel; the polynomial part exact.
#include "libs/expansion_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/rbf.h"

using namespace adv;

namespace {

struct KernelCase {
  const char* name;
  Kernel2 kernel;
  // Passed along with the kernel to both functions; nonzero only for Mq.
  double c;
};

TEST(ExpansionAtPoints, AtTheNodesIsTheExpansionAtTheNodes) {
  const int n = 13;
  std::vector<double> x(n), y(n), coef(n + kPolynomialTerms);
  for (int j = 0; j < n; ++j) {
    // Multiplying by 7 modulo 13 scatters x out of index order. The y values repeat from j = 11
    // (y[11] equals y[0]), but x differs there, so no two nodes coincide.
    x[j] = 0.37 * ((j * 7) % 13) / 13.0 + 0.05 * j;
    y[j] = 0.61 * ((j * 5) % 11) / 11.0;
  }
  // Made-up coefficients, not a solved system: both functions only need the same input. The
  // quadratic in j stays positive, so no term drops out through a zero coefficient.
  for (int j = 0; j < n + kPolynomialTerms; ++j) coef[j] = 0.3 - 0.07 * j + 0.011 * j * j;
  const KernelCase kernels[] = {{"Tps4", phitps42, 0.0},
                                {"Tps6", phitps62, 0.0},
                                {"Tps8", phitps82, 0.0},
                                {"Mq", phimq2, 0.2}};
  for (const KernelCase& k : kernels) {
    SCOPED_TRACE(k.name);
    std::vector<double> at_nodes(n), at_points(n);
    reconstruye_with_kernel(x.data(), y.data(), coef.data(), k.kernel, k.c, n, at_nodes.data());
    expansion_at_points(x.data(), y.data(), coef.data(), k.kernel, k.c, n, x.data(), y.data(), n,
                        at_points.data());
    for (int i = 0; i < n; ++i) EXPECT_EQ(at_points[i], at_nodes[i]) << "node " << i;
  }
}

// Kernel weights 0: the quadratic 1 + 2x − 3y + 4xy − x² + y²/2 anywhere.
TEST(ExpansionAtPoints, PolynomialPartAnywhere) {
  const double x[] = {0.1, 0.9};
  const double y[] = {0.2, 0.4};
  // Two kernel weights, one per node, then the factors of 1, x, y, xy, x² and y² in that order. At
  // (0.25, 0.75) they give 1 + 0.5 - 2.25 + 0.75 - 0.0625 + 0.28125 = 0.21875.
  const double coef[] = {0.0, 0.0, 1.0, 2.0, -3.0, 4.0, -1.0, 0.5};
  const double px[] = {0.0, 0.25, 1.0, 0.5};
  const double py[] = {0.0, 0.75, 1.0, 0.125};
  double out[4];
  expansion_at_points(x, y, coef, phitps42, 0.0, 2, px, py, 4, out);
  for (int p = 0; p < 4; ++p) {
    const double X = px[p];
    const double Y = py[p];
    // Allows a few units in the last place, as the terms may be summed in another order here.
    EXPECT_DOUBLE_EQ(out[p], 1 + 2 * X - 3 * Y + 4 * X * Y - X * X + 0.5 * Y * Y) << p;
  }
}

}  // namespace
