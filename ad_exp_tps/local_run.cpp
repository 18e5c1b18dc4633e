/*
 * Runs the local method from its arguments to its final report. The arguments are checked for
 * stencil size and memory before anything large is built; the setup then builds the operator and
 * puts the exact solution at t = 0 into run.rhs. The time loop advances that same array in place
 * by Euler or RK4 steps, each made of slope evaluations on run.local followed by resetting the
 * boundary values. The start and the end go through one evaluation, which compares the values with
 * the exact solution and writes the data files.
 */
#include "ad_exp_tps/local_run.h"

#include <chrono>
#include <cstdio>

#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/inflow.h"
#include "ad_exp_tps/output_status.h"
#include "ad_exp_tps/pulse.h"
#include "ad_exp_tps/rk4.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// Exact values at t, the errors of values, and (unless quiet) the three files.
void evaluate_local(Run& run, double t, const double* values, const char* numerical_name,
                    const char* exact_name, const char* error_name, double* e_rms,
                    double* e_inf) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  exact_values(run.problem, mesh.x, mesh.y, 0, N, t, run.exact);
  // The values are copied so that the errors and files work on run.numerical, while the array
  // being advanced stays untouched.
  copy(values, N, run.numerical);
  *e_rms = calc_erms(run.exact, run.numerical, N);
  *e_inf = calc_einf(run.exact, run.numerical, N);
  // The sign is exact minus numerical: 1.0 against 0.9 gives 0.1, positive where the method falls
  // short.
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
  // One factor is widened before the product, so it is formed in long long. The largest n, 46340,
  // gives 2147395600, which still fits the int used for node counts.
  const long long nodes = static_cast<long long>(args.n) * args.n;
  if (options.local.stencil > nodes) {
    std::fprintf(stderr, "ad_exp_tps: --stencil %d needs at least %d nodes; n = %d gives %lld\n",
                 options.local.stencil, options.local.stencil, args.n, nodes);
    return false;
  }
  char message[256];
  // The probe's vectors count towards the need when options.stability is set, so a run can be
  // refused with the probe and accepted without it.
  const std::uint64_t need = local_memory_bytes(static_cast<std::uint64_t>(nodes), options.local,
                                                thread_count(), options.stability);
  if (memory_need_refused(need, MemorySources{}, message, sizeof message)) {
    std::printf("ERROR:  %s\n\n", message);
    return false;
  }
  // Reached once both refusals are passed; *out is written on success alone, and a refused call
  // leaves it as it was.
  warn_about_arguments(argv, args);
  *out = args;
  return true;
}

void local_setup(Run& run, LocalMethod& method) {
  const int N = run.mesh.n_total;
  // Must precede the build, which takes the flow from method.problem and not from run.
  method.problem = run.problem;
  build_local_method(method, run.mesh);
  setup_inflow(run);
  if (!run.quiet) print_local_setup_note(method);
  run.exact = make_dvector_lf(N, ALLOC_HERE);
  run.numerical = make_dvector_lf(N, ALLOC_HERE);
  run.error = make_dvector_lf(N, ALLOC_HERE);
  run.rhs = make_dvector_lf(N, ALLOC_HERE);  // the nodal values the steps advance
  exact_values(run.problem, run.mesh.x, run.mesh.y, 0, N, 0.0, run.rhs);
  double e_rms = 0.0;
  double e_inf = 0.0;
  // Evaluated even for a quiet run, which fills run.exact, run.numerical and run.error but writes
  // no files. The values are the exact ones here, so the errors show the starting point of the
  // comparison.
  evaluate_local(run, 0.0, run.rhs, "numerica", "real", "realnumerica", &e_rms, &e_inf);
  if (run.quiet) return;
  std::printf("num.condi   = %e\n", method.weights.largest_condition);
  if (method.weights.singular_nodes > 0)
    std::fprintf(stderr, "ad_exp_tps: warning: %d nodes' local systems are singular: their rows are 0\n",
                 method.weights.singular_nodes);
  std::printf("t=%f, e_rms       = %e\n", 0.0, e_rms);
  std::printf("t=%f, e_inf       = %e\n", 0.0, e_inf);
}

