/*
 * Binds the functions of each time scheme into a constant row and drives a run through whichever
 * row is given. choose_scheme turns three flags into a row; run_scheme calls through its pointers
 * in a fixed order, with a StepWork that it owns carrying the scratch from prepare to the steps
 * and to finish.
 */
#include "advection/schemes.h"

#include "advection/local_probe.h"
#include "advection/local_run.h"
#include "advection/nodal.h"
#include "advection/rk4.h"

namespace adv {

const TimeScheme kEulerTimeScheme = {"forward Euler", euler_prepare, euler_step, nullptr,
                                     &kEulerScheme};
const TimeScheme kRk4TimeScheme = {"RK4", rk4_prepare, rk4_advance, nullptr, &kRk4Scheme};
const TimeScheme kNodalEulerTimeScheme = {"nodal forward Euler", nodal_euler_prepare,
                                          nodal_euler_advance, nodal_finish, &kNodalEulerScheme};
const TimeScheme kNodalRk4TimeScheme = {"nodal RK4", nodal_rk4_prepare, nodal_rk4_advance,
                                        nodal_finish, &kNodalRk4Scheme};

const TimeScheme kLocalEulerTimeScheme = {"local forward Euler", local_prepare,
                                          local_euler_advance, local_finish, &kLocalEulerScheme};
const TimeScheme kLocalRk4TimeScheme = {"local RK4", local_prepare, local_rk4_advance,
                                        local_finish, &kLocalRk4Scheme};

// local outranks nodal: with both set, nodal has no effect and rk4 alone picks between the two
// local rows.
const TimeScheme& choose_scheme(bool rk4, bool nodal, bool local) {
  if (local) return rk4 ? kLocalRk4TimeScheme : kLocalEulerTimeScheme;
  if (nodal) return rk4 ? kNodalRk4TimeScheme : kNodalEulerTimeScheme;
  return rk4 ? kRk4TimeScheme : kEulerTimeScheme;
}

RunResult run_scheme(const TimeScheme& scheme, Run& run, double stept, double tmax) {
  StepWork work{};
  // Written as a negation so that a NaN tmax also counts as no step, just as t < tmax is false for
  // it.
  work.no_step = !(tmax > 0.0);
  scheme.prepare(run, stept, &work);
  const double t = step_until(run, work.values, stept, tmax,
                              [&](double t_now) { scheme.step(run, work, t_now, stept); });
  // finish is handed the scratch arrays, so it must run before free_step_work releases them.
  if (scheme.finish != nullptr) scheme.finish(run, work);
  free_step_work(work);

  RunResult result{t, 0.0, 0.0};
  evaluate_and_save(run, t, "numericat", "realt", "realnumericat", &result.e_rms, &result.e_inf);
  return result;
}

}  // namespace adv
