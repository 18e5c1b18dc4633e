#include "ad_exp_tps/local_run.h"

#include <chrono>
#include <cstdio>

#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/output_status.h"
#include "ad_exp_tps/pulse.h"
#include "ad_exp_tps/rk4.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// The given values of the nodes the method does not advance: the pulse at
// t, or 0 for the homogeneous problem.
void set_given_values(const Mesh& mesh, const std::vector<int>& given, bool homogeneous, double t,
                      double* values) {
  for (const int i : given) values[i] = homogeneous ? 0.0 : u_t(mesh.x[i], mesh.y[i], t);
}

// Exact values at t, the errors of values, and (unless quiet) the three files.
void evaluate_local(Run& run, double t, const double* values, const char* numerical_name,
                    const char* exact_name, const char* error_name, double* e_rms,
                    double* e_inf) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  for (int k = 0; k < N; ++k) run.exact[k] = u_t(mesh.x[k], mesh.y[k], t);
  copy(values, N, run.numerical);
  *e_rms = calc_erms(run.exact, run.numerical, N);
  *e_inf = calc_einf(run.exact, run.numerical, N);
  for (int k = 0; k < N; ++k) run.error[k] = run.exact[k] - run.numerical[k];
  if (run.quiet) return;
  save_gnu_solucion(numerical_name, mesh.x, mesh.y, run.numerical, N);
  save_gnu_solucion(exact_name, mesh.x, mesh.y, run.exact, N);
  save_gnu_solucion(error_name, mesh.x, mesh.y, run.error, N);
}

}  // namespace

bool parse_local_run_arguments(int argc, const char* const* argv, const RunOptions& options,
                               RunArguments* out) {
  RunArguments args{};
  if (!read_run_arguments(argc, argv, &args, kMaxLocalNodesPerSide)) return false;
  const long long nodes = static_cast<long long>(args.n) * args.n;
  if (options.local.stencil > nodes) {
    std::fprintf(stderr, "ad_exp_tps: --stencil %d needs at least %d nodes; n = %d gives %lld\n",
                 options.local.stencil, options.local.stencil, args.n, nodes);
    return false;
  }
  char message[256];
  const std::uint64_t need = local_memory_bytes(static_cast<std::uint64_t>(nodes), options.local,
                                                thread_count(), options.stability);
  if (memory_need_refused(need, MemorySources{}, message, sizeof message)) {
    std::printf("ERROR:  %s\n\n", message);
    return false;
  }
  warn_about_arguments(argv, args);
  *out = args;
  return true;
}

void local_setup(Run& run, LocalMethod& method) {
  const int N = run.mesh.n_total;
  build_local_method(method, run.mesh);
  if (!run.quiet) print_local_setup_note(method);
  run.exact = make_dvector_lf(N, ALLOC_HERE);
  run.numerical = make_dvector_lf(N, ALLOC_HERE);
  run.error = make_dvector_lf(N, ALLOC_HERE);
  run.rhs = make_dvector_lf(N, ALLOC_HERE);  // the nodal values the steps advance
  corrige_bc(run.mesh.x, run.mesh.y, 0, N, 0.0, run.rhs);
  double e_rms = 0.0;
  double e_inf = 0.0;
  evaluate_local(run, 0.0, run.rhs, "numerica", "real", "realnumerica", &e_rms, &e_inf);
  if (run.quiet) return;
  std::printf("num.condi   = %e\n", method.weights.largest_condition);
  if (method.weights.singular_nodes > 0)
    std::fprintf(stderr, "ad_exp_tps: warning: %d nodes' local systems are singular: their rows are 0\n",
                 method.weights.singular_nodes);
  std::printf("t=%f, e_rms       = %e\n", 0.0, e_rms);
  std::printf("t=%f, e_inf       = %e\n", 0.0, e_inf);
}

