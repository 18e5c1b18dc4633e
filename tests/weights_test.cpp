// The local method's weights: exact (to rounding) on every polynomial up to
// the stencil's degree, at interior and boundary nodes, for the first
// derivatives and for the hyperviscosity's Δ^k; the same bits for every
// thread count.
#include "libs/local/weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libs/parallel/parallel.h"
#include "tests/local_nodes.h"

using namespace adv;

namespace {

double power(double v, int e) { return std::pow(v, e); }

// ∂^(p,q) of x^a·y^b at (x, y).
double monomial_derivative(int a, int b, int p, int q, double x, double y) {
  if (p > a || q > b) return 0.0;
  double c = 1.0;
  for (int k = 0; k < p; ++k) c *= a - k;
  for (int k = 0; k < q; ++k) c *= b - k;
  return c * power(x, a - p) * power(y, b - q);
}

// Δ^k of x^a·y^b at (x, y): Σ_j C(k, j) ∂x^{2j} ∂y^{2(k-j)}.
double laplacian_power(int a, int b, int k, double x, double y) {
  double sum = 0.0;
  double binomial = 1.0;
  for (int j = 0; j <= k; ++j) {
    sum += binomial * monomial_derivative(a, b, 2 * j, 2 * (k - j), x, y);
    binomial = binomial * (k - j) / (j + 1);
  }
  return sum;
}

struct WeightCase {
  const char* name;
  int n;
  bool jitter;
  int K;
  int phs;
  int degree;
  int hyper_order;
};

class StencilWeightsExactness : public testing::TestWithParam<WeightCase> {
 protected:
  void TearDown() override {
    set_split_for_tests(false);
    set_thread_count(1);
  }
};

// Σ_j w_j p(x_j) against Lp(x_i), scaled by Σ_j |w_j p(x_j)|: the weights
// are O(h^-order) and the sum cancels that much.
void expect_exact(const char* what, const double* w, const Stencils& s, const NodeSet& nodes,
                  int i, double exact, int a, int b) {
  const int* row = s.row(i);
  const std::size_t base = static_cast<std::size_t>(i) * s.size;
  double sum = 0.0, scale = 0.0;
  for (int k = 0; k < s.size; ++k) {
    // Shifted to the node, so the scale is the stencil's, not the square's.
    const double term = w[base + k] * power(nodes.x[row[k]] - nodes.x[i], a) *
                        power(nodes.y[row[k]] - nodes.y[i], b);
    sum += term;
    scale += std::fabs(term);
  }
  EXPECT_NEAR(sum, exact, 1e-10 * std::max(scale, 1.0))
      << what << " of x^" << a << " y^" << b << " at node " << i;
}

TEST_P(StencilWeightsExactness, ReproducePolynomialsUpToTheDegree) {
  const WeightCase c = GetParam();
  const unsigned long long seed = 2027010210ULL + c.n;
  SCOPED_TRACE("seed " + std::to_string(seed));
  const NodeSet nodes = c.jitter ? jittered_nodes(c.n, seed) : grid_nodes(c.n);
  const int N = nodes.count();
  const Stencils s = find_stencils(nodes.x.data(), nodes.y.data(), N, c.K);
  const WeightSettings settings{c.phs, c.degree, c.hyper_order};
  const StencilWeights w = compute_weights(nodes.x.data(), nodes.y.data(), s, settings);
  ASSERT_EQ(w.singular_nodes, 0);
  EXPECT_TRUE(std::isfinite(w.largest_condition));
  for (int i = 0; i < N; ++i) {
    for (int t = 0; t <= c.degree; ++t) {
      for (int b = 0; b <= t; ++b) {
        const int a = t - b;
        // In coordinates shifted to the node the derivative is taken at 0.
        expect_exact("d/dx", w.dx.data(), s, nodes, i, monomial_derivative(a, b, 1, 0, 0, 0), a,
                     b);
        expect_exact("d/dy", w.dy.data(), s, nodes, i, monomial_derivative(a, b, 0, 1, 0, 0), a,
                     b);
        if (c.hyper_order > 0)
          expect_exact("Laplacian power", w.hyper.data(), s, nodes, i,
                       laplacian_power(a, b, c.hyper_order, 0, 0), a, b);
      }
    }
  }
  // The same weights from every split of the nodes among threads.
  set_split_for_tests(true);
  for (int threads : {3, 8}) {
    set_thread_count(threads);
    const StencilWeights again = compute_weights(nodes.x.data(), nodes.y.data(), s, settings);
    EXPECT_EQ(again.dx, w.dx) << threads << " threads";
    EXPECT_EQ(again.dy, w.dy) << threads << " threads";
    EXPECT_EQ(again.hyper, w.hyper) << threads << " threads";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stencils, StencilWeightsExactness,
    testing::Values(WeightCase{"CubicQuadratic", 10, false, 13, 3, 2, 0},
                    WeightCase{"CubicQuartic", 12, false, 29, 3, 4, 0},
                    WeightCase{"CubicQuarticScattered", 12, true, 31, 3, 4, 0},
                    WeightCase{"QuinticCubicScattered", 11, true, 21, 5, 3, 0},
                    WeightCase{"SepticQuartic", 11, false, 31, 7, 4, 0},
                    WeightCase{"LaplacianSquaredQuartic", 12, false, 31, 3, 4, 2},
                    WeightCase{"LaplacianQuadraticScattered", 11, true, 13, 3, 2, 1},
                    WeightCase{"LaplacianCubedSextic", 13, false, 70, 7, 6, 3}),
    [](const testing::TestParamInfo<WeightCase>& row) { return std::string(row.param.name); });

// Δ² of a quartic is a constant: the hyperviscosity weights give it at every
// node, interior or boundary, though Δ² of r³ is singular at the node (the
// weights take r⁵).
TEST(HyperviscosityWeights, GiveTheBilaplacianOfAQuartic) {
  EXPECT_EQ(hyperviscosity_phs(WeightSettings{3, 4, 2}), 5);
  EXPECT_EQ(hyperviscosity_phs(WeightSettings{7, 4, 2}), 7);
  const NodeSet nodes = jittered_nodes(12, 7);
  const int N = nodes.count();
  const Stencils s = find_stencils(nodes.x.data(), nodes.y.data(), N, 31);
  const StencilWeights w =
      compute_weights(nodes.x.data(), nodes.y.data(), s, WeightSettings{3, 4, 2});
  // p = 3x⁴ - x²y² + 2y⁴ + x³: Δ²p = 3·24 - 8 + 2·24 = 112.
  const auto p = [](double x, double y) {
    return 3 * power(x, 4) - x * x * y * y + 2 * power(y, 4) + power(x, 3);
  };
  for (int i = 0; i < N; ++i) {
    double sum = 0.0;
    for (int k = 0; k < s.size; ++k) {
      const int j = s.row(i)[k];
      sum += w.hyper[static_cast<std::size_t>(i) * s.size + k] * p(nodes.x[j], nodes.y[j]);
    }
    EXPECT_NEAR(sum, 112.0, 1e-5) << "node " << i;
  }
}

}  // namespace
