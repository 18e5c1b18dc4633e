/*
 * Assembles and factors the collocation system of a run, fits the initial data and advances it by
 * forward Euler, with errors measured against the exact solution. Factoring comes first because
 * each fit is a solve with the same factors, and the step matrix must be filled before the first
 * step. Between Euler steps run.rhs holds the nodal values and run.coef their fit; a step rewrites
 * both, in that order. Release frees the arrays and resets the run.
 */
#include "advection/run.h"

#include <cstdio>

#include "advection/assembly.h"
#include "advection/inflow.h"
#include "advection/slope.h"
#include "libs/fast_solve/fast_solve.h"
#include "libs/nup_cond.h"
#include "libs/rbf.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// The velocity at t = 0 at every node, unless it is (1, 1) everywhere.
void obtain_node_velocity(Run& run) {
  // Returning here leaves both arrays null, and node_velocity hands those nulls on to the matrix
  // assembly.
  if (run.problem.flow->unit_velocity) return;
  const Mesh& mesh = run.mesh;
  run.velocity_a = make_dvector_lf(mesh.n_total, ALLOC_HERE);
  run.velocity_b = make_dvector_lf(mesh.n_total, ALLOC_HERE);
  for (int k = 0; k < mesh.n_total; ++k)
    velocity_at(run.problem, mesh.x[k], mesh.y[k], 0.0, &run.velocity_a[k], &run.velocity_b[k]);
}

}  // namespace

void evaluate_and_save(Run& run, double t, const char* numerical_name, const char* exact_name,
                       const char* error_name, double* e_rms, double* e_inf) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  exact_values(run.problem, mesh.x, mesh.y, 0, N, t, run.exact);
  if (run.local != nullptr) {
    copy(run.rhs, N, run.numerical);  // the local method: the nodal values themselves
  } else {
    reconstruye_with_kernel(mesh.x, mesh.y, run.coef, run.basis.kernel, run.basis.shape, N,
                            run.numerical);
  }
  *e_rms = calc_erms(run.exact, run.numerical, N);
  *e_inf = calc_einf(run.exact, run.numerical, N);
  for (int k = 0; k < N; ++k) run.error[k] = run.exact[k] - run.numerical[k];
  // Quiet runs stop only after the norms and the three arrays are filled, so a caller can still
  // read them.
  if (run.quiet) return;
  save_gnu_solucion(numerical_name, mesh.x, mesh.y, run.numerical, N);
  save_gnu_solucion(exact_name, mesh.x, mesh.y, run.exact, N);
  save_gnu_solucion(error_name, mesh.x, mesh.y, run.error, N);
}

// Must be called before collocation_setup, which reads the flag when it prepares the factors;
// setting it later does not prepare them again.
void use_fast_solve(Run& run) {
  run.fast_solve = true;
  if (!run.quiet)
    std::fprintf(stderr,
                 "ad_exp_tps: --fast: solves summed in another order; "
                 "results agree with the exact run to rounding, not bit for bit\n");
}

namespace {

// The velocity arrays of run.velocity_a and velocity_b, for the assembly.
NodeVelocity node_velocity(const Run& run) { return NodeVelocity{run.velocity_a, run.velocity_b}; }

}  // namespace

int factor_collocation(Run& run) {
  const int size = run.mesh.n_total + kPolynomialTerms;
  CollocationFactors& factors = run.factors;
  factors = make_factors(size);
  run.rhs = make_dvector_lf(size, ALLOC_HERE);
  fill(run.rhs, size, 0.0);
  // Sampled once here, because the evolution or derivative matrix built later reads these arrays.
  obtain_node_velocity(run);
  setup_inflow(run);
  fill_collocation_system(run.mesh, factors.lu, run.rhs, run.basis, run.problem);
  return Factor(factors.lu, size, &factors.condition, factors.pivot);
}

int collocation_setup(Run& run) {
  const int N = run.mesh.n_total;
  const int size = N + kPolynomialTerms;
  const int status = factor_collocation(run);
  run.coef = make_dvector_lf(size, ALLOC_HERE);
  run.exact = make_dvector_lf(N, ALLOC_HERE);
  run.numerical = make_dvector_lf(N, ALLOC_HERE);
  run.error = make_dvector_lf(N, ALLOC_HERE);
  if (!run.quiet) {
    std::printf("num.condi   = %e\n", run.factors.condition);
    warn_if_ill_conditioned(run.factors.condition);
  }
  // A singular matrix leaves before any solve, but after the condition line is printed and the
  // arrays are obtained, so release_run still has them to free.
  if (status > 0) return status;
  prepare_factors(run.factors, run.fast_solve);

  // solve_with overwrites its vector with the solution. The copy keeps the nodal values in
  // run.rhs, where the Euler steps and the local method's evaluation expect them.
  copy(run.rhs, size, run.coef);
  solve_with(run.factors, run.coef);
  double e_rms = 0.0;
  double e_inf = 0.0;
  evaluate_and_save(run, 0.0, "numerica", "real", "realnumerica", &e_rms, &e_inf);
  if (run.quiet) return status;
  std::printf("t=%f, e_rms       = %e\n", 0.0, e_rms);
  std::printf("t=%f, e_inf       = %e\n", 0.0, e_inf);
  return status;
}

