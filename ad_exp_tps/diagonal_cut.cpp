/*
 * Samples the numerical expansion and the exact solution at equally spaced points of the diagonal
 * and writes each as a data file. The points are placed first because both evaluations read them,
 * and the work arrays live only for the length of one save.
 */
#include "ad_exp_tps/diagonal_cut.h"

#include "ad_exp_tps/problem.h"
#include "libs/expansion_points.h"
#include "varios1/allocation.h"

namespace adv {

void diagonal_points(const Domain& domain, int points, double* x, double* y) {
  const double first = domain.diagonal_first;
  const double last = domain.diagonal_last;
  for (int k = 0; k < points; ++k) {
    // The last point is assigned, not computed, so rounding cannot move it off the end. From 0 to
    // 1 with 5 points, k = 1 gives 1·1/4 = 0.25 and k = 4 takes 1 itself.
    x[k] = k == points - 1 ? last : first + k * (last - first) / (points - 1);
    y[k] = x[k];
  }
}

void evaluate_diagonal_cut(const Run& run, double t, const Domain& domain, int points, double* x,
                           double* y, double* numerical, double* exact) {
  diagonal_points(domain, points, x, y);
  const Mesh& mesh = run.mesh;
  expansion_at_points(mesh.x, mesh.y, run.coef, run.basis.kernel, run.basis.shape, mesh.n_total,
                      x, y, points, numerical);
  for (int k = 0; k < points; ++k) exact[k] = exact_value(run.problem, x[k], y[k], t);
}

void save_diagonal_cut(const Run& run, double t, const Domain& domain, int points) {
  double* x = make_dvector_lf(points, ALLOC_HERE);
  double* y = make_dvector_lf(points, ALLOC_HERE);
  double* numerical = make_dvector_lf(points, ALLOC_HERE);
  double* exact = make_dvector_lf(points, ALLOC_HERE);
  evaluate_diagonal_cut(run, t, domain, points, x, y, numerical, exact);
  save_gnu_solucion(kDiagonalNumericalName, x, y, numerical, points);
  save_gnu_solucion(kDiagonalExactName, x, y, exact, points);
  free_dvector_lf(exact);
  free_dvector_lf(numerical);
  free_dvector_lf(y);
  free_dvector_lf(x);
}

}  // namespace adv
