// --nodal: the time steps in nodal values, each one product with an operator
// formed once after Factor.
//
// Forward Euler: G = E_int·A⁻¹[:, 0 … N-1] (E_int the interior rows of the
// evolution matrix) takes the N nodal values of a step to the interior values
// of the next, u_int ← G·u; the boundary values are the exact pulse at the
// new time. --rk4: the derivative matrix's interior rows become
// D = Dm_int·A⁻¹[:, 0 … N-1] and each stage's slope is -(D·U) on the interior
// rows. G and D are formed in place of the evolution (derivative) matrix, so
// the run holds no more memory than the plain one. The final coefficients
// are the fit of the final nodal values with the exact Solve.
#pragma once

#include "ad_exp_tps/run.h"

// The largest difference between one step of the formed operator and the
// run's own step (product with the evolution matrix on the fitted
// coefficients) on the initial data, above which the note on stderr becomes
// a warning: the formed operator then no longer carries the run's step.
constexpr double kNodalDeviationLimit = 1e-9;

// Fills run.evolution (already obtained, N × (N+6)) with the evolution matrix
// for stept (or, for rk4, the derivative matrix) and turns its interior rows
// into G (D) in place, with the factors in run.collocation (which are
// rearranged for the sweeps and restored bit for bit). Returns the largest
// |difference| on the interior nodes between the formed operator on the
// nodal values `u` and the matrix on `coef` (their fit), both scaled as one
// forward-Euler step (by stept for the derivative).
[[nodiscard]] double form_nodal_operator(Run& run, double stept, bool rk4, const double* u,
                                         const double* coef);

// Writes the note on the stderr (a warning past kNodalDeviationLimit).
void report_nodal_deviation(double deviation);

// The --nodal stage in place of time_stepping (rk4_time_stepping with rk4):
// obtains the matrix, forms the operator, checks it on the initial data,
// steps while t < tmax with the same progress lines and empty line, fits the
// final values and writes the three final files.
[[nodiscard]] RunResult nodal_time_stepping(Run& run, double stept, double tmax, bool rk4);

// One homogeneous forward-Euler step of the formed G on the nodal values
// `state` (N entries; boundary entries set to 0 and kept 0); `scratch` holds
// N entries.
void nodal_homogeneous_step(const Run& run, double* state, double* scratch);
