#include "ad_exp_tps/history.h"

#include <cstdio>

#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/pulse.h"
#include "varios1/allocation.h"
#include "varios1/varios1.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

constexpr const char* kHeader =
    "# ad_exp_tps history: one line per progress line, then the final state\n"
    "# the values at a progress line are those the run holds there (what its last fit\n"
    "# interpolated); the final line is the expansion at the nodes, as in the data files\n"
    "# mass: the mean of the nodal values; exact_mass: the mean of the exact pulse at the nodes\n"
    "# state: ok or blown-up (an error beyond the pulse's height, or a value not finite)\n"
    "# t e_rms e_inf largest smallest mass exact_mass state line\n";

bool add_progress_row(void* context, double t, const double* values, int /*n_nodes*/) {
  History& history = *static_cast<History*>(context);
  history.rows.push_back(measure_history_row(*history.mesh, t, values, false));
  return true;
}

bool write_rows(std::FILE* file, const void* context) {
  const History& history = *static_cast<const History*>(context);
  bool written = std::fputs(kHeader, file) >= 0;
  for (const HistoryRow& r : history.rows) {
    if (!written) break;
    written = std::fprintf(file, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %s %s\n", r.t,
                           r.e_rms, r.e_inf, r.largest, r.smallest, r.mass, r.exact_mass,
                           r.blown_up ? "blown-up" : "ok", r.final ? "final" : "progress") >= 0;
  }
  return written;
}

}  // namespace

HistoryRow measure_history_row(const Mesh& mesh, double t, const double* values, bool final) {
  const int N = mesh.n_total;
  double* exact = make_dvector_lf(N, ALLOC_HERE);
  for (int k = 0; k < N; ++k) exact[k] = u_t(mesh.x[k], mesh.y[k], t);
  HistoryRow row{t,
                 calc_erms(exact, values, N),
                 calc_einf(exact, values, N),
                 maximo(values, N),
                 minimo(values, N),
                 promedio(values, N),
                 promedio(exact, N),
                 blown_up(measure_state(mesh, t, values)),
                 final};
  free_dvector_lf(exact);
  return row;
}

ProgressObserver history_observer(History* history) {
  return ProgressObserver{add_progress_row, history};
}

void record_final_history(History* history, const Run& run, double t) {
  history->rows.push_back(measure_history_row(run.mesh, t, run.numerical, true));
}

void save_history(const char* name, const History& history) {
  save_text_file(name, write_rows, &history);
}

}  // namespace adv
