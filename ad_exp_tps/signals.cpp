#include "ad_exp_tps/signals.h"

#include <signal.h>

#include "ad_exp_tps/progress_bar.h"
#include "varios1/temporary_files.h"

namespace adv {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// SA_RESETHAND has put the default action back, and the signal is blocked
// while the handler runs: raised again, it is delivered when the handler
// returns and ends the process.
void remove_temporary_and_end(int signal_number) {
  remove_temporary_in_writing();
  erase_progress_bar_on_signal();
  raise(signal_number);
}

}  // namespace

void install_signal_handlers() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);

  struct sigaction cleanup {};
  cleanup.sa_handler = &remove_temporary_and_end;
  cleanup.sa_flags = SA_RESETHAND;
  sigemptyset(&cleanup.sa_mask);  // the others wait until the cleanup is done
  for (const int signal_number : kEndingSignals) sigaddset(&cleanup.sa_mask, signal_number);
  for (const int signal_number : kEndingSignals) {
    // One the caller ignores (nohup, a background job's SIGINT) stays ignored.
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &cleanup, nullptr);
  }
}

}  // namespace adv
