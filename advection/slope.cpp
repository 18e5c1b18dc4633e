/*
 * Computes the slope as a matrix product on the evolved rows, then lets negate_scaled apply the
 * sign and the time factor in place. implicit_slope needs coefficients and solves for them first,
 * while nodal_slope multiplies the stage values directly. Both read run.step_matrix, and the
 * asserts state which matrix it must hold for each.
 */
#include "advection/slope.h"

#include <cassert>

#include "advection/inflow.h"
#include "libs/nodal/nodal_operator.h"
#include "libs/rbf.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// out = -(factor·out) on `rows` rows: the slope from the matrix's product,
// a steady flow's (or the frozen operator's) as the plain -out.
void negate_scaled(const Run& run, double t, bool frozen, int rows, double* out) {
  if (frozen || !time_dependent(run.problem)) {
    for (int i = 0; i < rows; ++i) out[i] = -out[i];
    return;
  }
  const double factor = time_factor(run.problem, t);
  for (int i = 0; i < rows; ++i) out[i] = -(factor * out[i]);
}

}  // namespace

void implicit_slope(void* context, double t, double* stage, bool first, double* out) {
  ImplicitSlope& slope = *static_cast<ImplicitSlope*>(context);
  Run& run = *slope.run;
  assert(run.step_matrix_holds == StepMatrix::kDerivative);
  const int N = run.mesh.n_total;
  const double* coefficients = slope.first_fit;
  if (!first) {
    // The tail of the buffer is the right-hand side of the polynomial rows. An earlier solve in
    // the same buffer leaves coefficients there, so it is zeroed before each solve.
    fill(stage + N, kPolynomialTerms, 0.0);
    solve_with(run.factors, stage);
    coefficients = stage;
  }
  const int rows = evolved_rows(run);
  mult_matrix_rows(run.step_matrix, coefficients, rows, N + kPolynomialTerms, out);
  negate_scaled(run, t, slope.frozen, rows, out);
}

void nodal_slope(void* context, double t, double* stage, bool, double* out) {
  const NodalSlope& slope = *static_cast<const NodalSlope*>(context);
  const Run& run = *slope.run;
  assert(run.step_matrix_holds == StepMatrix::kNodalDerivative);
  const int rows = evolved_rows(run);
  nodal_product(run.step_matrix, rows, run.mesh.n_total, stage, out);
  negate_scaled(run, t, slope.frozen, rows, out);
}

}  // namespace adv
