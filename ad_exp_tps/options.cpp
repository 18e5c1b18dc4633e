#include "ad_exp_tps/options.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kVersion = "ad_exp_tps 1.1";

// One row per option; a later option is one more row and one more field.
struct OptionRow {
  const char* short_name;  // nullptr when there is none
  const char* long_name;
  bool RunOptions::*flag;
  const char* help;
};

constexpr OptionRow kOptions[] = {
    {"-h", "--help", &RunOptions::help, "print this text and exit"},
    {nullptr, "--version", &RunOptions::version, "print the version and exit"},
    {nullptr, "--rk4", &RunOptions::rk4,
     "classical fourth-order Runge-Kutta steps, not forward Euler"},
    {nullptr, "--stability", &RunOptions::stability,
     "instead of the run: how much a step amplifies rounding, and the\n"
     "                   largest step keeping that under 1e6 over tmax (no files)"},
    {nullptr, "--fast", &RunOptions::fast, "faster solves in another order (not bit for bit)"},
    {nullptr, "--nodal", &RunOptions::nodal,
     "each step one product with the step formed once in nodal values\n"
     "                   (not bit for bit; not with --fast)"},
};

bool is_option_word(const char* word) {
  if (word[0] != '-') return false;
  const char* rest = word[1] == '-' ? word + 2 : word + 1;
  return std::isalpha(static_cast<unsigned char>(rest[0])) != 0;
}

const OptionRow* find_option(const char* word) {
  for (const OptionRow& row : kOptions) {
    if ((row.short_name != nullptr && std::strcmp(word, row.short_name) == 0) ||
        std::strcmp(word, row.long_name) == 0)
      return &row;
  }
  return nullptr;
}

}  // namespace

OptionsOutcome parse_options(int argc, const char* const* argv, RunOptions* options, int* first) {
  *options = RunOptions{};
  int i = 1;
  for (; i < argc && is_option_word(argv[i]); ++i) {
    const OptionRow* row = find_option(argv[i]);
    if (row == nullptr) {
      std::fprintf(stderr, "ad_exp_tps: unknown option '%s' (see ad_exp_tps --help)\n", argv[i]);
      return OptionsOutcome::kRefused;
    }
    options->*(row->flag) = true;
  }
  *first = i;
  if (options->nodal && options->fast) {
    std::fprintf(stderr, "ad_exp_tps: --nodal and --fast cannot be combined\n");
    return OptionsOutcome::kRefused;
  }
  if (options->help) {
    print_usage();
    return OptionsOutcome::kExitOk;
  }
  if (options->version) {
    std::printf("%s\n", kVersion);
    return OptionsOutcome::kExitOk;
  }
  return OptionsOutcome::kRun;
}

void print_usage() {
  std::printf(
      "usage: ad_exp_tps [options] n sigma stept tmax\n"
      "\n"
      "Solves u_t + u_x + u_y = 0 on the unit square by thin-plate-spline\n"
      "collocation on an n x n grid and forward-Euler (or RK4) steps, for a\n"
      "Gaussian pulse exp(-r^2/sigma) centred at (0.3, 0.3).\n"
      "\n"
      "arguments:\n"
      "  n      nodes per side, 3 ... 215\n"
      "  sigma  pulse width\n"
      "  stept  time step, > 0\n"
      "  tmax   end time\n"
      "\n"
      "options:\n");
  for (const OptionRow& row : kOptions) {
    char names[64];
    std::snprintf(names, sizeof names, "%s%s%s", row.short_name ? row.short_name : "",
                  row.short_name ? ", " : "", row.long_name);
    std::printf("  %-16s %s\n", names, row.help);
  }
  std::printf(
      "\n"
      "files written in the working directory:\n"
      "  numerica, real, realnumerica        numerical, exact, error at t = 0\n"
      "  numericat, realt, realnumericat     the same at the final time\n"
      "  logs.txt                            appended to when a data file fails\n"
      "\n"
      "exit status:\n"
      "  0  a complete run (or --help, --version)\n"
      "  1  bad arguments or options, not enough memory, a singular matrix,\n"
      "     or an allocation failure\n"
      "  2  the run ended, but a data file or the standard output could not be\n"
      "     written completely (named on stderr)\n"
      "\n"
      "threads: OMP_NUM_THREADS (default: the processors available less one)\n");
}
