// --nodal: the time steps in nodal values, each one product with an operator
// formed once after Factor.
//
// Forward Euler: G = E_int·A⁻¹[:, 0 … N-1] (E_int the interior rows of the
// evolution matrix) takes the N nodal values of a step to the interior values
// of the next, u_int ← G·u; the boundary values are the exact solution at the
// new time. --rk4: the derivative matrix's interior rows become
// D = Dm_int·A⁻¹[:, 0 … N-1] and each stage's slope is -(D·U) on the interior
// rows. G and D are formed in place of the evolution (derivative) matrix, so
// the run holds no more memory than the plain one. The final coefficients
// are the fit of the final nodal values with the exact Solve.
#pragma once

#include "ad_exp_tps/probed_schemes.h"
#include "ad_exp_tps/run.h"
#include "ad_exp_tps/step_work.h"

namespace adv {

// The largest difference between one step of the formed operator and the
// run's own step (product with the evolution matrix on the fitted
// coefficients) on the initial data, above which the note on stderr becomes
// a warning: the formed operator then no longer carries the run's step.
constexpr double kNodalDeviationLimit = 1e-9;

// The largest |difference| on the interior nodes between the formed
// operator (run.step_matrix once the nodal operator is formed) on the nodal values u
// and exact_step, scaled as one forward-Euler step (by stept for the
// derivative); NaN when any difference is not a number.
[[nodiscard]] double nodal_deviation(const Run& run, double stept, bool rk4, const double* u,
                                     const double* exact_step);

// Writes the check's note on stderr (a warning past kNodalDeviationLimit).
void report_nodal_deviation(double deviation);

// The --nodal schemes' prepare, step and finish (schemes.h): prepare
// obtains the matrix and the scratch, forms the operator and checks it on
// the initial data (its note on stderr unless run.quiet); each step is one
// product (Euler) or four (RK4) on the nodal values; finish fits the final
// values into run.coef.
void nodal_euler_prepare(Run& run, double stept, StepWork* work);
void nodal_rk4_prepare(Run& run, double stept, StepWork* work);
void nodal_euler_advance(Run& run, StepWork& work, double t, double stept);
void nodal_rk4_advance(Run& run, StepWork& work, double t, double stept);
void nodal_finish(Run& run, StepWork& work);

// The GrowthAtStep of --nodal (nodal_growth for Euler, nodal_rk4_growth for
// --rk4): forms the operator for stept in run.step_matrix (already obtained)
// and measures its homogeneous step on the N nodal values, boundary values 0.
[[nodiscard]] GrowthEstimate nodal_growth(Run& run, double stept,
                                          const GrowthProbeSettings& settings);
[[nodiscard]] GrowthEstimate nodal_rk4_growth(Run& run, double stept,
                                              const GrowthProbeSettings& settings);

// The formed steps as the probe sees them; omega is that of the run's own
// operator, which the formed steps carry.
constexpr ProbedScheme kNodalEulerScheme = {"forward-Euler (formed in nodal values)", nodal_growth,
                                            true, operator_radius, euler_factor};
constexpr ProbedScheme kNodalRk4Scheme = {"fourth-order Runge-Kutta (formed in nodal values)",
                                          nodal_rk4_growth, false, operator_radius, rk4_factor};

// After the probe of the formed step: measures the growth of the run's own
// (implicit) step, the scheme `implicit`, at stept on the same factors
// (run.step_matrix is refilled) and prints it with its difference from
// `formed`, the formed step's growth.
void print_growth_against_implicit(Run& run, double stept, const ProbedScheme& implicit,
                                   const GrowthEstimate& formed);

}  // namespace adv
