// The recommended step, measured by running the scheme itself on the actual
// initial and boundary data: the growing modes' share in that data and the
// forcing of every step are whatever they are, and the largest step whose
// run stays accurate is found by trial, not assumed from an amplification.
#pragma once

#include "ad_exp_tps/basis.h"
#include "ad_exp_tps/node_choice.h"
#include "ad_exp_tps/local_options.h"
#include "ad_exp_tps/problem.h"

namespace adv {
struct TimeScheme;
}

namespace adv {

// One trial run to tmax at stept, quiet (no transcript, no files).
struct TrialRun {
  double stept;
  bool sound;          // no progress line and not the final state inaccurate
  double worst_ratio;  // the largest error over the height, the worst state seen
  double failed_at;    // the time of the first inaccurate state (NaN if sound)
};

// What a run is built from.
struct TrialSetup {
  int n;
  Basis basis;
  Problem problem;
  bool fast;  // --fast
  const TimeScheme* scheme;
  NodeChoice nodes;  // the node set and domain (--nodes, --domain, …)
  // --stencil: the local method's runs (scheme one of its rows) instead of
  // the global method's.
  LocalSettings local{};
};

// Runs the scheme as the program runs it, with the inaccuracy rule
// (blow_up_warning.h) at every progress line; stops at the first inaccurate
// line. A singular collocation matrix is never sound.
[[nodiscard]] TrialRun trial_run(const TrialSetup& setup, double stept, double tmax);

// The outcome of the search.
struct MeasuredStep {
  bool found;          // a sound step was found; recommended is it
  double recommended;  // the largest sound step tried, two digits, rounded down; NaN if none
  TrialRun sound;      // the run at the recommended step
  TrialRun unsound;    // the smallest unsound step tried (stept NaN if none)
  int runs;            // trial runs made
};

// At most this many trial runs.
constexpr int kMaxTrialRuns = 10;

// From guess (the amplification rule's step, or RK4's limit), halves until a
// run is sound or doubles until one is not (not beyond tmax), then narrows
// the bracket geometrically until the unsound step is at most 1.25 times the
// sound one; every step tried is rounded down to two digits first, so the
// recommendation is a step that was run. Holds when soundness falls with the
// step, as growth and error in time do.
[[nodiscard]] MeasuredStep measure_recommended_step(const TrialSetup& setup, double guess,
                                                    double tmax);

// Rounded toward zero to two significant digits.
[[nodiscard]] double round_down_to_two_digits(double h);

}  // namespace adv
