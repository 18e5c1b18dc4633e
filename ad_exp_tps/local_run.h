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
#include "ad_exp_tps/step_work.h"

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

// The local method's setup in place of collocation_setup, on run.mesh for
// run.problem, run.local pointing to method: builds method
// (with its note on stderr unless run.quiet), obtains run.exact,
// run.numerical, run.error, run.rhs (the values advanced) and the inflow
// marks, prints the condition line (the largest local one), takes the exact
// solution at t = 0 as the initial values, writes the t = 0 files and error
// lines.
void local_setup(Run& run, LocalMethod& method);

// The local method's rows of the time-scheme table (schemes.h):
// local_prepare obtains the scratch of *work and starts from run.rhs (the
// initial values local_setup took); the advances take one step of work.u;
// local_finish puts the final values back into run.rhs, where
// evaluate_and_save reads a local run's values, and notes the steps' time on
// stderr (unless run.quiet).
void local_prepare(Run& run, double stept, StepWork* work);
void local_euler_advance(Run& run, StepWork& work, double t, double stept);
void local_rk4_advance(Run& run, StepWork& work, double t, double stept);
void local_finish(Run& run, StepWork& work);

// One step of the nodal values u (N entries) from t on run.local, as the
// run takes it, the evolved rows (evolved_rows) advanced and the boundary
// values set (set_boundary_values); homogeneous: those values 0 (the
// probe's step). slope, stage, slope_sum: N entries of scratch each.
void local_euler_step(Run& run, double* slope, double t, double stept, bool homogeneous,
                      double* u);
void local_rk4_step(Run& run, double* stage, double* slope, double* slope_sum, double t,
                    double stept, bool homogeneous, double* u);

}  // namespace adv
