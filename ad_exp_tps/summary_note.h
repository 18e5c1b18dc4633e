// The closing note of --summary: what ran and its final numbers unrounded.
//
// The final summary on the standard output keeps its fixed header and its
// six-decimal errors (0.000005 for a good run), so a reader of an RK4 or
// multiquadric run learns from this note, next to it, which scheme and basis
// ran and what the errors are to the last digit.
#pragma once

#include "ad_exp_tps/options.h"
#include "ad_exp_tps/run.h"

namespace adv {

// One line on stderr after the summary:
// "ad_exp_tps: summary: <describe_run>; t = T, e_rms = E, e_inf = F" with T,
// E and F as %.17g (each double read back exactly).
void print_summary_note(const RunOptions& options, const RunResult& result);

}  // namespace adv