void describe_ill_conditioning(double condition, char* text, std::size_t size) {
  std::snprintf(text, size,
                "condition estimate %.1e passes %.0e: the fit has lost most of its digits (a "
                "smaller shape parameter, a lower-order kernel or fewer nodes keep more)",
                condition, kIllConditioned);
}

void warn_if_ill_conditioned(double condition) {
  // Written as a negated comparison so that a NaN estimate gives no warning; an estimate of
  // exactly 1e14 gives none either.
  if (!(condition > kIllConditioned)) return;
  char text[256];
  describe_ill_conditioning(condition, text, sizeof text);
  std::fflush(stdout);  // after the condition line, where both streams meet
  std::fprintf(stderr, "ad_exp_tps: warning: %s\n", text);
}

long long progress_interval(double stept, double tmax) {
  // For tmax = 10 and stept = 0.25 there are 40 steps, so a line comes every 4; for tmax = 4 and
  // stept = 0.5 the quotient is 0.8 and the result is 1.
  const double steps_per_line = (tmax / stept) / 10;
  // Below 1 (fewer than ten steps) or NaN: a line every step.
  if (!(steps_per_line >= 1.0)) return 1;
  // 2^63 is the first double beyond the counter's range.
  if (steps_per_line >= 9223372036854775808.0) return 9223372036854775807LL;
  // The cast drops the fraction, so 2.5 becomes 2. Both range tests have to come before it, since
  // converting a NaN or a value too large for the type is undefined.
  return static_cast<long long>(steps_per_line);
}

// The matrix has stept built into it: a step of another length needs it built again, as euler_step
// multiplies by it without looking at stept.
void build_evolution_matrix(Run& run, double stept) {
  fill_evolution_matrix(run.mesh, stept, run.step_matrix, run.basis, node_velocity(run));
  run.step_matrix_holds = StepMatrix::kEvolution;
}

void build_derivative_matrix(Run& run) {
  fill_derivative_matrix(run.mesh, run.step_matrix, run.basis, node_velocity(run));
  run.step_matrix_holds = StepMatrix::kDerivative;
}

void euler_prepare(Run& run, double stept, StepWork* work) {
  const int N = run.mesh.n_total;
  run.step_matrix = make_dmatrix_lf(N, N + kPolynomialTerms, ALLOC_HERE);
  // A time-dependent flow has no one evolution matrix: its step is
  // u + stept·slope(t), the slope from the derivative matrix.
  if (time_dependent(run.problem)) {
    build_derivative_matrix(run);
    work->slope = make_dvector_lf(N, ALLOC_HERE);
  } else {
    build_evolution_matrix(run, stept);
  }
  // Points at the vector that euler_step updates in place, so observers see the current nodal
  // values without a copy.
  work->values = run.rhs;
}

void euler_step(Run& run, StepWork& work, double t, double stept) {
  const int size = run.mesh.n_total + kPolynomialTerms;
  const int rows = evolved_rows(run);
  // The tag set by the build functions picks the update, so it must match the matrix contents.
  // Only the derivative branch uses work.slope, which euler_prepare obtains in the same case.
  if (run.step_matrix_holds == StepMatrix::kEvolution) {
    // The product covers only the evolved rows; clearing the whole vector also keeps the six
    // polynomial entries at 0 for the solve.
    fill(run.rhs, size, 0.0);
    mult_matrix_rows(run.step_matrix, run.coef, rows, size, run.rhs);
  } else {
    ImplicitSlope implicit{&run, run.coef, false};
    // run.coef is still the fit of the values in run.rhs here, so the slope belongs to time t.
    // Only evolved rows are then changed, which leaves the polynomial entries as they were.
    implicit_slope(&implicit, t, run.rhs, true, work.slope);
    for (int i = 0; i < rows; ++i) run.rhs[i] = run.rhs[i] + stept * work.slope[i];
  }
  // Boundary rows are set after the interior update and before the fit, so that the new
  // coefficients interpolate the boundary data at the new time.
  set_boundary_values(run, false, t + stept, run.rhs);
  copy(run.rhs, size, run.coef);
  solve_with(run.factors, run.coef);
}

void release_run(Run& run) {
  const int N = run.mesh.n_total;
  free_factors(run.factors);
  free_dvector_lf(run.coef);
  // Freeing the matrix needs its row count, so N is read from the mesh before the run is reset.
  if (run.step_matrix != nullptr) free_dmatrix_lf(run.step_matrix, N);
  free_dvector_lf(run.rhs);
  free_dvector_lf(run.scratch);
  free_dvector_lf(run.mesh.x);
  free_dvector_lf(run.mesh.y);
  free_ivector_lf(run.mesh.boundary);
  free_dvector_lf(run.exact);
  free_dvector_lf(run.numerical);
  free_dvector_lf(run.error);
  free_dvector_lf(run.velocity_a);
  free_dvector_lf(run.velocity_b);
  free_ivector_lf(run.inflow);
  // Leaves no dangling pointers behind, and also returns settings such as basis, quiet and problem
  // to their defaults.
  run = Run{};
}

}  // namespace adv
