// --history: the run's error, extremes and mass at every progress line, in
// a text file with a header naming the columns.
//
// Each line is measured on the values the run holds at the progress line
// (those its last fit interpolated, as the blow-up rule measures them), so
// nothing is solved or evaluated again. The last line is the final state as
// the data files hold it (the expansion at the nodes). The discrete mass is
// the mean of the N nodal values; the exact solution's mean at the same nodes
// stands beside it, so that the drift is the difference of the two.
#pragma once

#include <vector>

#include "advection/problem.h"
#include "advection/run.h"

namespace adv {

constexpr const char* kHistoryFile = "history.txt";

struct HistoryRow {
  double t;
  double e_rms;       // calc_erms of the exact pulse and the values
  double e_inf;       // calc_einf of the same
  double largest;     // maximo of the values
  double smallest;    // minimo of the values
  double mass;        // promedio of the values
  double exact_mass;  // promedio of the exact solution at the nodes
  bool blown_up;      // the blow-up rule (blown_up, measure_state) on these values
  bool inaccurate;    // the inaccuracy rule (inaccurate), also true when blown up
  bool final;         // the final state, not a progress line
};

struct History {
  const Mesh* mesh = nullptr;
  const Problem* problem = nullptr;  // whose exact solution the values are held against
  std::vector<HistoryRow> rows;
};

// The row of the N nodal values `values` at time t on `mesh`, against the
// problem's exact solution.
[[nodiscard]] HistoryRow measure_history_row(const Mesh& mesh, const Problem& problem, double t,
                                             const double* values, bool final);

// "blown-up", "inaccurate" or "ok": the row's state as the file writes it.
[[nodiscard]] const char* history_state(const HistoryRow& row);

// The observer that adds a row at every progress line; it never ends the loop.
[[nodiscard]] ProgressObserver history_observer(History* history);

// Adds the final state's row: run.numerical at the final time t, against run.problem.
void record_final_history(History* history, const Run& run, double t);

// Writes the header and the rows to `name` as a data file is written
// (save_text_file). Numbers in %.17g, so each reads back as the double it was.
void save_history(const char* name, const History& history);

}  // namespace adv
