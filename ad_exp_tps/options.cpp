/*
 * Turns the words before the run numbers into a RunOptions and decides whether the program runs,
 * exits or refuses. parse_options walks argv and looks a word up first among the options with a
 * value, whose setters check and store it at once, then among the flags. Combinations are tested
 * after the walk, when the order of the words no longer matters. The exported checks write their
 * reason into the caller's buffer and print nothing; the setters and parse_options print it
 * through refuse_option. The remaining functions turn finished options back into text for notes,
 * suggested commands and the usage.
 */
#include "ad_exp_tps/options.h"

#include "ad_exp_tps/diagonal_cut.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace adv {

namespace {

void print_usage();  // defined below

// One row per option; a later option is one more row and one more field.
struct OptionRow {
  const char* short_name;  // nullptr when there is none
  const char* long_name;
  // A pointer to member lets parse_options raise the flag of whichever row matched without a
  // branch per option, so a new flag must be a bool field of RunOptions.
  bool RunOptions::*flag;
  const char* help;
};

// A continuation line in a help text starts with 19 blanks, which puts it under the first line:
// print_usage writes 2 blanks, a name field of 16 and 1 blank before the help.
constexpr OptionRow kOptions[] = {
    {"-h", "--help", &RunOptions::help, "print this text and exit"},
    {nullptr, "--version", &RunOptions::version, "print the version and exit"},
    {nullptr, "--rk4", &RunOptions::rk4,
     "classical fourth-order Runge-Kutta steps, not forward Euler"},
    {nullptr, "--stability", &RunOptions::stability,
     "instead of the run: how much a step amplifies errors, and the\n"
     "                   largest step keeping that under 1e6 over tmax (no files)"},
    {nullptr, "--spectrum", &RunOptions::spectrum,
     "instead of the run: stept times each eigenvalue of the\n"
     "                   semi-discrete operator, 're im' a line (n <= 50, no files)"},
    {nullptr, "--probe-only", &RunOptions::probe_only,
     "with --stability: the growth probes only, without the eigenvalues\n"
     "                   and the trial runs behind the recommended step (sweeps)"},
    {nullptr, "--fast", &RunOptions::fast, "faster solves in another order (not bit for bit)"},
    {nullptr, "--nodal", &RunOptions::nodal,
     "each step one product with the step formed once in nodal values\n"
     "                   (not bit for bit; not with --fast)"},
    {nullptr, "--summary", &RunOptions::summary,
     "after the summary, a note on stderr: what ran, and t, e_rms and\n"
     "                   e_inf to 17 digits (not with --stability, --spectrum)"},
    {nullptr, "--history", &RunOptions::history,
     "write history.txt: t, e_rms, e_inf, largest and smallest value\n"
     "                   and mass at every progress line and the final state"},
    {nullptr, "--vtk", &RunOptions::vtk,
     "the snapshots (or the final state) also as VTK .vtu files, with\n"
     "                   a .pvd collection of their times"},
    {nullptr, "--record", &RunOptions::record,
     "write run.json: what ran (arguments, options, threads, version)\n"
     "                   and what it gave (also with --history, --snapshots, --vtk)"},
};

// A refusal's reason on stderr; false.
bool refuse_option(const char* reason) {
  // The reason is an argument and not the format, because it quotes what the user typed and may
  // hold percent signs.
  std::fprintf(stderr, "ad_exp_tps: %s\n", reason);
  return false;
}

// "--kernel NAME": the basis of that name, keeping a shape given before.
bool set_kernel(const char* value, RunOptions* options) {
  const Basis* basis = nullptr;
  char reason[kReasonSize];
  if (!kernel_known(value, &basis, reason, sizeof reason)) return refuse_option(reason);
  // The table's row has a shape of its own, and copying the row would overwrite one read earlier.
  // Saving it makes --shape 2 --kernel mq and --kernel mq --shape 2 end with the same basis.
  const double shape = options->basis.shape;
  options->basis = *basis;
  options->basis.shape = shape;
  return true;
}

// "--shape C": c as a whole number text, in range (shape_in_range).
bool set_shape(const char* value, RunOptions* options) {
  char* end = nullptr;
  // strtod skips leading blanks and stops at the first character it cannot use. So three tests
  // follow: nothing read (an empty value), something left over (2x), and a leading blank, which
  // strtod alone would let pass.
  double c = std::strtod(value, &end);
  // Text that is not one number is refused as a c that is not positive.
  if (end == value || *end != '\0' || std::isspace(static_cast<unsigned char>(value[0]))) c = NAN;
  char reason[kReasonSize];
  if (!shape_in_range(c, value, reason, sizeof reason)) return refuse_option(reason);
  options->basis.shape = c;
  options->shape_given = true;
  return true;
}

// "--nodes NAME", "--domain NAME": a row of the node sets' tables.
bool set_nodes(const char* value, RunOptions* options) {
  const NodeSet* set = nullptr;
  char reason[kReasonSize];
  if (!node_set_known(value, &set, reason, sizeof reason)) return refuse_option(reason);
  options->nodes.set = set;
  // Raised even when the name is that of the default, so --nodes grid is measured and reported
  // like any other choice, and format_repeated_options repeats it.
  options->nodes.given = true;
  return true;
}

bool set_domain(const char* value, RunOptions* options) {
  const Domain* domain = nullptr;
  char reason[kReasonSize];
  if (!domain_known(value, &domain, reason, sizeof reason)) return refuse_option(reason);
  options->nodes.domain = domain;
  options->nodes.given = true;
  return true;
}

bool set_jitter(const char* value, RunOptions* options) {
  char reason[kReasonSize];
  if (!jitter_in_range(value, &options->nodes.parameters.jitter, reason, sizeof reason))
    return refuse_option(reason);
  // Records that a random option was read, nothing more. Whether the node set takes one is tested
  // after the walk, since --nodes may still follow.
  options->random_given = true;
  return true;
}

bool set_seed(const char* value, RunOptions* options) {
  char reason[kReasonSize];
  if (!seed_readable(value, &options->nodes.parameters.seed, reason, sizeof reason))
    return refuse_option(reason);
  options->random_given = true;
  return true;
}

bool set_diagonal(const char* value, RunOptions* options) {
  char reason[kReasonSize];
  if (!diagonal_points_readable(value, &options->diagonal_points, reason, sizeof reason))
    return refuse_option(reason);
  return true;
}

// The local method's options, through their checks in local_options.h.
bool refuse_or(bool (*set)(const char*, LocalSettings*, char*, int), const char* value,
               RunOptions* options) {
  char reason[kReasonSize];
  // A true from the setter ends the expression there. Otherwise the reason it wrote is printed,
  // and refuse_option's false becomes the result.
  return set(value, &options->local, reason, sizeof reason) || refuse_option(reason);
}
// The option table holds plain functions of a value and the options, so each setter of
// local_options.h gets an adapter that passes it to refuse_or.
bool set_stencil(const char* v, RunOptions* o) { return refuse_or(set_stencil_size, v, o); }
bool set_local_degree(const char* v, RunOptions* o) { return refuse_or(set_degree, v, o); }
bool set_local_phs(const char* v, RunOptions* o) { return refuse_or(set_phs, v, o); }
bool set_local_hyperviscosity(const char* v, RunOptions* o) {
  return refuse_or(set_hyperviscosity, v, o);
}

// The option of the global method among those given, for the local method's refusal.
const char* global_method_option(const RunOptions& o) {
  // The order of these tests, not that of the command line, decides which option is named: --shape
  // 2 --fast gives --fast. nullptr means that none of them was given.
  if (o.fast) return "--fast";
  if (o.nodal) return "--nodal";
  if (o.shape_given) return "--shape";
  if (!is_default_basis(o.basis)) return "--kernel";
  return nullptr;
}

// "--snapshots K": K a whole number from 1 on, in decimal digits only.
bool set_snapshots(const char* value, RunOptions* options) {
  long long k = 0;
  bool valid = value[0] != '\0';
  for (const char* c = value; *c != '\0' && valid; ++c) {
    // The bound is tested before the digit is added. With k at most (LLONG_MAX - 9) / 10, k * 10 +
    // 9 still fits a long long, so a longer number is refused instead of overflowing.
    valid = *c >= '0' && *c <= '9' && k <= (LLONG_MAX - 9) / 10;
    if (valid) k = k * 10 + (*c - '0');
  }
  if (!valid || k < 1) {
    char reason[kReasonSize];
    // The value is cut at 900 characters so that the whole message, with its closing quote, fits
    // in kReasonSize.
    std::snprintf(reason, sizeof reason, "--snapshots needs a whole number K >= 1, not '%.900s'",
                  value);
    return refuse_option(reason);
  }
  options->snapshots = k;
  return true;
}

// The problem's options: names and numbers kept for choose_problem.
bool refuse_number(const char* option, const char* what, const char* value) {
  char reason[kReasonSize];
  std::snprintf(reason, sizeof reason, "%s needs %s, not '%.900s'", option, what, value);
  return refuse_option(reason);
}

bool set_flow(const char* value, RunOptions* options) {
  // The name is kept as typed and not checked here, so this setter cannot refuse. choose_problem
  // gets it after the walk, together with the other choices.
  options->problem_choice.flow = value;
  return true;
}

bool set_velocity(const char* value, RunOptions* options) {
  ProblemChoice& c = options->problem_choice;
  if (!read_number_pair(value, &c.velocity[0], &c.velocity[1]))
    return refuse_number("--velocity", "two numbers A,B", value);
  // Raised after both numbers have been read. It tells a typed pair that equals the default from
  // no pair at all, which the numbers alone could not show.
  c.velocity_given = true;
  return true;
}

bool set_initial(const char* value, RunOptions* options) {
  options->problem_choice.initial = value;
  return true;
}

bool set_center(const char* value, RunOptions* options) {
  ProblemChoice& c = options->problem_choice;
  if (!read_number_pair(value, &c.center[0], &c.center[1]))
    return refuse_number("--center", "two numbers X,Y", value);
  c.center_given = true;
  return true;
}

bool set_radius(const char* value, RunOptions* options) {
  ProblemChoice& c = options->problem_choice;
  if (!read_number(value, &c.radius)) return refuse_number("--radius", "a number R", value);
  c.radius_given = true;
  return true;
}

bool set_period(const char* value, RunOptions* options) {
  ProblemChoice& c = options->problem_choice;
  if (!read_number(value, &c.period)) return refuse_number("--period", "a number T", value);
  c.period_given = true;
  return true;
}

bool set_boundary(const char* value, RunOptions* options) {
  options->problem_choice.boundary = value;
  return true;
}

// Options that take a value, as "--name VALUE" or "--name=VALUE".
struct ValueOptionRow {
  const char* long_name;
  const char* value_name;                 // in the usage text
  bool (*set)(const char*, RunOptions*);  // false: refused, message printed
  const char* help;
};

// The order of the rows is their order in the usage text. It does not affect the lookup, since
// find_value_option matches whole names, so one name may begin with another.
constexpr ValueOptionRow kValueOptions[] = {
    {"--kernel", "NAME", set_kernel,
     kBasisHelp},
    {"--shape", "C", set_shape, "the multiquadric's c > 0, with --kernel mq only"},
    {"--nodes", "NAME", set_nodes,
     "the node set: grid (the default), halton (Halton points inside,\n"
     "                   the grid's boundary nodes) or jitter (the grid moved at random)"},
    {"--domain", "NAME", set_domain,
     "square (the default) or disc (radius 1/2 about (1/2, 1/2), 4(n-1)\n"
     "                   nodes on the circle)"},
    {"--jitter", "F", set_jitter,
     "--nodes jitter: each interior node moved up to F h in x and in y,\n"
     "                   0 <= F < 0.5 (default 0.25)"},
    {"--seed", "S", set_seed, "--nodes jitter: the seed of its random stream (default 1)"},
    {"--diagonal", "M", set_diagonal,
     "also write numericat_diagonal and realt_diagonal: the expansion and\n"
     "                   the exact solution at M points along x = y at the final time"},
    {"--snapshots", "K", set_snapshots,
     "K snapshots of the numerical and error fields, evenly in time from\n"
     "                   t = 0 to the end, in the folder <n>_<sigma>_<stept>_<tmax>"},
    {"--flow", "NAME", set_flow,
     "the velocity: diagonal ((1, 1), the default), rotation (solid-body,\n"
     "                   one turn per unit time about (0.5, 0.5)) or swirl (the\n"
     "                   swirling deformation flow of period T)"},
    {"--velocity", "A,B", set_velocity, "a constant velocity (A, B) instead of --flow"},
    {"--period", "T", set_period, "the swirl's period T > 0 (1.5), with --flow swirl only"},
    {"--initial", "NAME", set_initial,
     "the initial data: gaussian (exp(-r^2/sigma), the default),\n"
     "                   cosine-bell or slotted-cylinder (of radius R)"},
    {"--center", "X,Y", set_center, "the initial data's centre in the square (0.3,0.3)"},
    {"--radius", "R", set_radius, "the bell's or cylinder's radius R > 0 (0.15)"},
    {"--boundary", "SET", set_boundary,
     "which boundary nodes take the exact values: all (the default)\n"
     "                   or inflow (where the velocity points inward)"},
    {"--stencil", "K", set_stencil,
     "the local method: derivatives from each node's K nearest nodes\n"
     "                   (K >= M + 1 for M polynomial terms; auto: 2M + 1), n up to 46340"},
    {"--degree", "D", set_local_degree, "the local method's polynomial degree, 0 ... 8 (default 4)"},
    {"--phs", "M", set_local_phs, "the local method's spline r^M: 3 (default), 5 or 7"},
    {"--hyperviscosity", "K,GAMMA", set_local_hyperviscosity,
     "adds (-1)^(K+1) GAMMA h^(2K) Laplacian^K to the local method\n"
     "                   (h the mean node spacing), K 1 ... 4, GAMMA > 0"},
};

// The row of a value option and its value (after '=' or the next word,
// consumed through *i); null row when the word is no such option.
const ValueOptionRow* find_value_option(int argc, const char* const* argv, int* i,
                                        const char** value, bool* missing) {
  const char* word = argv[*i];
  for (const ValueOptionRow& row : kValueOptions) {
    const size_t length = std::strlen(row.long_name);
    // A matching beginning is not enough; the character after it decides. With '=' the value is
    // the rest of the word, possibly empty. At the end of the word the value is the next word.
    // Anything else, as in --nodesx, lets the search go on.
    if (std::strncmp(word, row.long_name, length) != 0) continue;
    if (word[length] == '=') {
      *value = word + length + 1;
      return &row;
    }
    if (word[length] != '\0') continue;
    *missing = *i + 1 >= argc;
    // Moves the caller's index onto the value, and the caller's loop then steps past it: for
    // --kernel mq 20 the index goes from 1 to 2 here and to 3 there. The value may itself start
    // with '-', as in --velocity -1,2, because it is taken without a look at is_option_word.
    if (!*missing) *value = argv[++*i];
    return &row;
  }
  return nullptr;
}

bool is_option_word(const char* word) {
  if (word[0] != '-') return false;
  // For the word "--", and for a lone "-", rest points at the terminating zero. That is no letter,
  // so both end the walk over the options.
  const char* rest = word[1] == '-' ? word + 2 : word + 1;
  return std::isalpha(static_cast<unsigned char>(rest[0])) != 0;
}

const OptionRow* find_option(const char* word) {
  for (const OptionRow& row : kOptions) {
    // The null test must come first, since strcmp may not be given a null pointer and most rows
    // have no short name.
    if ((row.short_name != nullptr && std::strcmp(word, row.short_name) == 0) ||
        std::strcmp(word, row.long_name) == 0)
      return &row;
  }
  return nullptr;
}

}  // namespace

