// Whether a run's output arrived: the standard output and the data files.
#pragma once

namespace adv {

// Exit status of a run that got to its end: 0 when the standard output and
// every data file were written completely; otherwise 2, after one line on the
// standard error stream naming the data files and/or the standard output
// that were not.
[[nodiscard]] int output_status();

// Exit status of a run refused or stopped with a message on the standard output: 1,
// after a line on the standard error stream when that message could not be
// written.
[[nodiscard]] int refusal_status();

}  // namespace adv
