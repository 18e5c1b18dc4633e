// The time schemes as one table: each row names how the scheme prepares a
// run (its matrix and scratch), takes one step, fits its final state, and
// how the stability probe measures its growth. The scheme is chosen once
// from the options (choose_scheme) and taken by the program, --stability,
// the Python module and the benchmarks; the flows enter through the run's
// problem, as the velocity of the slope.
#pragma once

#include "advection/probed_schemes.h"
#include "advection/run.h"
#include "advection/step_work.h"

namespace adv {

struct TimeScheme {
  const char* name;  // "forward Euler", "RK4", "nodal forward Euler", "nodal RK4"
  // Obtains run.step_matrix and what else the steps need into *work (all
  // null on entry), from the run after collocation_setup.
  void (*prepare)(Run& run, double stept, StepWork* work);
  // Advances the run from t to t + stept.
  void (*step)(Run& run, StepWork& work, double t, double stept);
  // run.coef = the fit of the final state; null when each step keeps it.
  void (*finish)(Run& run, StepWork& work);
  const ProbedScheme* probed;  // the scheme as the stability probe sees it
};

extern const TimeScheme kEulerTimeScheme;
extern const TimeScheme kRk4TimeScheme;
extern const TimeScheme kNodalEulerTimeScheme;
extern const TimeScheme kNodalRk4TimeScheme;

// The local method's rows (--stencil): its steps on the nodal values with
// the sparse operator of run.local (local_run.h).
extern const TimeScheme kLocalEulerTimeScheme;
extern const TimeScheme kLocalRk4TimeScheme;

// The row of --rk4 and --nodal, or with local (--stencil) the local method's.
[[nodiscard]] const TimeScheme& choose_scheme(bool rk4, bool nodal, bool local = false);

// The time stepping of every scheme, after collocation_setup: prepare, then
// steps while t < tmax (step_until: the progress lines and the empty line),
// the final fit, the scratch given back, the final evaluation and the files
// "numericat", "realt" and "realnumericat".
[[nodiscard]] RunResult run_scheme(const TimeScheme& scheme, Run& run, double stept, double tmax);

}  // namespace adv