bool kernel_known(const char* name, const Basis** basis, char* reason, int size) {
  *basis = find_basis(name);
  // On failure *basis has been set to null as well, so a caller must look at the result before
  // using it.
  if (*basis != nullptr) return true;
  char names[64];
  list_basis_names(names, sizeof names);
  std::snprintf(reason, size, "unknown kernel '%s' (%s)", name, names);
  return false;
}

bool shape_in_range(double c, const char* text, char* reason, int size) {
  // Written as !(c > 0.0) and not c <= 0.0 so that NaN is refused too; set_shape relies on this
  // for text that is not a number.
  if (!(c > 0.0) || !std::isfinite(c)) {
    std::snprintf(reason, size, "--shape needs a positive number, not '%s'", text);
    return false;
  }
  // A positive finite c can still have a useless square: 1e-200 squares to 0 and 1e200 to
  // infinity.
  if (!(c * c > 0.0) || !std::isfinite(c * c)) {
    std::snprintf(reason, size, "--shape %s is out of range: c*c must be a positive finite number",
                  text);
    return false;
  }
  return true;
}

bool kernel_and_shape_agree(const Basis& basis, bool shape_given, char* reason, int size) {
  // Needs the final kernel and the final shape_given, so it is called after the walk; during it,
  // --kernel mq would be refused before its --shape had been read.
  const bool takes_shape = basis.reads_shape;
  if (takes_shape && !shape_given) {
    std::snprintf(reason, size, "--kernel %s needs --shape C, the multiquadric's c > 0",
                  basis.name);
    return false;
  }
  if (!takes_shape && shape_given) {
    std::snprintf(reason, size, "--shape is read by --kernel %s only, not by %s",
                  shape_basis_name(), basis.name);
    return false;
  }
  return true;
}