LocalStepWork make_local_step_work(int nodes) {
  LocalStepWork w;
  w.stage.assign(nodes, 0.0);
  w.slope.assign(nodes, 0.0);
  w.slope_sum.assign(nodes, 0.0);
  return w;
}

namespace {

// Nodes per chunk at the least for the steps' vector updates.
constexpr int kNodesPerThread = 16384;

// body(i) for the evolved rows i = 0 … rows-1, shared among the pool's
// threads: each entry is its own operation, the same for every split.
template <typename Body>
void for_rows(int rows, Body&& body) {
  // Each index belongs to one chunk and body writes entry i alone, so the threads need no locking.
  parallel_for(0, rows, kNodesPerThread, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) body(i);
  });
}

}  // namespace

void local_euler_step(Run& run, LocalStepWork& work, double t, double stept, bool homogeneous,
                      double* u) {
  const double* slope = work.slope.data();
  // The whole slope is formed from the old u before any entry changes; updating u during this pass
  // would mix values of two times.
  local_slope(*run.local, t, u, work.slope.data());
  for_rows(evolved_rows(run), [&](int i) { u[i] = u[i] + stept * slope[i]; });
  // Comes after the update and at the new time, because evolved inflow rows were advanced like the
  // others and must be overwritten.
  set_boundary_values(run, homogeneous, t + stept, u);
}

// Four slopes are taken, the first from u itself and the other three from stage, and gathered in
// sum with their weights. u keeps the values at t until the last update, since each stage starts
// again from it.
void local_rk4_step(Run& run, LocalStepWork& work, double t, double stept, bool homogeneous,
                    double* u) {
  const int rows = evolved_rows(run);
  double* stage = work.stage.data();
  double* slope = work.slope.data();
  double* sum = work.slope_sum.data();
  local_slope(*run.local, t, u, slope);
  for_rows(rows, [&](int i) { sum[i] = slope[i]; });
  for (int k = 1; k < 4; ++k) {
    const double advance = kStageTime[k] * stept;
    const double weight = kStageWeight[k];
    // slope still holds the previous stage's result here; it is overwritten two statements below,
    // so this order matters.
    for_rows(rows, [&](int i) { stage[i] = u[i] + advance * slope[i]; });
    // The stencils near the boundary read these entries, so they must hold the values of the
    // stage's own time before the slope is taken.
    set_boundary_values(run, homogeneous, t + advance, stage);
    local_slope(*run.local, t + advance, stage, slope);
    for_rows(rows, [&](int i) { sum[i] = sum[i] + weight * slope[i]; });
  }
  // The first slope entered sum with weight 1; dividing by 6 turns the weighted sum into a mean
  // slope.
  for_rows(rows, [&](int i) { u[i] = u[i] + stept * sum[i] / 6.0; });
  set_boundary_values(run, homogeneous, t + stept, u);
}

RunResult local_time_stepping(Run& run, double stept, double tmax, bool rk4) {
  const Mesh& mesh = run.mesh;
  // An alias and not a copy: the steps write straight into run.rhs.
  double* u = run.rhs;
  LocalStepWork work = make_local_step_work(mesh.n_total);
  long long steps = 0;
  const auto start = std::chrono::steady_clock::now();
  // The time actually reached is returned and used for the exact solution below, instead of
  // assuming tmax.
  const double t = step_until(run, u, stept, tmax, [&](double t_now) {
    if (rk4) {
      local_rk4_step(run, work, t_now, stept, false, u);
    } else {
      local_euler_step(run, work, t_now, stept, false, u);
    }
    ++steps;
  });
  // Covers the whole stepping loop, including what step_until does between steps, but not the
  // evaluation and its files.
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
  run.problem = options.problem;  // --flow, --initial, --boundary, …
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, args.n);
  // watch and method are locals that run refers to by address, so they have to stay in scope until
  // the run is released.
  BlowUpWatch watch{&run.mesh, args, options, false};
  run.progress = blow_up_observer(&watch);
  LocalMethod method;
  method.settings = options.local;
  run.local = &method;
  local_setup(run, method);
  const RunResult result = local_time_stepping(run, args.stept, args.tmax, options.rk4);
  check_final_state(run, result.t, &watch);
  print_final_summary(args.n, args.stept, args.tmax, result);
  release_run(run);
  return output_status();
}

}  // namespace adv
