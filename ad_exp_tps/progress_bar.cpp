#include "ad_exp_tps/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace adv {

namespace {

int format_progress_bar(double done, double t, double elapsed, char* text, int size);  // defined below

constexpr int kBarCells = 24;

// The bar on the terminal now, for a signal handler: its width (0: none)
// and descriptor, and blanks to cover it with (filled before the first draw).
volatile std::sig_atomic_t drawn_width = 0;
volatile std::sig_atomic_t drawn_fd = 2;
char blanks[256];

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Writes all of text; a terminal that fails is left alone.
void put(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = write(fd, text, length);
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Blanks over `width` characters of descriptor fd's line, the cursor back
// at its start. Async-signal-safe.
void blank_out(int fd, int width) {
  const int n = width < static_cast<int>(sizeof blanks) - 1 ? width : sizeof blanks - 1;
  put(fd, blanks, static_cast<std::size_t>(n) + 1);
  put(fd, "\r", 1);
}

void erase(ProgressBar& bar) {
  if (bar.width == 0) return;
  blank_out(bar.fd, bar.width);
  drawn_width = 0;
  bar.width = 0;
}

void draw_or_erase(void* context, const LoopState& state) {
  ProgressBar& bar = *static_cast<ProgressBar*>(context);
  if (state.last || state.line_follows) {
    // A bar taken away for a progress line comes back at the next state.
    bar.redraw = bar.width > 0 && !state.last;
    erase(bar);
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!bar.redraw &&
      (seconds(now - bar.start) < kBarInterval || seconds(now - bar.drawn_at) < kBarInterval))
    return;
  bar.redraw = false;
  double done = bar.tmax > 0.0 ? state.t / bar.tmax : 1.0;
  if (!(done >= 0.0)) done = 0.0;
  if (done > 1.0) done = 1.0;
  char text[240];
  // One character short of the terminal's width, so the line never wraps.
  const int room = bar.columns > 1 && bar.columns - 1 < static_cast<int>(sizeof text) - 2
                       ? bar.columns - 1
                       : static_cast<int>(sizeof text) - 2;
  const int length =
      format_progress_bar(done, state.t, seconds(now - bar.start), text + 1, room + 1);
  text[0] = '\r';
  // Blanks after a shorter text cover what the last one left.
  int total = length;
  while (total < bar.width && total < room) text[1 + total++] = ' ';
  // Known to a handler before it is written: a signal during the write
  // blanks it too.
  drawn_fd = bar.fd;
  drawn_width = total;
  put(bar.fd, text, static_cast<std::size_t>(total) + 1);
  bar.width = total;
  bar.drawn_at = now;
}

}  // namespace

void erase_progress_bar_on_signal() {
  if (drawn_width > 0) blank_out(drawn_fd, drawn_width);
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void start_progress_bar(ProgressBar* bar, double tmax, int fd) {
  bar->tmax = tmax;
  bar->fd = fd;
  bar->start = std::chrono::steady_clock::now();
  bar->drawn_at = bar->start;
  bar->width = 0;
  winsize size{};
  bar->columns = ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  std::memset(blanks, ' ', sizeof blanks);
  blanks[0] = '\r';
}

namespace {

// The bar's text for the share `done` (0 … 1) at time t after `elapsed`
// seconds: "[####......]  42%  t = 0.126  elapsed 3.2 s  left 4.4 s".
int format_progress_bar(double done, double t, double elapsed, char* text, int size) {
  char cells[kBarCells + 1];
  const int full = static_cast<int>(done * kBarCells);
  for (int k = 0; k < kBarCells; ++k) cells[k] = k < full ? '#' : '.';
  cells[kBarCells] = '\0';
  char left[48] = "left ?";
  if (done > 0.0) std::snprintf(left, sizeof left, "left %.1f s", elapsed * (1.0 - done) / done);
  const int length = std::snprintf(text, size, "[%s] %3d%%  t = %f  elapsed %.1f s  %s", cells,
                                   static_cast<int>(done * 100.0), t, elapsed, left);
  return length < size ? length : size - 1;
}

}  // namespace

ProgressObserver progress_bar_observer(ProgressBar* bar) {
  return ProgressObserver{nullptr, bar, draw_or_erase};
}

}  // namespace adv
