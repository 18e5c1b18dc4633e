// --snapshots K: the numerical and error fields at K times spread evenly
// over the run, in the data files' format, in a folder named for the run.
//
// A run of S steps has S + 1 states, t_0 = 0 … t_S (the final state). For
// K >= 2 snapshot j (0 … K-1) is the state after round(j·S / (K-1)) steps
// (halves rounded up): the first is t = 0, the last the final state, and
// the steps between them differ by S / (K-1) rounded, so the snapshots lie
// as evenly in time as the steps allow. K = 1 is the final state alone.
// K must be 1 … S + 1, so that no state is taken twice.
//
// Snapshot j is "numerica_jjjj" (numerical) and "realnumerica_jjjj" (exact
// minus numerical) in the folder, with --vtk also "state_jjjj.vtu" (see
// vtk_output.h); "times.txt" lists each snapshot's index, step and time.
// The values of a snapshot before the last are those the run holds at that
// step (what its last fit interpolated); the last is the final state as the
// data files hold it.
#pragma once

#include <string>
#include <vector>

#include "advection/run_arguments.h"
#include "advection/problem.h"
#include "advection/run.h"

namespace adv {

// The steps the time loop takes from t = 0 by repeated addition of stept
// while t < tmax (the loop of step_until).
[[nodiscard]] long long loop_steps(double stept, double tmax);

// The steps after which the K snapshots of a run of S steps are taken, in
// increasing order (K >= 1, K <= S + 1).
[[nodiscard]] std::vector<long long> snapshot_steps(long long K, long long S);

// Whether K snapshots cannot be taken from a run of S steps (K < 1 or
// K > S + 1), with the reason (without "ad_exp_tps: ") in reason.
[[nodiscard]] bool snapshot_count_refused(long long K, long long S, char* reason, int size);

// The folder of a run's snapshots: "<n>_<sigma>_<stept>_<tmax>", each number
// in the fewest digits that read back as the same double (20_0.01_0.001_0.3).
[[nodiscard]] std::string run_folder_name(const RunArguments& args);

// What the snapshots of a run write, and what they have written.
struct SnapshotWriter {
  const Mesh* mesh = nullptr;
  const Problem* problem = nullptr;  // its exact solution gives the error fields
  std::string folder;
  std::vector<long long> steps;  // the planned steps, ascending
  bool data_files = false;       // numerica_jjjj, realnumerica_jjjj
  bool vtk = false;              // state_jjjj.vtu and states.pvd
  bool folder_ready = false;     // the folder could be made
  std::size_t next = 0;          // the next planned snapshot
  std::vector<double> times;     // the time of each snapshot written
};

// Plans the snapshots (K of them; K = 0: the final state only, for --vtk
// alone) of a run of S steps and makes the folder.
void start_snapshots(SnapshotWriter* writer, const Mesh* mesh, const Problem* problem,
                     const std::string& folder, long long K, long long S, bool data_files,
                     bool vtk);

// The observer that writes a planned snapshot before the last when the loop
// reaches its step; it never ends the loop.
[[nodiscard]] ProgressObserver snapshot_observer(SnapshotWriter* writer);

// The last snapshot from the final state (run.numerical at the final time t,
// after `steps` steps), then "times.txt" and, with vtk, "states.pvd".
void finish_snapshots(SnapshotWriter* writer, const Run& run, double t, long long steps);

}  // namespace adv
