// --diagonal M: the final field along the diagonal x = y, from the
// expansion between the nodes, for the figure of the cut.
#pragma once

#include "ad_exp_tps/run.h"
#include "varios1/node_sets.h"

namespace adv {

// The names of the two files.
constexpr const char* kDiagonalNumericalName = "numericat_diagonal";
constexpr const char* kDiagonalExactName = "realt_diagonal";

// The local method keeps nodal values only: no expansion between the nodes.
constexpr const char* kDiagonalNeedsExpansion =
    "--diagonal evaluates the global method's expansion; the local method (--stencil) has none";

// Points along the cut: 2 … kMostDiagonalPoints.
constexpr int kMostDiagonalPoints = 100000;

// The points s_k = first + k·(last - first)/(M - 1), k = 0 … M-1, of the
// domain's part of the diagonal (s_{M-1} = last exactly), into x and y (M
// entries each, x = y).
void diagonal_points(const Domain& domain, int points, double* x, double* y);

// The cut at time t into x, y (diagonal_points), numerical (the expansion
// of run.coef there) and exact (the exact solution of run.problem), M
// entries each.
void evaluate_diagonal_cut(const Run& run, double t, const Domain& domain, int points, double* x,
                           double* y, double* numerical, double* exact);

// Writes kDiagonalNumericalName, the expansion of run.coef at M points
// along the diagonal (diagonal_points), and kDiagonalExactName, the exact
// solution of run.problem there at time t, each as the data files are
// written (x y value a line, through save_gnu_solucion). run.coef must hold
// the final fit.
void save_diagonal_cut(const Run& run, double t, const Domain& domain, int points);

}  // namespace adv
