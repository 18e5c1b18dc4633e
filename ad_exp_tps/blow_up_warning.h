// The one warning, while a run goes on, that it has blown up or become
// inaccurate by the rule of blow_up_rule.h.
#pragma once

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/blow_up_rule.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/run.h"

namespace adv {

// The start of the warning, exactly; the time and the advice follow.
constexpr const char* kBlownUpPrefix = "ad_exp_tps: warning: blown up at t = ";

// The start of the inaccuracy warning, exactly; the time and the figures follow.
constexpr const char* kInaccuratePrefix = "ad_exp_tps: warning: inaccurate at t = ";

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