bool node_set_known(const char* name, const NodeSet** set, char* reason, int size) {
  *set = find_node_set(name);
  if (*set != nullptr) return true;
  std::snprintf(reason, size, "unknown node set '%s' (%s)", name, node_set_names());
  return false;
}

bool domain_known(const char* name, const Domain** domain, char* reason, int size) {
  *domain = find_domain(name);
  if (*domain != nullptr) return true;
  std::snprintf(reason, size, "unknown domain '%s' (%s)", name, domain_names());
  return false;
}

bool node_set_reads_random(const NodeSet& set, bool random_given, char* reason, int size) {
  // A random set without --jitter or --seed passes too; its parameters then keep their defaults.
  if (!random_given || set.random) return true;
  std::snprintf(reason, size, "--jitter and --seed are read by --nodes jitter only, not by %s",
                set.name);
  return false;
}

bool diagonal_points_readable(const char* text, int* points, char* reason, int size) {
  long count = 0;
  bool whole = text[0] != '\0';
  for (const char* p = text; *p != '\0' && whole; ++p) {
    // Testing count before the next digit is added ends the loop soon after the limit is passed,
    // so a very long row of digits does not make count grow without end. The range test below then
    // refuses it. Leading zeros are accepted: 007 is 7.
    whole = std::isdigit(static_cast<unsigned char>(*p)) != 0 && count <= kMostDiagonalPoints;
    count = count * 10 + (*p - '0');
  }
  if (!whole || count < 2 || count > kMostDiagonalPoints) {
    std::snprintf(reason, size, "--diagonal needs a whole number of points 2 ... %d, not '%s'",
                  kMostDiagonalPoints, text);
    return false;
  }
  *points = static_cast<int>(count);
  return true;
}

