// Options that come before the four run numbers: ad_exp_tps [options] n sigma stept tmax.
//
// A word is an option when it starts with '-' followed by a letter, or with
// "--" followed by a letter; anything else ends the options, so "-5" or
// "-.5" in the first place is still the number n, read as the plain
// four-argument form reads it. A word "--" ends the options and is skipped,
// so "-- -5 ..." reads -5 as n. That form behaves exactly as without options.
#pragma once

#include <cstddef>
#include <cstdint>

#include "advection/run_options.h"

namespace adv {

// What main does after reading the options.
enum class OptionsOutcome {
  kRun,      // go on with the run numbers from argv[*first] on
  kExitOk,   // --help or --version has been printed: exit 0
  kRefused,  // an unknown option: the message is on stderr, exit 1
};

// Reads the options of argv[1 …], sets *options and *first (the index of the
// first word that is not an option), and prints the usage text or the version
// when asked for. An option with a value takes it as the next word or after
// '=' (--kernel mq, --kernel=mq). Refused: an unknown option or kernel, a
// missing value, a shape that is not a positive number whose square is a
// positive finite double, mq without --shape and --shape with another kernel.
[[nodiscard]] OptionsOutcome parse_options(int argc, const char* const* argv, RunOptions* options,
                                           int* first);

// The run note on the standard error stream, one line before the run:
// "ad_exp_tps: scheme <forward Euler|RK4>, solve <exact|fast>, kernel <name>"
// with ", shape <c as %g>" for mq, then the problem where it is not the
// default (format_problem). main writes it when any option is given.
void print_run_note(const RunOptions& options);

}  // namespace adv
