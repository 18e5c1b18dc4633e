/*
 * Carries the local stencil method from set-up to the closing timing line. local_setup builds the
 * method and leaves the nodal values at t = 0 in run.rhs; local_prepare copies them into the work
 * vectors, an advance function then runs once per step, and local_finish copies the result back to
 * run.rhs. Between those two the current solution is in work.u, not run.rhs. Both schemes share
 * one pattern: local_slope gives the slope, the evolved rows are updated, then set_boundary_values
 * is called for the new time.
 */
#include "advection/local_run.h"

#include <chrono>
#include <cstdio>

#include "advection/inflow.h"
#include "advection/node_choice.h"
#include "advection/rk4.h"
#include "advection/run_memory.h"
#include "advection/schemes.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

void local_setup(Run& run, LocalMethod& method) {
  const int N = run.mesh.n_total;
  // Only the address is kept, so the caller's method must outlive every later step of the run.
  run.local = &method;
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
  evaluate_and_save(run, 0.0, "numerica", "real", "realnumerica", &e_rms, &e_inf);
  // A quiet run has still evaluated and saved the state at t = 0; it skips the printed lines, the
  // warning about singular systems among them.
  if (run.quiet) return;
  std::printf("num.condi   = %e\n", method.weights.largest_condition);
  if (method.weights.singular_nodes > 0)
    std::fprintf(stderr, "ad_exp_tps: warning: %d nodes' local systems are singular: their rows are 0\n",
                 method.weights.singular_nodes);
  std::printf("t=%f, e_rms       = %e\n", 0.0, e_rms);
  std::printf("t=%f, e_inf       = %e\n", 0.0, e_inf);
}

namespace {

// Nodes per chunk at the least for the steps' vector updates.
constexpr int kNodesPerThread = 16384;

// body(i) for the evolved rows i = 0 … rows-1, shared among the pool's
// threads: each entry is its own operation, the same for every split.
template <typename Body>
void for_rows(int rows, Body&& body) {
  // Chunks may run at the same time, so body(i) must write entry i only and read nothing that
  // another i writes.
  parallel_for(0, rows, kNodesPerThread, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) body(i);
  });
}

}  // namespace

void local_euler_step(Run& run, double* slope, double t, double stept, bool homogeneous,
                      double* u) {
  // The whole slope is formed before u changes, which is what lets the next line update u in
  // place.
  local_slope(*run.local, t, u, slope);
  for_rows(evolved_rows(run), [&](int i) { u[i] = u[i] + stept * slope[i]; });
  set_boundary_values(run, homogeneous, t + stept, u);
}

// Every stage starts again from the unchanged u, so u is written only after the fourth slope is in
// sum. The first slope has weight 1, and the final division by 6 relies on the three later weights
// adding up to 5.
void local_rk4_step(Run& run, double* stage, double* slope, double* sum, double t, double stept,
                    bool homogeneous, double* u) {
  const int rows = evolved_rows(run);
  local_slope(*run.local, t, u, slope);
  for_rows(rows, [&](int i) { sum[i] = slope[i]; });
  for (int k = 0; k < 3; ++k) {
    const double advance = kLaterStageTime[k] * stept;
    const double weight = kLaterStageWeight[k];
    for_rows(rows, [&](int i) { stage[i] = u[i] + advance * slope[i]; });
    // The row loop leaves the entries from rows on untouched; the boundary values must belong to
    // this stage's time, t + advance, before local_slope reads stage.
    set_boundary_values(run, homogeneous, t + advance, stage);
    local_slope(*run.local, t + advance, stage, slope);
    for_rows(rows, [&](int i) { sum[i] = sum[i] + weight * slope[i]; });
  }
  for_rows(rows, [&](int i) { u[i] = u[i] + stept * sum[i] / 6.0; });
  set_boundary_values(run, homogeneous, t + stept, u);
}

void local_prepare(Run& run, double /*stept*/, StepWork* work) {
  const int N = run.mesh.n_total;
  run.local->steps = 0;
  // The clock starts before the vectors are allocated and filled, so the time local_finish reports
  // includes that work and whatever the caller does between steps.
  run.local->steps_started = std::chrono::steady_clock::now();
  work->u = make_dvector_lf(N, ALLOC_HERE);
  work->stage = make_dvector_lf(N, ALLOC_HERE);
  work->slope = make_dvector_lf(N, ALLOC_HERE);
  work->rk4.slope_sum = make_dvector_lf(N, ALLOC_HERE);
  copy(run.rhs, N, work->u);
  copy(run.rhs, N, work->stage);
  // An alias, not a copy: both schemes update u in place, so values shows the current solution
  // after each step.
  work->values = work->u;
}

void local_euler_advance(Run& run, StepWork& work, double t, double stept) {
  local_euler_step(run, work.slope, t, stept, false, work.u);
  ++run.local->steps;
}

void local_rk4_advance(Run& run, StepWork& work, double t, double stept) {
  local_rk4_step(run, work.stage, work.slope, work.rk4.slope_sum, t, stept, false, work.u);
  ++run.local->steps;
}

void local_finish(Run& run, StepWork& work) {
  copy(work.u, run.mesh.n_total, run.rhs);
  const LocalMethod& m = *run.local;
  // The result is already back in run.rhs here. With no steps the time per step would divide by
  // zero; 200 steps in 0.5 s print 2.500 ms.
  if (run.quiet || m.steps == 0) return;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - m.steps_started).count();
  std::fprintf(stderr, "ad_exp_tps: local steps: %lld in %.3f s, %.3f ms a step\n", m.steps,
               seconds, 1e3 * seconds / static_cast<double>(m.steps));
}

}  // namespace adv
