// What a run leaves besides the transcript and the six data files, all
// watching the time loop through its progress observer (chained after the
// blow-up watch), so that nothing is solved again:
//   --history      history.txt (history.h)
//   --snapshots K  K snapshots in the folder named for the run (snapshots.h)
//   --vtk          the snapshots, or the final state, as .vtu and a .pvd (vtk_output.h)
//   run.json       with any of these or --record (run_record.h)
// and, whenever the standard error stream is a terminal, the progress bar
// (progress_bar.h). Without these options and off a terminal the run's
// observer is the blow-up watch alone, as before.
#pragma once

#include <chrono>

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/blow_up_warning.h"
#include "advection/history.h"
#include "advection/observer_chain.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/progress_bar.h"
#include "advection/run_record.h"
#include "advection/snapshots.h"

namespace adv {

struct RunOutputs {
  ObserverChain chain;
  History history;
  SnapshotWriter snapshots;
  ProgressBar bar;
  RunRecord record;
  long long steps = 0;  // the steps the time loop will take
  bool keep_history = false;
  bool keep_snapshots = false;  // --snapshots or --vtk
  bool keep_record = false;
  std::chrono::steady_clock::time_point start{};
};

// The reason (without "ad_exp_tps: ") the options cannot be kept for these
// arguments, in reason; false when they can. Today: a K beyond the run's states.
[[nodiscard]] bool run_outputs_refused(const RunArguments& args, const RunOptions& options,
                                       char* reason, int size);

// Before the collocation setup: starts the clock and the outputs the options
// ask for (making the snapshots' folder) and sets run.progress to `watch`
// followed by them. words are the command line after the program's name.
void start_run_outputs(RunOutputs* outputs, Run& run, const RunArguments& args,
                       const RunOptions& options, int words, const char* const* argv,
                       ProgressObserver watch);

// After the time loop: the final history line and snapshot, then
// history.txt, the folder's index files and run.json, with the blow-up
// watch's verdicts.
void finish_run_outputs(RunOutputs* outputs, const Run& run, const RunResult& result,
                        const BlowUpWatch& watch);

}  // namespace adv