bool jitter_in_range(const char* text, double* fraction, char* reason, int size) {
  char* end = nullptr;
  const double f = std::strtod(text, &end);
  const bool number =
      end != text && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
  // The range is tested in the positive and then negated, so that NaN fails it. With F below 0.5,
  // two neighbours h apart cannot change places: at F = 0.4 each moves at most 0.4 h towards the
  // other, which leaves 0.2 h between them.
  if (!number || !(f >= 0.0 && f < 0.5)) {
    std::snprintf(reason, size, "--jitter needs a fraction of h in [0, 0.5), not '%s'", text);
    return false;
  }
  *fraction = f;
  return true;
}

bool seed_readable(const char* text, std::uint64_t* seed, char* reason, int size) {
  std::uint64_t value = 0;
  bool whole = text[0] != '\0';
  for (const char* p = text; *p != '\0' && whole; ++p) {
    // A character below '0' gives a negative difference, which becomes a very large unsigned
    // value, so the single test digit <= 9 refuses characters on both sides of the digits.
    const unsigned digit = static_cast<unsigned char>(*p) - '0';
    // Exact at the top of the range. After 1844674407370955161 a digit 5 passes, since (UINT64_MAX
    // - 5) / 10 is that same number, while for a digit 6 the quotient is one less and the seed is
    // refused.
    whole = digit <= 9 && value <= (UINT64_MAX - digit) / 10;
    value = value * 10 + digit;
  }
  if (!whole) {
    std::snprintf(reason, size,
                  "--seed needs a whole number 0 ... 18446744073709551615 in digits, not '%s'",
                  text);
    return false;
  }
  *seed = value;
  return true;
}