LocalStepWork make_local_step_work(const Mesh& mesh) {
  const int nodes = mesh.n_total;
  LocalStepWork w;
  for (int i = 0; i < nodes; ++i)
    if (mesh.boundary[i] != 0) w.given.push_back(i);
  w.stage.assign(nodes, 0.0);
  w.slope.assign(nodes, 0.0);
  w.slope_sum.assign(nodes, 0.0);
  return w;
}

namespace {

// Nodes per chunk at the least for the steps' vector updates.
constexpr int kNodesPerThread = 16384;

// body(i) for every advanced node i, the nodes shared among the pool's
// threads: each entry is its own operation, the same for every split.
template <typename Body>
void for_advanced_nodes(const Mesh& mesh, Body&& body) {
  const int* given = mesh.boundary;
  parallel_for(0, mesh.n_total, kNodesPerThread, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i)
      if (given[i] == 0) body(i);
  });
}

}  // namespace

void local_euler_step(LocalMethod& method, const Mesh& mesh, LocalStepWork& work, double t,
                      double stept, bool homogeneous, double* u) {
  const double* slope = work.slope.data();
  local_slope(method, mesh, t, u, work.slope.data());
  for_advanced_nodes(mesh, [&](int i) { u[i] = u[i] + stept * slope[i]; });
  set_given_values(mesh, work.given, homogeneous, t + stept, u);
}

void local_rk4_step(LocalMethod& method, const Mesh& mesh, LocalStepWork& work, double t,
                    double stept, bool homogeneous, double* u) {
  double* stage = work.stage.data();
  double* slope = work.slope.data();
  double* sum = work.slope_sum.data();
  local_slope(method, mesh, t, u, slope);
  for_advanced_nodes(mesh, [&](int i) { sum[i] = slope[i]; });
  for (int k = 1; k < 4; ++k) {
    const double advance = kStageTime[k] * stept;
    const double weight = kStageWeight[k];
    for_advanced_nodes(mesh, [&](int i) { stage[i] = u[i] + advance * slope[i]; });
    set_given_values(mesh, work.given, homogeneous, t + advance, stage);
    local_slope(method, mesh, t + advance, stage, slope);
    for_advanced_nodes(mesh, [&](int i) { sum[i] = sum[i] + weight * slope[i]; });
  }
  for_advanced_nodes(mesh, [&](int i) { u[i] = u[i] + stept * sum[i] / 6.0; });
  set_given_values(mesh, work.given, homogeneous, t + stept, u);
}

RunResult local_time_stepping(Run& run, LocalMethod& method, double stept, double tmax, bool rk4) {
  const Mesh& mesh = run.mesh;
  double* u = run.rhs;
  LocalStepWork work = make_local_step_work(mesh);
  long long steps = 0;
  const auto start = std::chrono::steady_clock::now();
  const double t = step_until(run, u, stept, tmax, [&](double t_now) {
    if (rk4) {
      local_rk4_step(method, mesh, work, t_now, stept, false, u);
    } else {
      local_euler_step(method, mesh, work, t_now, stept, false, u);
    }
    ++steps;
  });
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RunResult result{t, 0.0, 0.0};
  evaluate_local(run, t, u, "numericat", "realt", "realnumericat", &result.e_rms, &result.e_inf);
  if (!run.quiet && steps > 0)
    std::fprintf(stderr, "ad_exp_tps: local steps: %lld in %.3f s, %.3f ms a step\n", steps,
                 seconds, 1e3 * seconds / static_cast<double>(steps));
  return result;
}

int run_local_method(const RunArguments& args, const RunOptions& options) {
  print_run_header(args.n, args.stept, args.tmax);
  Run run{};
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, args.n);
  BlowUpWatch watch{&run.mesh, args, options, false};
  run.progress = blow_up_observer(&watch);
  LocalMethod method;
  method.settings = options.local;
  run.local = &method;
  local_setup(run, method);
  const RunResult result = local_time_stepping(run, method, args.stept, args.tmax, options.rk4);
  check_final_state(run, result.t, &watch);
  print_final_summary(args.n, args.stept, args.tmax, result);
  release_run(run);
  return output_status();
}

}  // namespace adv
