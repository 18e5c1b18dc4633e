// When a run has blown up, and the one warning that says so while it runs.
//
// Advection carries the pulse without changing its size, so an error larger
// than the pulse's height is no longer an error of the scheme's accuracy but
// growth that the time steps amplified. The same rule marks a run blown up in
// the program's warning, in the pictures and in every sweep: the scripts look
// for the warning's prefix in the run's standard error stream.
#pragma once

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/run.h"

namespace adv {

// The start of the warning, exactly; the time and the advice follow.
constexpr const char* kBlownUpPrefix = "ad_exp_tps: warning: blown up at t = ";

// The size of a state against the exact pulse at its time.
struct StateSize {
  double largest_error;  // max over the nodes of |exact - value|
  double height;         // max(1, the largest exact value at the nodes)
  bool values_finite;    // every value is finite
  bool exact_finite;     // every exact value is finite (not so for sigma NaN)
};

// values (N = mesh.n_total nodal values at time t) against u_t at the nodes.
[[nodiscard]] StateSize measure_state(const Mesh& mesh, double t, const double* values);

// Blown up: a value is not finite, or the largest error exceeds the height.
[[nodiscard]] bool blown_up(const StateSize& size);

// What failed, in the warning's words ("a value is not finite", "the largest
// error ... exceeds the pulse's height ..."), into text (length bytes; 96 hold it).
void describe_blow_up(const StateSize& size, char* text, std::size_t length);

// What the warning needs to know of the run, and whether it was given.
struct BlowUpWatch {
  const Mesh* mesh;  // the run's nodes
  RunArguments args;
  RunOptions options;
  bool warned;
};

// The observer that checks the rule at every progress line, on the values the
// run holds there (no extra solve), and writes the warning on the standard
// error stream at the first line that fails; it never ends the loop. The
// standard output, the files and the exit status are not touched.
[[nodiscard]] ProgressObserver blow_up_observer(BlowUpWatch* watch);

// After the run: the same check on the final state (run.numerical at the
// final time t), warned only if no progress line has warned already.
void check_final_state(const Run& run, double t, BlowUpWatch* watch);

}  // namespace adv