OptionsOutcome parse_options(int argc, const char* const* argv, RunOptions* options, int* first) {
  *options = RunOptions{};
  // Word 0 is the program's name. Starting from a fresh RunOptions and word 1, a second call with
  // the same structure keeps nothing of the first.
  int i = 1;
  for (; i < argc && is_option_word(argv[i]); ++i) {
    const char* value = nullptr;
    bool missing = false;
    // This lookup may advance i to the value's word, so argv[i] must not be taken for the option's
    // own word after a match; the messages use the row's name.
    if (const ValueOptionRow* row = find_value_option(argc, argv, &i, &value, &missing)) {
      if (missing) {
        std::fprintf(stderr, "ad_exp_tps: option '%s' needs a value (see ad_exp_tps --help)\n",
                     row->long_name);
        return OptionsOutcome::kRefused;
      }
      // The setter runs as its option is read. A repeated option therefore keeps its last value
      // (--seed 1 --seed 2 gives 2), and a bad value ends the parsing even if --help follows it.
      if (!row->set(value, options)) return OptionsOutcome::kRefused;
      continue;
    }
    // Flags are compared as whole words, so --fast=1 and joined short options such as -hx are
    // unknown.
    const OptionRow* row = find_option(argv[i]);
    if (row == nullptr) {
      std::fprintf(stderr, "ad_exp_tps: unknown option '%s' (see ad_exp_tps --help)\n", argv[i]);
      return OptionsOutcome::kRefused;
    }
    options->*(row->flag) = true;
  }
  // The walk stopped at this word because no letter follows the dashes. In --rk4 -- -5 it stands
  // at index 2, and *first becomes 3, the index of -5.
  if (i < argc && std::strcmp(argv[i], "--") == 0) ++i;  // the end of the options
  *first = i;
  // The tests from here on return at the first conflict, so their order settles which message is
  // printed when there are several.
  if (options->nodal && options->fast) {
    std::fprintf(stderr, "ad_exp_tps: --nodal and --fast cannot be combined\n");
    return OptionsOutcome::kRefused;
  }
  if (options->summary && (options->stability || options->spectrum)) {
    std::fprintf(stderr, "ad_exp_tps: --summary closes a run; %s makes none\n",
                 options->stability ? "--stability" : "--spectrum");
    return OptionsOutcome::kRefused;
  }
  if (options->probe_only && !options->stability) {
    std::fprintf(stderr, "ad_exp_tps: --probe-only needs --stability: it limits the probe\n");
    return OptionsOutcome::kRefused;
  }
  if (options->spectrum && options->stability) {
    std::fprintf(stderr,
                 "ad_exp_tps: --spectrum and --stability cannot be combined: each replaces the "
                 "run; the report of --stability counts the eigenvalues\n");
    return OptionsOutcome::kRefused;
  }
  // Both modes replace the run, so there would be nothing for these outputs to hold. Refusing says
  // so, where ignoring the option would leave the user looking for files.
  if ((options->stability || options->spectrum) &&
      (options->history || options->snapshots > 0 || options->vtk || options->record)) {
    std::fprintf(stderr,
                 "ad_exp_tps: --history, --snapshots, --vtk and --record keep a run; %s makes "
                 "none\n",
                 options->stability ? "--stability" : "--spectrum");
    return OptionsOutcome::kRefused;
  }
  // Placed after the conflicts between flags and before the tests that follow: --help --nodal
  // --fast is refused, while --help --kernel mq prints the usage although the shape is missing.
  if (options->help) {
    print_usage();
    return OptionsOutcome::kExitOk;
  }
  if (options->version) {
    std::printf("ad_exp_tps %s\n", kVersionNumber);
    return OptionsOutcome::kExitOk;
  }
  char reason[kReasonSize];
  // refuse_option's false is of no use here, as the result is an OptionsOutcome; the call is made
  // for its message.
  if (!kernel_and_shape_agree(options->basis, options->shape_given, reason, sizeof reason)) {
    refuse_option(reason);
    return OptionsOutcome::kRefused;
  }
  if (options->diagonal_points > 0 && (options->stability || options->spectrum)) {
    std::fprintf(stderr, "ad_exp_tps: --diagonal writes files of a run; %s makes none\n",
                 options->stability ? "--stability" : "--spectrum");
    return OptionsOutcome::kRefused;
  }
  if (options->diagonal_points > 0 && uses_local_method(options->local)) {
    refuse_option(kDiagonalNeedsExpansion);
    return OptionsOutcome::kRefused;
  }
  if (!node_set_reads_random(*options->nodes.set, options->random_given, reason, sizeof reason)) {
    refuse_option(reason);
    return OptionsOutcome::kRefused;
  }
  // options->problem is filled here and not earlier, so it holds the chosen problem when
  // parse_options returns kRun. After --help, --version or an earlier refusal it is still the
  // default.
  if (!choose_problem(options->problem_choice, &options->problem, reason, sizeof reason)) {
    refuse_option(reason);
    return OptionsOutcome::kRefused;
  }
  // Comes last because it needs to know which options of the global method were given in the whole
  // command line.
  if (!local_settings_agree(&options->local, global_method_option(*options), reason,
                            sizeof reason)) {
    refuse_option(reason);
    return OptionsOutcome::kRefused;
  }
  return OptionsOutcome::kRun;
}

