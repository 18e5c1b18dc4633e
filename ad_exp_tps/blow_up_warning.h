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

// Inaccurate: the largest error passes this fraction of the height. Measured
// at the progress lines: 30 sound runs (n = 10 … 50, both schemes, every
// kernel, sigma 0.005 … 0.02, tmax 0.4 … 1) stay at or below 0.31 (n = 10,
// where the pulse is barely resolved); the multiquadric with shape 0.2 at
// n = 30, stept 0.005 (a crest of 1.9 at t = 0.4) passes it at t = 0.28 (0.45).
constexpr double kInaccurateFraction = 0.4;

// The start of the inaccuracy warning, exactly; the time and the figures follow.
constexpr const char* kInaccuratePrefix = "ad_exp_tps: warning: inaccurate at t = ";

// The size of a state against the exact pulse at its time.
struct StateSize {
  double largest_error;          // max over the nodes of |exact - value|
  double height;                 // max(1, the largest exact value at the nodes)
  bool values_finite;            // every value is finite
  bool exact_finite;             // every exact value is finite (not so for sigma NaN)
  double blow_up_heights = 1.0;  // the initial data's (InitialData::blow_up_heights)
};

// values (N = mesh.n_total nodal values at time t) against the problem's
// exact solution at the nodes (u_t for the default problem); the height is at
// least the initial data's.
[[nodiscard]] StateSize measure_state(const Mesh& mesh, double t, const double* values,
                                      const Problem& problem = Problem{});

// Blown up: a value is not finite, or the largest error exceeds the height
// (blow_up_heights times it for discontinuous data).
[[nodiscard]] bool blown_up(const StateSize& size);

// Inaccurate: the largest error passes kInaccurateFraction of the height
// (every blown-up state is inaccurate too).
[[nodiscard]] bool inaccurate(const StateSize& size);

// What failed, in the warning's words ("a value is not finite", "the largest
// error ... exceeds the pulse's height ..."), into text (length bytes; 128 hold it).
void describe_blow_up(const StateSize& size, char* text, std::size_t length);

// The inaccuracy warning's words after its time ("the largest error ...
// passes ..."), into text (length bytes; 320 hold them).
void describe_inaccuracy(const StateSize& size, char* text, std::size_t length);

// What the warning needs to know of the run, and whether it was given.
struct BlowUpWatch {
  const Mesh* mesh;  // the run's nodes
  RunArguments args;
  RunOptions options;
  bool warned;
  bool warned_inaccurate = false;
  // The collocation matrix's condition estimate, once factored (null: not
  // known): past kIllConditioned the basis itself may be what grows.
  const double* condition = nullptr;
};

// The observer that checks the rule at every progress line, on the values the
// run holds there (no extra solve), and writes the warning on the standard
// error stream at the first line that fails; before that, at the first line
// whose state is inaccurate but not blown up, the inaccuracy warning, once.
// It never ends the loop. The
// standard output, the files and the exit status are not touched.
[[nodiscard]] ProgressObserver blow_up_observer(BlowUpWatch* watch);

// After the run: the same check on the final state (run.numerical at the
// final time t), warned only if no progress line has warned already.
void check_final_state(const Run& run, double t, BlowUpWatch* watch);

}  // namespace adv
