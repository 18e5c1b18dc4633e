/*
 * Collects error and size figures of a run, a row per progress line and one for the final state,
 * and writes them as a commented text table. The observer appends rows while the run goes on, and
 * the final row is added from run.numerical afterwards. Both go through the same measurement, so
 * their figures are comparable; saving only formats what was gathered.
 */
#include "ad_exp_tps/history.h"

#include <cstdio>

#include "ad_exp_tps/blow_up_rule.h"
#include "varios1/allocation.h"
#include "varios1/varios1.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// This is a printf format: its single %g takes kInaccurateFraction, so any other percent sign
// added here must be doubled.
constexpr const char* kHeader =
    "# ad_exp_tps history: one line per progress line, then the final state\n"
    "# the values at a progress line are those the run holds there (what its last fit\n"
    "# interpolated); the final line is the expansion at the nodes, as in the data files\n"
    "# mass: the mean of the nodal values; exact_mass: the mean of the exact solution there\n"
    "# state: ok, inaccurate (an error beyond %g of the data's height) or blown-up (beyond\n"
    "# the height, or a value not finite), the rules of the program's warnings\n"
    "# t e_rms e_inf largest smallest mass exact_mass state line\n";

bool add_progress_row(void* context, double t, const double* values) {
  History& history = *static_cast<History*>(context);
  history.rows.push_back(measure_history_row(*history.mesh, *history.problem, t, values, false));
  return true;
}

bool write_rows(std::FILE* file, const void* context) {
  const History& history = *static_cast<const History*>(context);
  bool written = std::fprintf(file, kHeader, kInaccurateFraction) >= 0;
  for (const HistoryRow& r : history.rows) {
    // A failed write ends the loop, and the false result is passed back to save_text_file.
    if (!written) break;
    // 17 significant digits are enough to read every finite double back unchanged.
    written = std::fprintf(file, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %s %s\n", r.t, r.e_rms,
                           r.e_inf, r.largest, r.smallest, r.mass, r.exact_mass, history_state(r),
                           r.final ? "final" : "progress") >= 0;
  }
  return written;
}

}  // namespace

const char* history_state(const HistoryRow& row) {
  // Blow-up is tested first, so a row with both flags set reads blown-up.
  return row.blown_up ? "blown-up" : row.inaccurate ? "inaccurate" : "ok";
}

HistoryRow measure_history_row(const Mesh& mesh, const Problem& problem, double t,
                               const double* values, bool final) {
  const int N = mesh.n_total;
  double* exact = make_dvector_lf(N, ALLOC_HERE);
  exact_values(problem, mesh.x, mesh.y, 0, N, t, exact);
  HistoryRow row{t,
                 calc_erms(exact, values, N),
                 calc_einf(exact, values, N),
                 maximo(values, N),
                 minimo(values, N),
                 promedio(values, N),
                 promedio(exact, N),
                 false,
                 false,
                 final};
  // The two flags start false in the row and are set here by the same rules as the warnings.
  const StateSize size = measure_state(mesh, t, values, problem);
  row.blown_up = blown_up(size);
  row.inaccurate = inaccurate(size);
  free_dvector_lf(exact);
  return row;
}

ProgressObserver history_observer(History* history) {
  // The observer keeps the bare pointer, so the history must outlive the run that reports to it.
  return ProgressObserver{add_progress_row, history};
}

void record_final_history(History* history, const Run& run, double t) {
  history->rows.push_back(measure_history_row(run.mesh, run.problem, t, run.numerical, true));
}

void save_history(const char* name, const History& history) {
  save_text_file(name, write_rows, &history);
}

}  // namespace adv
