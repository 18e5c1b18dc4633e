// The report of the stability probe and the --stability mode that prints it.
#pragma once

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/options.h"
#include "advection/stability.h"

namespace adv {

// The --stability mode: builds the mesh, factors the collocation matrix,
// runs assess_stability and prints the report on the standard output; writes
// no data file. Returns the exit status: 0, or 1 when tmax <= 0 (nothing
// to amplify) or g at stept cannot be measured (the step overflows, or is so
// small that its growth is rounding), with a message on stderr, or the
// collocation matrix is singular. With --rk4 the RK4 step is probed. A g or
// an amplification below 1 is printed only from a probe that converged
// (for RK4 below its step limit, only from an exact one: its slow modes
// crowd at |R| = 1).
[[nodiscard]] int run_stability_probe(const RunArguments& args, const RunOptions& options);

// The --spectrum mode: builds the mesh, factors the collocation matrix, forms
// the semi-discrete operator L and prints one comment line ("# n ... kernel
// ... omega ...") and then "re im" of stept·λ for each eigenvalue λ of L
// (%.17g), on the standard output; writes no data file. Returns 0, or 1 with
// one line on stderr when n exceeds kLargestDenseSide, the collocation
// matrix is singular or LAPACK is missing or fails.
[[nodiscard]] int run_spectrum_listing(const RunArguments& args, const RunOptions& options);

}  // namespace adv
