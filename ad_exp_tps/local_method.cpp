/*
 * Builds the sparse operator of the stencil-based method, applies it as the slope of the time
 * steps, and estimates and reports its cost. build_local_method goes from stencils to weights to
 * operator values, each stage reading the one before, and must finish before local_slope is
 * called. The operator holds the velocity of t = 0; for a time-dependent flow local_slope scales
 * it by the time factor and adds the hyperviscosity separately.
 */
#include "ad_exp_tps/local_method.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "ad_exp_tps/growth_estimate.h"
#include "libs/parallel/parallel.h"

namespace adv {

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Weights on the stencil entries (N × K) laid on op's pattern.
std::vector<double> on_pattern(const SparseOperator& op, const Stencils& s,
                               const std::vector<double>& weights) {
  std::vector<double> values(op.columns.size());
  for (int i = 0; i < op.rows; ++i) {
    const std::int64_t first = op.row_start[i];
    const std::int64_t length = op.row_start[i + 1] - first;
    // Entry k of a row is taken to be entry k of that node's stencil, so the pattern must keep the
    // stencil's order. A row without entries copies nothing.
    for (std::int64_t k = 0; k < length; ++k)
      values[first + k] = weights[static_cast<std::size_t>(i) * s.size + k];
  }
  return values;
}

}  // namespace

void build_local_method(LocalMethod& m, const Mesh& mesh) {
  const int N = mesh.n_total;
  const LocalSettings& s = m.settings;
  auto start = std::chrono::steady_clock::now();
  m.stencils = find_stencils(mesh.x, mesh.y, N, s.stencil);
  // The mean spacing needs the stencils and is used below to scale the hyperviscosity.
  m.spacing = mean_spacing(mesh.x, mesh.y, m.stencils);
  m.times.stencils = seconds_since(start);

  start = std::chrono::steady_clock::now();
  m.weights = compute_weights(mesh.x, mesh.y, m.stencils,
                              WeightSettings{s.phs, s.degree, s.hyper_order});
  m.times.weights = seconds_since(start);

  start = std::chrono::steady_clock::now();
  // The rows the steps evolve: the interior ones, or every one with
  // --boundary inflow (interior nodes first, as the mesh orders them).
  std::vector<int> fixed(N, 0);
  if (!m.problem.inflow_boundary)
    for (int i = mesh.n_interior; i < N; ++i) fixed[i] = 1;
  m.op = stencil_pattern(m.stencils, fixed.data());
  if (s.hyper_order > 0) {
    // Odd orders take a plus sign and even ones a minus. Order 2 with gamma 0.5 and spacing 0.1
    // gives -0.5·0.1^4 = -5e-5.
    const double sign = s.hyper_order % 2 == 1 ? 1.0 : -1.0;
    m.hyper_coefficient = sign * s.hyper_gamma * std::pow(m.spacing, 2 * s.hyper_order);
  }
  std::vector<double> a(N), b(N);
  for (int i = 0; i < N; ++i) velocity_at(m.problem, mesh.x[i], mesh.y[i], 0.0, &a[i], &b[i]);
  const bool steady = !time_dependent(m.problem);
  const double* hyper = s.hyper_order > 0 ? m.weights.hyper.data() : nullptr;
  // For a steady flow the hyperviscosity is folded into the operator, so a slope costs one sparse
  // product. A time-dependent flow gets null here, because its advection part alone may be scaled
  // later.
  fill_advection_values(m.op, m.stencils, m.weights.dx.data(), m.weights.dy.data(),
                        steady ? hyper : nullptr, m.hyper_coefficient, a.data(), b.data());
  if (!steady && hyper != nullptr) {
    m.hyper_values = on_pattern(m.op, m.stencils, m.weights.hyper);
    m.scratch.assign(N, 0.0);
  }
  // Assigning an empty vector gives the storage back, which clear() would not do. Only the arrays
  // go; largest_condition stays for the setup note.
  m.weights.dx = std::vector<double>();
  m.weights.dy = std::vector<double>();
  m.weights.hyper = std::vector<double>();
  m.times.operator_values = seconds_since(start);
}

// u is read again after slope has been written when hyperviscosity is kept apart, so the two must
// not be the same array.
void local_slope(LocalMethod& m, double t, const double* u, double* slope) {
  sparse_product(m.op, m.op.values.data(), u, slope);
  if (!time_dependent(m.problem)) return;
  // A frozen operator stays that of t = 0, whatever t is passed.
  const double factor = m.frozen ? 1.0 : time_factor(m.problem, t);
  const int rows = m.op.rows;
  if (m.hyper_values.empty()) {
    for (int i = 0; i < rows; ++i) slope[i] = factor * slope[i];
    return;
  }
  sparse_product(m.op, m.hyper_values.data(), u, m.scratch.data());
  // The factor multiplies the advection only. The swirl's cos(πt/T) is negative just after T/2,
  // and scaling the hyperviscosity with it would turn damping into growth.
  for (int i = 0; i < rows; ++i) slope[i] = factor * slope[i] + m.hyper_coefficient * m.scratch[i];
}

// Works from the sizes alone, before anything is allocated. With stencils of 20 and no
// hyperviscosity an entry takes 4 + 16 + 12 = 32 bytes, so a node takes 124 + 640 + 8 = 772, to
// which the threads' share and the probe's are added.
std::uint64_t local_memory_bytes(std::uint64_t nodes, const LocalSettings& s, int threads,
                                 bool probe) {
  const std::uint64_t K = static_cast<std::uint64_t>(s.stencil);
  const std::uint64_t weight_arrays = s.hyper_order > 0 ? 3 : 2;
  // x, y, boundary; exact, numerical, error; the state, three stage vectors
  // and the velocity's two; the tree's index and the nodes' spacing.
  const std::uint64_t per_node = 20 + 24 + 48 + 16 + 16;
  // At the setup's peak: the stencils (int), the weights (double) and the
  // operator (column index, value, row offset) at once, with the
  // hyperviscosity's values on the pattern for a time-dependent flow.
  const std::uint64_t per_entry = 4 + 8 * weight_arrays + 12 + (s.hyper_order > 0 ? 8 : 0);
  // A local system has one row per stencil node and one per polynomial term; each thread is
  // charged for its own work arrays plus 8 MiB.
  const std::uint64_t system = K + static_cast<std::uint64_t>(polynomial_terms(s.degree));
  const std::uint64_t per_thread = 8 * (system * system * 3 + system * 8) + (8ULL << 20);
  std::uint64_t total = nodes * (per_node + K * per_entry + 8) +
                        static_cast<std::uint64_t>(threads) * per_thread;
  if (probe)
    total += nodes * 8 * static_cast<std::uint64_t>(kDefaultGrowthProbe.max_steps + 2);
  return total;
}

void print_local_setup_note(const LocalMethod& m) {
  // An entry counts 12 bytes, a 4-byte column index and an 8-byte value, and each row offset 8.
  // The separate hyperviscosity values of a time-dependent flow are not in this figure.
  const double mib = static_cast<double>(m.op.columns.size() * 12 + m.op.row_start.size() * 8) /
                     1048576.0;
  std::fprintf(stderr,
               "ad_exp_tps: local setup: %d nodes, stencils of %d in %.3f s, weights in %.3f s, "
               "operator %lld entries (%.1f MiB) in %.3f s, %d threads; largest local condition "
               "%.2e\n",
               m.stencils.nodes_count, m.stencils.size, m.times.stencils, m.times.weights,
               static_cast<long long>(m.op.columns.size()), mib, m.times.operator_values,
               thread_count(), m.weights.largest_condition);
}

}  // namespace adv
