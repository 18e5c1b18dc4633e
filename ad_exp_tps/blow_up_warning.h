// The warning after a run whose final values have outgrown the data.
#pragma once

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/run.h"

// Advection carries the data without changing its size, so a final value
// beyond this factor times the data's largest value is an error larger than
// the solution itself: growth that the time steps amplified.
constexpr double kBlowUpFactor = 2.0;

// True when a final numerical value (run.numerical) is not finite or exceeds
// kBlowUpFactor times the largest |value| of the data: the pulse's crest, the
// pulse at the nodes at t = 0 and the exact values at the final time
// (run.exact). Data that is not finite itself (sigma = 0) is no sign of
// growth: false.
[[nodiscard]] bool run_blew_up(const Run& run);

// After the time steps: when run_blew_up, one line on the standard error
// stream, starting "ad_exp_tps: warning:", that suggests --stability (with
// --rk4 when the run took RK4 steps) and a smaller step. The standard output
// and the data files are not touched.
void warn_if_blown_up(const Run& run, const RunArguments& args, const RunOptions& options);
