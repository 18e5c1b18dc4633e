// The program's signal handling, installed by main only: the library, also
// embedded in other programs, installs no handler of its own.
//   - SIGXFSZ is ignored: a write past the file-size limit then fails with
//     EFBIG and takes the path of a full disk (logged, exit status 2).
//   - SIGTERM, SIGINT and SIGHUP remove the data file's temporary in writing
//     and erase the progress bar from the terminal, and then end the process
//     by the same signal, so the parent sees it
//     (a shell reports 128 + the signal number).
#pragma once

namespace adv {

void install_signal_handlers();

}  // namespace adv
