#include "libs/local/weights.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "libs/parallel/parallel.h"

namespace adv {

namespace {

// r^m for odd m, by repeated products: r·(r²)^((m-1)/2); r^(-1) for m = -1.
double odd_power(double r, int m) {
  if (m < 0) return 1.0 / r;
  double p = r;
  for (int k = 1; k < m; k += 2) p = p * (r * r);
  return p;
}

double integer_power(double v, int e) {
  double p = 1.0;
  for (int k = 0; k < e; ++k) p = p * v;
  return p;
}

double factorial(int k) {
  double f = 1.0;
  for (int j = 2; j <= k; ++j) f = f * j;
  return f;
}

// Δ^k r^m = (Π_{i<k} (m - 2i)²)·r^(m - 2k) in two dimensions.
double laplacian_power_factor(int m, int k) {
  double c = 1.0;
  for (int i = 0; i < k; ++i) c = c * static_cast<double>((m - 2 * i) * (m - 2 * i));
  return c;
}

// Monomial l of degree up to d, ordered by degree, then by the power of y.
struct Monomial {
  int a;
  int b;
};
std::vector<Monomial> monomials(int degree) {
  std::vector<Monomial> list;
  for (int t = 0; t <= degree; ++t)
    for (int b = 0; b <= t; ++b) list.push_back({t - b, b});
  return list;
}

// One node's system and its right-hand sides, obtained before the threads
// start and reused for every node of a chunk.
struct NodeSystem {
  Eigen::MatrixXd a;
  Eigen::PartialPivLU<Eigen::MatrixXd> lu;
  Eigen::MatrixXd rhs;
  Eigen::MatrixXd solution;
  Eigen::VectorXd v;
  Eigen::VectorXd w;
  std::vector<double> sx;  // scaled coordinates of the stencil
  std::vector<double> sy;
  NodeSystem(int size, int columns, int K)
      : a(size, size), lu(size), rhs(size, columns), solution(size, columns), v(size), w(size),
        sx(K), sy(K) {}
};

// Fills the augmented matrix of the spline r^m on the scaled stencil.
void fill_system(NodeSystem& s, int K, int m, const std::vector<Monomial>& terms) {
  const int M = static_cast<int>(terms.size());
  for (int j = 0; j < K; ++j) {
    for (int k = 0; k < K; ++k) {
      const double dx = s.sx[j] - s.sx[k];
      const double dy = s.sy[j] - s.sy[k];
      s.a(j, k) = odd_power(std::sqrt(dx * dx + dy * dy), m);
    }
    for (int l = 0; l < M; ++l) {
      const double p = integer_power(s.sx[j], terms[l].a) * integer_power(s.sy[j], terms[l].b);
      s.a(j, K + l) = p;
      s.a(K + l, j) = p;
    }
  }
  for (int l = 0; l < M; ++l)
    for (int q = 0; q < M; ++q) s.a(K + l, K + q) = 0.0;
}

// Hager's estimate of ‖A⁻¹‖₁ from the factors, times ‖A‖₁.
double condition_estimate(NodeSystem& s) {
  const int n = static_cast<int>(s.a.rows());
  double norm = 0.0;
  for (int k = 0; k < n; ++k) norm = std::max(norm, s.a.col(k).cwiseAbs().sum());
  s.v.setConstant(1.0 / n);  // x
  double estimate = 0.0;
  int last = -1;
  for (int pass = 0; pass < 5; ++pass) {
    s.w = s.lu.solve(s.v);  // A⁻¹x
    estimate = s.w.cwiseAbs().sum();
    for (int k = 0; k < n; ++k) s.w(k) = s.w(k) >= 0.0 ? 1.0 : -1.0;
    s.v = s.lu.transpose().solve(s.w);  // z = A⁻ᵀ sign(A⁻¹x)
    int j = 0;
    const double largest = s.v.cwiseAbs().maxCoeff(&j);
    // No unit vector promises a larger ‖A⁻¹x‖₁ than x = e_last (Hager's test).
    if (last >= 0 && largest <= s.v(last)) break;
    last = j;
    s.v.setZero();
    s.v(j) = 1.0;
  }
  return norm * estimate;
}

}  // namespace

int hyperviscosity_phs(const WeightSettings& settings) {
  return std::max(settings.phs, 2 * settings.hyper_order + 1);
}

StencilWeights compute_weights(const double* x, const double* y, const Stencils& stencils,
                               const WeightSettings& settings) {
  const int N = stencils.nodes_count;
  const int K = stencils.size;
  const std::vector<Monomial> terms = monomials(settings.degree);
  const int M = static_cast<int>(terms.size());
  const int m = settings.phs;
  const int k_hyper = settings.hyper_order;
  const int m_hyper = hyperviscosity_phs(settings);
  const std::size_t entries = static_cast<std::size_t>(N) * K;
  StencilWeights out;
  out.dx.assign(entries, 0.0);
  out.dy.assign(entries, 0.0);
  if (k_hyper > 0) out.hyper.assign(entries, 0.0);

  const int chunks = thread_count();
  std::vector<NodeSystem> systems;
  systems.reserve(chunks);
  for (int c = 0; c < chunks; ++c) systems.emplace_back(K + M, 2, K);
  std::vector<double> condition(chunks, 0.0);
  std::vector<int> singular(chunks, 0);

  (void)parallel_chunks_at_most(0, N, 64, chunks, [&](int chunk, int lo, int hi) {
    NodeSystem& s = systems[chunk];
    for (int i = lo; i < hi; ++i) {
      const int* row = stencils.row(i);
      double size2 = 0.0;
      for (int j = 0; j < K; ++j) {
        const double dx = x[row[j]] - x[i];
        const double dy = y[row[j]] - y[i];
        size2 = std::max(size2, dx * dx + dy * dy);
      }
      const double size = size2 > 0.0 ? std::sqrt(size2) : 1.0;
      for (int j = 0; j < K; ++j) {
        s.sx[j] = (x[row[j]] - x[i]) / size;
        s.sy[j] = (y[row[j]] - y[i]) / size;
      }
      const std::size_t base = static_cast<std::size_t>(i) * K;

      // First derivatives: ∂/∂x of |x - x_j|^m at the node is -m·r^(m-2)·x_j.
      fill_system(s, K, m, terms);
      s.lu.compute(s.a);
      const double cond = condition_estimate(s);
      if (!std::isfinite(cond)) {
        ++singular[chunk];  // its weights stay 0
        condition[chunk] = std::numeric_limits<double>::infinity();
        continue;
      }
      condition[chunk] = std::max(condition[chunk], cond);
      s.rhs.setZero();
      for (int j = 0; j < K; ++j) {
        const double r = std::sqrt(s.sx[j] * s.sx[j] + s.sy[j] * s.sy[j]);
        const double slope = r > 0.0 ? m * odd_power(r, m - 2) : 0.0;
        s.rhs(j, 0) = -slope * s.sx[j];
        s.rhs(j, 1) = -slope * s.sy[j];
      }
      if (M > 1) {
        s.rhs(K + 1, 0) = 1.0;  // x
        s.rhs(K + 2, 1) = 1.0;  // y
      }
      s.solution = s.lu.solve(s.rhs);
      for (int j = 0; j < K; ++j) {
        out.dx[base + j] = s.solution(j, 0) / size;
        out.dy[base + j] = s.solution(j, 1) / size;
      }
      if (k_hyper == 0) continue;

      // Δ^k of r^m_h at the node, Δ^k of the monomials of degree 2k.
      if (m_hyper != m) {
        fill_system(s, K, m_hyper, terms);
        s.lu.compute(s.a);
      }
      const double c = laplacian_power_factor(m_hyper, k_hyper);
      s.rhs.setZero();
      for (int j = 0; j < K; ++j) {
        const double r = std::sqrt(s.sx[j] * s.sx[j] + s.sy[j] * s.sy[j]);
        s.rhs(j, 0) = m_hyper - 2 * k_hyper > 0 ? c * odd_power(r, m_hyper - 2 * k_hyper) : 0.0;
      }
      for (int l = 0; l < M; ++l) {
        const Monomial t = terms[l];
        if (t.a % 2 != 0 || t.b % 2 != 0 || t.a + t.b != 2 * k_hyper) continue;
        const int j = t.a / 2;
        const double binomial = factorial(k_hyper) / (factorial(j) * factorial(k_hyper - j));
        s.rhs(K + l, 0) = binomial * factorial(t.a) * factorial(t.b);
      }
      s.solution = s.lu.solve(s.rhs);
      const double scale = integer_power(size, 2 * k_hyper);
      for (int j = 0; j < K; ++j) out.hyper[base + j] = s.solution(j, 0) / scale;
    }
  });
  for (int c = 0; c < chunks; ++c) {
    out.largest_condition = std::max(out.largest_condition, condition[c]);
    out.singular_nodes += singular[c];
  }
  return out;
}

}  // namespace adv
