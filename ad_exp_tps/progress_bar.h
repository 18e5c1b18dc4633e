// A one-line progress indicator on the standard error stream while the time
// loop runs, for a run whose standard error is a terminal: the share of
// tmax reached, the elapsed time and an estimate of the time left (the
// elapsed time scaled by the share still to go). Redrawn at most every
// kBarInterval seconds, first after that long (a short run shows none),
// erased before each progress line (and drawn again right after it) and at
// the end, so the transcript on the terminal reads as without it. Only the standard error stream is
// touched.
#pragma once

#include <chrono>

#include "ad_exp_tps/run.h"

namespace adv {

constexpr double kBarInterval = 0.25;  // seconds

struct ProgressBar {
  double tmax = 0.0;
  int fd = 2;  // where the bar is drawn
  std::chrono::steady_clock::time_point start{};
  std::chrono::steady_clock::time_point drawn_at{};
  int columns = 0;      // the terminal's width when the bar started (0: unknown)
  int width = 0;        // characters of the bar on the line now (0: none)
  bool redraw = false;  // erased for a progress line: drawn again at the next state
};

// Whether stderr is a terminal, so that a bar belongs there.
[[nodiscard]] bool stderr_is_terminal();

// The bar of a run to tmax, its clock started now, drawn on descriptor fd.
void start_progress_bar(ProgressBar* bar, double tmax, int fd);

// Erases a bar that is on the terminal, from a handler of a signal that
// ends the run. Async-signal-safe.
void erase_progress_bar_on_signal();

// The observer that draws and erases the bar; it never ends the loop.
[[nodiscard]] ProgressObserver progress_bar_observer(ProgressBar* bar);

}  // namespace adv
