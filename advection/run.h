// The stages of one run of the solver, in the order main calls them:
// header, mesh, collocation setup and initial fit, time stepping, summary,
// release. Each is a plain function over the arrays of the run, so tests can
// call any of them.
#pragma once

#include <cstdio>

#include "advection/assembly.h"
#include "advection/basis.h"
#include "advection/collocation_factors.h"
#include "advection/problem.h"
#include "advection/step_work.h"
#include "libs/nup_cond.h"
#include "varios1/node_sets.h"
#include "varios1/varios1.h"

namespace adv {

struct LocalMethod;  // local_method.h
// One state of the time loop as ProgressObserver::each_state sees it.
struct LoopState {
  long long steps;       // steps taken so far
  double t;              // the state's time
  const double* values;  // the N nodal values at t, as notify gets them
  int n_nodes;
  bool line_follows;  // the state's progress line (and notify) comes next
  bool last;          // after the last step (or the line that ended the loop)
};

// Told of the run's state at every progress line: t is the line's time and
// values the N nodal values the run holds then (the values its last fit
// interpolated), in mesh order. Returns false to end the time loop after
// this line, before another step. Null `notify`: nothing is called.
// each_state, when not null, is told of every state of the loop: before
// each step (ahead of that state's progress line), and once more when the
// loop has ended, before the empty line.
struct ProgressObserver {
  bool (*notify)(void* context, double t, const double* values) = nullptr;
  void* context = nullptr;
  void (*each_state)(void* context, const LoopState& state) = nullptr;
};

// What Run::step_matrix holds: the N × (N+6) matrix whose interior rows one
// step (or one stage's slope) multiplies, built for the scheme in hand.
enum class StepMatrix {
  kNone,             // not built
  kEvolution,        // the forward-Euler evolution matrix E for one stept
  kDerivative,       // the derivative matrix D (its rows give the slope)
  kNodalEvolution,   // --nodal: E formed in nodal values (G)
  kNodalDerivative,  // --nodal --rk4: D formed in nodal values
};

// Every array of a run, owned by main from the stage that obtains it to
// `release_run`. N = mesh.n_total; augmented arrays have N + 6 entries.
struct Run {
  Mesh mesh;
  CollocationFactors factors;  // the collocation matrix, factored, and its solve
  double* coef;                // N+6, kernel weights then the six polynomial weights
  double** step_matrix;        // N × (N+6), what step_matrix_holds says; null until obtained
  StepMatrix step_matrix_holds = StepMatrix::kNone;
  double* rhs;        // N+6, the right-hand side of the collocation system: the
                      // exact solution at t = 0, then (forward Euler) each step's
  double* scratch;    // N+6, scratch of the RK4 stages and the probe's steps;
                      // null unless obtained (rk4_setup, setup_probe_run)
  double* exact;      // N, the exact solution at the nodes
  double* numerical;  // N, the expansion at the nodes
  double* error;      // N, exact minus numerical
  // The kernel at every node (--kernel, --shape).
  Basis basis = kTps4Basis;
  bool fast_solve = false;    // --fast: the factors prepared for FastSolve
  ProgressObserver progress;  // none by default
  bool quiet = false;         // no lines on stdout or stderr and no data files from the
                              // stages: for a caller that takes the arrays instead
  // --stencil: the local method's operator (owned by its caller), null for
  // the global method; rhs then holds the nodal values the steps advance.
  LocalMethod* local = nullptr;
  // The flow, initial data and boundary (--flow, --initial, --boundary, …).
  Problem problem;
  double* velocity_a = nullptr;  // N, the velocity at t = 0 at every node, for the
  double* velocity_b = nullptr;  // matrices; null for velocity (1, 1)
  int* inflow = nullptr;         // N, the inflow marks of --boundary inflow; else null
  // The domain the mesh covers (--domain): where the boundary's inflow is.
  const Domain* domain = &kSquareDomain;
};

// --fast: every fit of the run by FastSolve, its factors prepared for it
// once after Factor; says so once on the standard error stream (unless run.quiet).
void use_fast_solve(Run& run);

// Final time and error norms handed to the summary.
struct RunResult {
  double t;
  double e_rms;
  double e_inf;
};

// The collocation system of run.basis on run.mesh, factored: obtains
// run.factors and the right-hand side (N + 6 unknowns), the node velocities
// of a flow other than (1, 1) and the inflow marks (setup_inflow), assembles
// the system (the right-hand side the exact solution at t = 0 at the nodes,
// 0 in the polynomial rows) and factors the matrix, its condition estimate into the factors; the
// caller then prepares them (prepare_factors with run.fast_solve) unless
// Factor found the matrix singular. Returns the status of Factor; a positive one
// means the factors must not be used. The setup of the run and of the probe.
[[nodiscard]] int factor_collocation(Run& run);

// Obtains the arrays of the fit, assembles and factors the collocation
// matrix of run.basis, prints the condition line (then
// warn_if_ill_conditioned); unless Factor found the matrix singular, fits the data at t = 0,
// writes "numerica", "real" and "realnumerica" and prints the two t = 0 error lines. Returns the
// status of Factor; a positive one means the factors must not be used.
[[nodiscard]] int collocation_setup(Run& run);

// The refusal when Factor finds the collocation matrix singular.
constexpr const char* kSingularMatrix =
    "the collocation matrix is singular: no fit can be solved with it";

// Beyond this condition estimate a fit keeps fewer than about two of its
// sixteen digits.
constexpr double kIllConditioned = 1e14;

// One warning on the standard error stream when condition passes
// kIllConditioned.
void warn_if_ill_conditioned(double condition);

// That warning's words after "warning: ", into text (size bytes; 256 hold them).
void describe_ill_conditioning(double condition, char* text, std::size_t size);

// Steps between progress lines: (tmax / stept) / 10 truncated toward zero,
// and 1 (a line every step) where that is below 1 or not a number. Quotients
// beyond the range of the counter are clamped to it.
[[nodiscard]] long long progress_interval(double stept, double tmax);

// The time loop of every scheme: from t = 0, while t < tmax, the progress
// line (t as "%f") every progress_interval steps from the first, and the
// run's progress observer told of `values` (the N nodal values at t, which
// step keeps current), then step(t) advances the run from t, and
// t = t + stept (time by repeated addition, so the run may end one step past
// tmax); one empty line after the last step. Returns the final t.
template <typename Step>
double step_until(const Run& run, const double* values, double stept, double tmax, Step&& step) {
  const long long interval = progress_interval(stept, tmax);
  const ProgressObserver& observer = run.progress;
  const int nodes = run.mesh.n_total;
  double t = 0.0;
  long long count = 0;
  for (; t < tmax; ++count) {
    const bool line = count % interval == 0;
    if (observer.each_state != nullptr)
      observer.each_state(observer.context, LoopState{count, t, values, nodes, line, false});
    if (line) {
      if (!run.quiet) std::printf("%f\n", t);
      if (observer.notify != nullptr && !observer.notify(observer.context, t, values)) break;
    }
    step(t);
    t = t + stept;
  }
  if (observer.each_state != nullptr)
    observer.each_state(observer.context, LoopState{count, t, values, nodes, false, true});
  if (!run.quiet) std::printf("\n");
  return t;
}

// Exact values at time t (the problem's exact solution), the expansion of run.coef at the nodes
// (with the local method, run.local, the nodal values run.rhs), the two error norms and the error
// values; then the three data files under the given names (none when run.quiet).
void evaluate_and_save(Run& run, double t, const char* numerical_name, const char* exact_name,
                       const char* error_name, double* e_rms, double* e_inf);

// Fills run.step_matrix (obtained) with the evolution matrix for stept, or
// with the derivative matrix, and says so in run.step_matrix_holds.
void build_evolution_matrix(Run& run, double stept);
void build_derivative_matrix(Run& run);

// The forward-Euler scheme's prepare and step (schemes.h). euler_prepare
// obtains run.step_matrix and fills it with the evolution matrix for stept
// (a time-dependent flow: the derivative matrix, and the slope's scratch).
// euler_step advances run.coef from t: the evolution matrix on the
// coefficients (the evolved rows), or u + stept·slope(t) with u the fitted
// values in run.rhs; then the boundary values at t + stept and the fit.
// run.rhs keeps the nodal values that were fitted: the exact solution at
// t = 0 (collocation_setup), then each step's.
void euler_prepare(Run& run, double stept, StepWork* work);
void euler_step(Run& run, StepWork& work, double t, double stept);

// Gives back every array the run (or the probe) obtained, in the fixed order:
// collocation matrix, pivot, coefficients, step matrix, right-hand side,
// scratch, x, y, boundary, exact, numerical and error values, then the node
// velocities and the inflow marks; those it did not obtain are null and skipped.
void release_run(Run& run);

}  // namespace adv
