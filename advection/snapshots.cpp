/*
 * Plans which steps of a run to keep, writes the fields when the loop reaches them, and ends with
 * lists of what was taken. start_snapshots fills the plan, the observer compares the loop's step
 * count with the entry at next, and finish_snapshots adds the final state. write_snapshot advances
 * next and times together, so entry j of times, entry j of steps and the files numbered j belong
 * to one state. The observer holds a plain pointer to the writer, which must outlive it.
 */
#include "advection/snapshots.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "advection/vtk_output.h"
#include "varios1/allocation.h"
#include "varios1/varios1.h"

namespace adv {

namespace {

// The shortest of %.15g, %.16g and %.17g that reads back as x.
std::string shortest_text(double x) {
  char text[32];
  // 17 digits identify a double, so the last try succeeds for finite values. 0.1 stops at 15
  // digits as "0.1"; the sum 0.1 + 0.2 needs all 17, 0.30000000000000004.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, x);
    if (std::strtod(text, nullptr) == x) break;
  }
  return text;
}

std::string in_folder(const SnapshotWriter& writer, const char* stem, std::size_t index,
                      const char* suffix) {
  char name[64];
  std::snprintf(name, sizeof name, "%s_%04zu%s", stem, index, suffix);
  return writer.folder + "/" + name;
}

// Snapshot `next` of the N values at t: the data files and the .vtu.
void write_snapshot(SnapshotWriter& writer, double t, const double* values) {
  const Mesh& mesh = *writer.mesh;
  const int N = mesh.n_total;
  // The index and the time advance before the folder check, so the plan keeps pace with the loop
  // even when nothing can be written.
  const std::size_t index = writer.next++;
  writer.times.push_back(t);
  if (!writer.folder_ready) return;
  double* exact = make_dvector_lf(N, ALLOC_HERE);
  double* error = make_dvector_lf(N, ALLOC_HERE);
  exact_values(*writer.problem, mesh.x, mesh.y, 0, N, t, exact);
  for (int k = 0; k < N; ++k) error[k] = exact[k] - values[k];
  if (writer.data_files) {
    save_gnu_solucion(in_folder(writer, "numerica", index, "").c_str(), mesh.x, mesh.y, values, N);
    save_gnu_solucion(in_folder(writer, "realnumerica", index, "").c_str(), mesh.x, mesh.y, error,
                      N);
  }
  if (writer.vtk)
    save_vtu(in_folder(writer, "state", index, ".vtu").c_str(), mesh, values, exact, error);
  free_dvector_lf(exact);
  free_dvector_lf(error);
}

void take_planned_snapshot(void* context, const LoopState& state) {
  SnapshotWriter& writer = *static_cast<SnapshotWriter*>(context);
  // The last planned snapshot is the final state, written by finish_snapshots.
  if (state.last || writer.next + 1 >= writer.steps.size()) return;
  // The planned steps are strictly increasing, so at most one snapshot is due at a state.
  if (state.steps == writer.steps[writer.next]) write_snapshot(writer, state.t, state.values);
}

bool write_times(std::FILE* file, const void* context) {
  const SnapshotWriter& w = *static_cast<const SnapshotWriter*>(context);
  bool written = std::fputs("# index step t\n", file) >= 0;
  for (std::size_t j = 0; j < w.times.size() && written; ++j)
    written = std::fprintf(file, "%zu %lld %.17g\n", j, w.steps[j], w.times[j]) >= 0;
  return written;
}

}  // namespace

long long loop_steps(double stept, double tmax) {
  long long steps = 0;
  for (double t = 0.0; t < tmax; t = t + stept) ++steps;
  return steps;
}

std::vector<long long> snapshot_steps(long long K, long long S) {
  assert(K >= 1 && K <= S + 1);
  // K = 1 is answered first because the formula below divides by K - 1. With K = 4 and S = 10 it
  // gives 0, 3, 7, 10; with K = 3 and S = 5 the middle 2.5 becomes 3.
  if (K == 1) return {S};
  std::vector<long long> steps(static_cast<std::size_t>(K));
  // round(j·S / (K-1)) in integers; 2·j·S stays below 2^63 since S <= 2e9.
  for (long long j = 0; j < K; ++j) steps[j] = (2 * j * S + (K - 1)) / (2 * (K - 1));
  return steps;
}

bool snapshot_count_refused(long long K, long long S, char* reason, int size) {
  if (K >= 1 && K <= S + 1) return false;
  std::snprintf(reason, size,
                "--snapshots %lld: this run has %lld states (t = 0 and %lld steps); K must be "
                "1 ... %lld",
                K, S + 1, S, S + 1);
  return true;
}

std::string run_folder_name(const RunArguments& args) {
  return std::to_string(args.n) + "_" + shortest_text(args.sigma) + "_" +
         shortest_text(args.stept) + "_" + shortest_text(args.tmax);
}

void start_snapshots(SnapshotWriter* writer, const Mesh* mesh, const Problem* problem,
                     const std::string& folder, long long K, long long S, bool data_files,
                     bool vtk) {
  writer->mesh = mesh;
  writer->problem = problem;
  writer->folder = folder;
  // snapshot_steps merely asserts its range, so K has to pass snapshot_count_refused beforehand.
  writer->steps = snapshot_steps(K == 0 ? 1 : K, S);
  writer->data_files = data_files;
  writer->vtk = vtk;
  writer->folder_ready = make_data_directory(folder.c_str());
}

ProgressObserver snapshot_observer(SnapshotWriter* writer) {
  return ProgressObserver{nullptr, writer, take_planned_snapshot};
}

void finish_snapshots(SnapshotWriter* writer, const Run& run, double t, long long steps) {
  // The final state is added only if the run reached the last planned step with every earlier
  // snapshot taken. A run that ended sooner keeps what it has, and the lists cover just those.
  if (writer->next + 1 == writer->steps.size() && writer->steps.back() == steps)
    write_snapshot(*writer, t, run.numerical);
  if (!writer->folder_ready) return;
  save_text_file((writer->folder + "/times.txt").c_str(), write_times, writer);
  if (!writer->vtk) return;
  std::vector<VtkState> states;
  for (std::size_t j = 0; j < writer->times.size(); ++j) {
    char file[32];
    // A bare name, as the collection lies in the same folder; it must match the name in_folder
    // gives the state file.
    std::snprintf(file, sizeof file, "state_%04zu.vtu", j);
    states.push_back(VtkState{writer->times[j], file});
  }
  save_pvd((writer->folder + "/states.pvd").c_str(), states);
}

}  // namespace adv