void describe_run(const RunOptions& options, char* text, std::size_t size) {
  // An empty text here means that the problem has nothing to report; the formats below then drop
  // the comma in front of it as well.
  char problem[320];
  format_problem(options.problem, problem, sizeof problem);
  // The local method has its own form of the note: the kernel and the exact, fast or nodal solve
  // belong to the global method, so neither is named.
  if (uses_local_method(options.local)) {
    char settings[128];
    format_local_settings(options.local, settings, sizeof settings);
    std::snprintf(text, size, "scheme %s, solve local%s%s%s", options.rk4 ? "RK4" : "forward Euler",
                  settings, problem[0] != '\0' ? ", " : "", problem);
    return;
  }
  char basis[64];
  format_basis(options.basis, basis, sizeof basis);
  // Nodal is tested before fast, but the order has no effect on options from parse_options, which
  // refuses the two together.
  std::snprintf(text, size, "scheme %s, solve %s, kernel %s%s%s",
                options.rk4 ? "RK4" : "forward Euler",
                options.nodal  ? "nodal"
                : options.fast ? "fast"
                               : "exact",
                basis, problem[0] != '\0' ? ", " : "", problem);
}

void format_repeated_options(const RunOptions& options, char* text, int size) {
  format_problem_options(options.problem, text, size);
  const NodeChoice& nodes = options.nodes;
  if (!nodes.given) return;
  // The node options are appended behind the problem's, so the offset and the room left are both
  // taken from the length already written.
  const int used = static_cast<int>(std::strlen(text));
  if (nodes.set->random) {
    // Seventeen significant digits bring a double back exactly, so the repeated command builds the
    // nodes from the same jitter. The blank at the end lets the caller append the run numbers
    // directly.
    std::snprintf(text + used, size - used, "--nodes %s --jitter %.17g --seed %llu --domain %s ",
                  nodes.set->name, nodes.parameters.jitter,
                  static_cast<unsigned long long>(nodes.parameters.seed), nodes.domain->name);
  } else {
    std::snprintf(text + used, size - used, "--nodes %s --domain %s ", nodes.set->name,
                  nodes.domain->name);
  }
}

