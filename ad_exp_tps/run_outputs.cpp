/*
 * Connects a run's optional outputs to its time loop. The start call turns the options into flags,
 * chains an observer for each wanted output behind the caller's watch and points run.progress at
 * the outcome; the finish call reads the same flags to write the files. Observers are given
 * addresses inside the RunOutputs, so it has to stay in place, unmoved, until the loop is over.
 */
#include "ad_exp_tps/run_outputs.h"

#include <unistd.h>

#include <cstdio>

#include "ad_exp_tps/local_method.h"
#include "libs/parallel/parallel.h"

namespace adv {

bool run_outputs_refused(const RunArguments& args, const RunOptions& options, char* reason,
                         int size) {
  // With --vtk alone K is 0, so there is no count to hold against the steps.
  if (options.snapshots == 0) return false;
  return snapshot_count_refused(options.snapshots, loop_steps(args.stept, args.tmax), reason, size);
}

void start_run_outputs(RunOutputs* outputs, Run& run, const RunArguments& args,
                       const RunOptions& options, int words, const char* const* argv,
                       ProgressObserver watch) {
  RunOutputs& o = *outputs;
  o.start = std::chrono::steady_clock::now();
  o.keep_history = options.history;
  o.keep_snapshots = options.snapshots > 0 || options.vtk;
  o.keep_record = o.keep_history || o.keep_snapshots || options.record;
  // Counted only when an output uses it; otherwise o.steps keeps its default 0.
  if (o.keep_snapshots || o.keep_record) o.steps = loop_steps(args.stept, args.tmax);
  chain_observer(&o.chain, watch);
  if (o.keep_history) {
    o.history.mesh = &run.mesh;
    o.history.problem = &run.problem;
    chain_observer(&o.chain, history_observer(&o.history));
    o.record.files.emplace_back("history", kHistoryFile);
  }
  if (o.keep_snapshots) {
    const std::string folder = run_folder_name(args);
    start_snapshots(&o.snapshots, &run.mesh, &run.problem, folder, options.snapshots, o.steps,
                    options.snapshots > 0, options.vtk);
    chain_observer(&o.chain, snapshot_observer(&o.snapshots));
    if (options.snapshots > 0) o.record.files.emplace_back("snapshots", folder);
    if (options.vtk) o.record.files.emplace_back("vtk", folder + "/states.pvd");
  }
  if (stderr_is_terminal()) {
    start_progress_bar(&o.bar, args.tmax, STDERR_FILENO);
    chain_observer(&o.chain, progress_bar_observer(&o.bar));
  }
  // One observer needs no chain: the run sees exactly the watch, as before.
  run.progress = o.chain.count == 1 ? watch : chained_observers(&o.chain);
  for (int k = 0; k < words; ++k) o.record.command_line.emplace_back(argv[k]);
  o.record.args = args;
  o.record.options = options;
}

void finish_run_outputs(RunOutputs* outputs, const Run& run, const RunResult& result,
                        const BlowUpWatch& watch) {
  RunOutputs& o = *outputs;
  if (o.keep_history) {
    record_final_history(&o.history, run, result.t);
    save_history(kHistoryFile, o.history);
  }
  // The closing state goes in before save_history, or the file would lack it.
  if (o.keep_snapshots) finish_snapshots(&o.snapshots, run, result.t, o.steps);
  if (!o.keep_record) return;
  RunRecord& r = o.record;
  r.threads = thread_count();
  // The local method's: the largest of its systems' estimates.
  r.condition = run.local != nullptr ? run.local->weights.largest_condition : run.factors.condition;
  r.result = result;
  r.steps = o.steps;
  r.blown_up = watch.warned;
  // A blow-up counts as inaccurate too, so blown_up never stands without inaccurate.
  r.inaccurate = watch.warned || watch.warned_inaccurate;
  // Runs from start_run_outputs, so it takes in the setup and the history and snapshot writing
  // above, but not the writing of run.json itself.
  r.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - o.start).count();
  save_run_record(kRunRecordFile, run_record_json(r));
}

}  // namespace adv
