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

#include "ad_exp_tps/basis.h"
#include "ad_exp_tps/node_choice.h"
#include "ad_exp_tps/local_options.h"
#include "ad_exp_tps/problem_choice.h"

namespace adv {

// The version that --version prints after the program's name.
inline constexpr char kVersionNumber[] = "1.1";

// The options a run was given; all false, and the basis tps4, by default.
struct RunOptions {
  bool help;       // -h, --help: print the usage text
  bool version;    // --version: print the version
  bool rk4;        // --rk4: fourth-order Runge-Kutta steps instead of forward Euler
  bool stability;  // --stability: measure the step's growth instead of running
  bool spectrum;   // --spectrum: print stept times the operator's eigenvalues instead
  bool probe_only;  // --probe-only: --stability without eigenvalues and trial runs
  bool fast;       // --fast: the fits' solves in a faster, non-exact order
  bool nodal;      // --nodal: each step one product with an operator formed once
  bool summary;    // --summary: a closing note with what ran and the errors unrounded
  // --kernel NAME, with --shape C for mq; shape_given once --shape is read.
  Basis basis = kTps4Basis;
  bool shape_given;
  // --nodes NAME, --domain NAME, --jitter F, --seed S; random_given once
  // --jitter or --seed is read.
  NodeChoice nodes;
  bool random_given;
  // --diagonal M: the final field at M points along x = y into two more
  // files (diagonal_cut.h); 0 without it.
  int diagonal_points;
  // --stencil K and what shapes it: the local method (local_options.h).
  LocalSettings local;
  // What a run leaves beside the data files (run_outputs.h).
  bool history;         // --history: history.txt
  long long snapshots;  // --snapshots K: K snapshots (0: none)
  bool vtk;             // --vtk: the snapshots (or the final state) as .vtu, and a .pvd
  bool record;          // --record: run.json (also written with any of the three above)
  // --flow, --velocity, --initial, --center, --radius, --period, --boundary
  // as given, and the problem they choose (choose_problem, after the options).
  ProblemChoice problem_choice;
  Problem problem;
};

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

// The checks of --kernel and --shape on their values, for parse_options and
// for a caller that has the values themselves. Each returns false when it
// refuses, with the reason (without the "ad_exp_tps: " of the message) in
// reason; kReasonSize holds any of them with a value text of 900 characters.
constexpr int kReasonSize = 1024;
// A kernel of that name (find_basis), into *basis.
[[nodiscard]] bool kernel_known(const char* name, const Basis** basis, char* reason, int size);
// c positive and finite, with c·c neither 0 nor infinite (the
// multiquadric's derivatives at the centre divide by sqrt(c·c)); text is c
// as the user wrote it.
[[nodiscard]] bool shape_in_range(double c, const char* text, char* reason, int size);
// mq needs its shape; the other kernels do not read one.
[[nodiscard]] bool kernel_and_shape_agree(const Basis& basis, bool shape_given, char* reason,
                                          int size);

// The checks of --nodes and --domain on their names, into *set and
// *domain, and that --jitter and --seed (random_given) go with a random set.
[[nodiscard]] bool node_set_known(const char* name, const NodeSet** set, char* reason, int size);
[[nodiscard]] bool domain_known(const char* name, const Domain** domain, char* reason, int size);
[[nodiscard]] bool node_set_reads_random(const NodeSet& set, bool random_given, char* reason,
                                         int size);

// The checks of --jitter and --seed on their texts, into *fraction and
// *seed: a fraction in [0, ½), a seed that is a whole number 0 … 2^64 - 1
// in decimal digits alone. False (the reason in `reason`) when refused.
[[nodiscard]] bool jitter_in_range(const char* text, double* fraction, char* reason, int size);
[[nodiscard]] bool seed_readable(const char* text, std::uint64_t* seed, char* reason, int size);

// The check of --diagonal on its text: M in decimal digits alone, 2 …
// kMostDiagonalPoints, into *points.
[[nodiscard]] bool diagonal_points_readable(const char* text, int* points, char* reason,
                                            int size);

// The run note on the standard error stream, one line before the run:
// "ad_exp_tps: scheme <forward Euler|RK4>, solve <exact|fast>, kernel <name>"
// with ", shape <c as %g>" for mq, then the problem where it is not the
// default (format_problem). main writes it when any option is given.
void print_run_note(const RunOptions& options);

// The note's words after "ad_exp_tps: " ("scheme RK4, solve exact, kernel
// tps4", and the problem's choices), into text (size bytes; 512 hold them).
void describe_run(const RunOptions& options, char* text, std::size_t size);

// The options a suggested command repeats: the problem's
// (format_problem_options), then the node set's ("--nodes halton --domain
// disc ", with --jitter and --seed for a random set) when a node option was
// given; each followed by a blank, "" for the defaults.
void format_repeated_options(const RunOptions& options, char* text, int size);

// "ad_exp_tps 1.1", as --version prints it.
[[nodiscard]] const char* program_version();

}  // namespace adv