void print_run_note(const RunOptions& options) {
  char text[512];
  describe_run(options, text, sizeof text);
  std::fprintf(stderr, "ad_exp_tps: %s\n", text);
}

const char* program_version() {
  // Built at the first call and kept until the program ends, so the returned pointer stays valid
  // and callers must not free it.
  static const std::string version = std::string("ad_exp_tps ") + kVersionNumber;
  return version.c_str();
}

namespace {

// The usage text: arguments, options, files and exit codes.
void print_usage() {
  // This text is itself the format of printf, so a percent sign added to it must be doubled.
  std::printf(
      "usage: ad_exp_tps [options] n sigma stept tmax\n"
      "\n"
      "Solves u_t + u_x + u_y = 0 on the unit square by thin-plate-spline\n"
      "(or --kernel) collocation on an n x n grid and forward-Euler (or RK4)\n"
      "steps, for a Gaussian pulse exp(-r^2/sigma) centred at (0.3, 0.3)\n"
      "(or the --flow, --velocity, --initial, --center and --boundary chosen).\n"
      "\n"
      "arguments:\n"
      "  n      nodes per side, 3 ... 215\n"
      "  sigma  pulse width\n"
      "  stept  time step, > 0, at most 1e9 steps (tmax / stept)\n"
      "  tmax   end time\n"
      "\n"
      "options (\"--\" ends them):\n");
  for (const OptionRow& row : kOptions) {
    char names[64];
    std::snprintf(names, sizeof names, "%s%s%s", row.short_name ? row.short_name : "",
                  row.short_name ? ", " : "", row.long_name);
    // The help goes in as an argument, so percent signs in the tables need no doubling. A name
    // longer than 16 characters is not cut but pushes its first help line to the right.
    std::printf("  %-16s %s\n", names, row.help);
  }
  for (const ValueOptionRow& row : kValueOptions) {
    char names[64];
    std::snprintf(names, sizeof names, "%s %s", row.long_name, row.value_name);
    std::printf("  %-16s %s\n", names, row.help);
  }
  // Also a format string, with the same rule for percent signs. The exit codes and file names are
  // written out by hand here, so a change to either has to be made in this text too.
  std::printf(
      "\n"
      "files written in the working directory:\n"
      "  numerica, real, realnumerica        numerical, exact, error at t = 0\n"
      "  numericat, realt, realnumericat     the same at the final time\n"
      "  numericat_diagonal, realt_diagonal  with --diagonal: along x = y, final time\n"
      "  logs.txt                            appended to when a data file fails\n"
      "  history.txt, run.json               with --history; run.json also with\n"
      "                                      --snapshots, --vtk and --record\n"
      "  <n>_<sigma>_<stept>_<tmax>/         with --snapshots or --vtk: the snapshots\n"
      "\n"
      "exit status:\n"
      "  0  a complete run (or --help, --version)\n"
      "  1  bad arguments or options, not enough memory, a singular matrix,\n"
      "     or an allocation failure\n"
      "  2  the run ended, but a data file or the standard output could not be\n"
      "     written completely (named on stderr); also for --help, --version\n"
      "  128 + s  ended by signal s (SIGTERM, SIGINT and SIGHUP first remove\n"
      "     the unfinished copy of the file in writing; files in place stay)\n"
      "\n"
      "threads: OMP_NUM_THREADS (default: the processors available less one)\n");
}

}  // namespace

}  // namespace adv
