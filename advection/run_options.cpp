/*
 * Checks option texts and combinations of options, and writes a run's settings back as text. A
 * check returns true when the option stands; otherwise it puts the reason into the caller's buffer
 * and returns false, leaving the printing to the caller. Name lookups store null on failure, while
 * the number readers store their result only on success. Checks on pairs of options take values
 * that were already looked up.
 */
#include "advection/run_options.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "advection/diagonal_cut.h"

namespace adv {

bool kernel_known(const char* name, const Basis** basis, char* reason, int size) {
  *basis = find_basis(name);
  if (*basis != nullptr) return true;
  char names[64];
  list_basis_names(names, sizeof names);
  std::snprintf(reason, size, "unknown kernel '%s' (%s)", name, names);
  return false;
}

bool shape_in_range(double c, const char* text, char* reason, int size) {
  // The negated test also refuses NaN, for which c > 0 is false.
  if (!(c > 0.0) || !std::isfinite(c)) {
    std::snprintf(reason, size, "--shape needs a positive number, not '%s'", text);
    return false;
  }
  // A valid c can still have a useless square: 1e-200 squared underflows to 0 and 1e200 squared
  // overflows to infinity.
  if (!(c * c > 0.0) || !std::isfinite(c * c)) {
    std::snprintf(reason, size, "--shape %s is out of range: c*c must be a positive finite number",
                  text);
    return false;
  }
  return true;
}

bool kernel_and_shape_agree(const Basis& basis, bool shape_given, char* reason, int size) {
  // Refuses both mismatches: a kernel that needs the shape without one, and a shape given to a
  // kernel that would ignore it.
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
  if (!random_given || set.random) return true;
  std::snprintf(reason, size, "--jitter and --seed are read by --nodes jitter only, not by %s",
                set.name);
  return false;
}

bool diagonal_points_readable(const char* text, int* points, char* reason, int size) {
  long count = 0;
  bool whole = text[0] != '\0';
  for (const char* p = text; *p != '\0' && whole; ++p) {
    // Tests the count before the new digit is added, so a long string of digits ends the loop soon
    // after passing the limit. An overshoot by the last digit is caught by the range test below.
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
  // strtod skips leading blanks and stops at the first character it cannot use, so all three tests
  // are needed: "" reads nothing, "0.2x" stops early and " 0.2" starts with a blank.
  const bool number =
      end != text && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
  // The range is tested in the positive and then negated, so the text "nan", which strtod accepts,
  // is refused too.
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
    // Unsigned arithmetic turns characters below '0' into huge numbers, so the single test digit
    // <= 9 refuses both sides.
    const unsigned digit = static_cast<unsigned char>(*p) - '0';
    // Tests for overflow before multiplying. With value 1844674407370955161 the digit 5 passes and
    // gives the largest seed, while 6 lowers the bound to 1844674407370955160 and is refused.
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

void describe_run(const RunOptions& options, char* text, std::size_t size) {
  char problem[320];
  format_problem(options.problem, problem, sizeof problem);
  // The local method is described by its own settings, so this branch returns before the kernel
  // and the kind of global solve are named.
  if (uses_local_method(options.local)) {
    char settings[128];
    format_local_settings(options.local, settings, sizeof settings);
    std::snprintf(text, size, "scheme %s, solve local%s%s%s", options.rk4 ? "RK4" : "forward Euler",
                  settings, problem[0] != '\0' ? ", " : "", problem);
    return;
  }
  char basis[64];
  format_basis(options.basis, basis, sizeof basis);
  // If both nodal and fast are set, nodal is the one named. An empty problem text drops the comma
  // as well, leaving no dangling separator.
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
  // The node options are appended behind the problem's, so the length already used sets both the
  // position and the space left.
  const int used = static_cast<int>(std::strlen(text));
  if (nodes.set->random) {
    // Seventeen significant digits are enough to read the same double back. Jitter and seed are
    // written for random sets only, as node_set_reads_random refuses them for the others.
    std::snprintf(text + used, size - used, "--nodes %s --jitter %.17g --seed %llu --domain %s ",
                  nodes.set->name, nodes.parameters.jitter,
                  static_cast<unsigned long long>(nodes.parameters.seed), nodes.domain->name);
  } else {
    std::snprintf(text + used, size - used, "--nodes %s --domain %s ", nodes.set->name,
                  nodes.domain->name);
  }
}

}  // namespace adv
