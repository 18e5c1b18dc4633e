// Options that come before the four run numbers: ad_exp_tps [options] n sigma stept tmax.
//
// A word is an option when it starts with '-' followed by a letter, or with
// "--" followed by a letter; anything else ends the options, so "-5" or
// "-.5" in the first place is still the number n, read as the plain
// four-argument form reads it. That form behaves exactly as without options.
#pragma once

// The options a run was given; all false by default.
struct RunOptions {
  bool help;       // -h, --help: print the usage text
  bool version;    // --version: print the version
  bool rk4;        // --rk4: fourth-order Runge-Kutta steps instead of forward Euler
  bool stability;  // --stability: measure the step's growth instead of running
  bool fast;       // --fast: the fits' solves in a faster, non-exact order
  bool nodal;      // --nodal: each step one product with an operator formed once
};

// What main does after reading the options.
enum class OptionsOutcome {
  kRun,      // go on with the run numbers from argv[*first] on
  kExitOk,   // --help or --version has been printed: exit 0
  kRefused,  // an unknown option: the message is on stderr, exit 1
};

// Reads the options of argv[1 …], sets *options and *first (the index of the
// first word that is not an option), and prints the usage text or the version
// when asked for.
[[nodiscard]] OptionsOutcome parse_options(int argc, const char* const* argv, RunOptions* options,
                                           int* first);

// The usage text: arguments, options, files and exit codes.
void print_usage();
