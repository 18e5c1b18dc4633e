// The console report around a run: the header before anything is built and
// the summary after the last step, on the standard output. n, sigma (SIGMA),
// stept and tmax as the run was given them; nodes is n·n on the square grid,
// the set's N otherwise.
#pragma once

#include "advection/run.h"

namespace adv {

// The five header lines: dashes, n and the node count, sigma, stept, tmax.
void print_run_header(int n, int nodes, double stept, double tmax);

// The nine summary lines: dashes, "Advection - Explicit - TPS", the four
// parameter lines, the final e_rms and e_inf, dashes.
void print_final_summary(int n, int nodes, double stept, double tmax, const RunResult& result);

}  // namespace adv
