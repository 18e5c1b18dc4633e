// The run of the local method (--stencil K): its own stages beside the
// global method's, with the same transcript and data files, for every flow,
// initial data and boundary set of the problem. The values advanced are the
// nodal values themselves; the boundary nodes (or with --boundary inflow the
// inflow nodes) take the exact solution at each stage's time.
#pragma once

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/local_method.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/run.h"

namespace adv {

// n per side at most: n·n and the operator's offsets stay within their types;
// the memory check refuses long before.
constexpr int kMaxLocalNodesPerSide = 46340;

// The four numbers as parse_run_arguments reads them, with the local
// method's n range and memory need (local_memory_bytes, the probe's vectors
// with options.stability); a stencil larger than the n·n nodes is refused
// with one line on stderr. False: refused, the message printed.
[[nodiscard]] bool parse_local_run_arguments(int argc, const char* const* argv,
                                             const RunOptions& options, RunArguments* out);

// The local method's stages on run.mesh for run.problem: builds method
// (with its note on stderr unless run.quiet), obtains run.exact,
// run.numerical, run.error, run.rhs (the values advanced) and the inflow
// marks, prints the condition line (the largest local one), takes the exact
// solution at t = 0 as the initial values, writes the t = 0 files and error
// lines.
void local_setup(Run& run, LocalMethod& method);

// Forward Euler (rk4: RK4) steps of the nodal values while t < tmax, with
// the progress lines of step_until, then the final files; a note on stderr
// gives the steps' time (unless run.quiet).
[[nodiscard]] RunResult local_time_stepping(Run& run, double stept, double tmax, bool rk4);

// The whole run of the local method after the options and numbers are
// read: header, mesh, setup, steps, blow-up check, summary, release. Returns
// the exit status.
[[nodiscard]] int run_local_method(const RunArguments& args, const RunOptions& options);

// One step of the nodal values u (N entries) from t on run.local, as the
// run takes it, the evolved rows (evolved_rows) advanced and the boundary
// values set (set_boundary_values); homogeneous: those values 0 (the
// probe's step). stage, slope, slope_sum: N entries of scratch each.
struct LocalStepWork {
  std::vector<double> stage, slope, slope_sum;
};
[[nodiscard]] LocalStepWork make_local_step_work(int nodes);
void local_euler_step(Run& run, LocalStepWork& work, double t, double stept, bool homogeneous,
                      double* u);
void local_rk4_step(Run& run, LocalStepWork& work, double t, double stept, bool homogeneous,
                    double* u);

}  // namespace adv
