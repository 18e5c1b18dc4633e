/*
 * Turns the text of the local method's command-line options into LocalSettings and back into text
 * for reports. Each setter checks one option on its own and writes to the settings only once the
 * whole text is accepted; a refusal leaves them as they were and puts a message in reason. Rules
 * that span several options wait for local_settings_agree, which has to run after the last setter
 * because it also replaces an automatic stencil by a number. The two formatters print the stencil
 * as stored, so they belong after that step.
 */
#include "advection/local_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libs/local/weights.h"

namespace adv {

namespace {

// A whole text that is one decimal integer (no blanks, no sign but '-').
bool read_whole_int(const char* text, int* value) {
  // strtol would skip a leading blank, accept a plus sign and read empty text as 0, so these are
  // refused first.
  if (*text == '\0' || *text == ' ' || *text == '+') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Trailing text such as the x in 12x stops end early; the bounds keep the cast to int exact
  // where long is wider.
  if (*end != '\0' || errno != 0 || v < -1000000000L || v > 1000000000L) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

bool set_stencil_size(const char* text, LocalSettings* s, char* reason, int size) {
  if (std::strcmp(text, "auto") == 0) {
    // The size depends on the degree, which a later option may still change, so only the marker is
    // stored here.
    s->stencil = kAutoStencil;
    return true;
  }
  int k = 0;
  if (!read_whole_int(text, &k) || k < 2) {
    std::snprintf(reason, size, "--stencil needs a whole number of nodes K >= 2 or 'auto', not '%s'",
                  text);
    return false;
  }
  s->stencil = k;
  return true;
}

bool set_degree(const char* text, LocalSettings* s, char* reason, int size) {
  int d = 0;
  if (!read_whole_int(text, &d) || d < kMinDegree || d > kMaxDegree) {
    std::snprintf(reason, size, "--degree needs a whole number %d ... %d, not '%s'", kMinDegree,
                  kMaxDegree, text);
    return false;
  }
  s->degree = d;
  s->degree_given = true;
  return true;
}

bool set_phs(const char* text, LocalSettings* s, char* reason, int size) {
  int m = 0;
  if (!read_whole_int(text, &m) || (m != 3 && m != 5 && m != 7)) {
    std::snprintf(reason, size, "--phs needs 3, 5 or 7 (the spline r^m), not '%s'", text);
    return false;
  }
  s->phs = m;
  s->phs_given = true;
  return true;
}

bool set_hyperviscosity(const char* text, LocalSettings* s, char* reason, int size) {
  const char* comma = std::strchr(text, ',');
  // 0 and NaN mean not read; both fail the range test below, so a missing comma or a bad half ends
  // in the same message.
  int k = 0;
  double gamma = NAN;
  if (comma != nullptr) {
    char order[16];
    const std::size_t length = static_cast<std::size_t>(comma - text);
    // An order too long for the buffer is not copied and k stays 0. For 2,0.5 the length is 1,
    // order becomes 2 and gamma 0.5.
    if (length < sizeof order) {
      std::memcpy(order, text, length);
      order[length] = '\0';
      if (!read_whole_int(order, &k)) k = 0;
    }
    char* end = nullptr;
    gamma = std::strtod(comma + 1, &end);
    if (end == comma + 1 || *end != '\0' || comma[1] == ' ') gamma = NAN;
  }
  // Written as !(gamma > 0.0) so that NaN is refused too; strtod also reads inf, hence the finite
  // test.
  if (k < 1 || k > kMaxHyperviscosityOrder || !(gamma > 0.0) || !std::isfinite(gamma)) {
    std::snprintf(reason, size,
                  "--hyperviscosity needs K,GAMMA with a whole K in 1 ... %d and GAMMA > 0, "
                  "not '%s'",
                  kMaxHyperviscosityOrder, text);
    return false;
  }
  s->hyper_order = k;
  s->hyper_gamma = gamma;
  return true;
}

bool local_settings_agree(LocalSettings* s, const char* global_option, char* reason, int size) {
  if (!uses_local_method(*s)) {
    // Without a stencil, the first shaping option found is named.
    const char* orphan = s->degree_given ? "--degree"
                         : s->phs_given  ? "--phs"
                         : s->hyper_order > 0 ? "--hyperviscosity"
                                              : nullptr;
    if (orphan == nullptr) return true;
    std::snprintf(reason, size, "%s shapes the local method: it needs --stencil K", orphan);
    return false;
  }
  if (global_option != nullptr) {
    std::snprintf(reason, size, "%s belongs to the global method and cannot be combined with --stencil",
                  global_option);
    return false;
  }
  const int terms = polynomial_terms(s->degree);
  // With 6 polynomial terms, auto gives 13 nodes, while an explicit stencil may go down to 7.
  if (s->stencil == kAutoStencil) s->stencil = 2 * terms + 1;
  if (s->stencil < terms + 1) {
    std::snprintf(reason, size,
                  "--stencil %d is too small for --degree %d: its %d polynomial terms need at "
                  "least %d nodes",
                  s->stencil, s->degree, terms, terms + 1);
    return false;
  }
  return true;
}

void format_local_options(const LocalSettings& s, char* text, int size) {
  text[0] = '\0';
  if (!uses_local_method(s)) return;
  const int written =
      std::snprintf(text, size, "--stencil %d --degree %d --phs %d ", s.stencil, s.degree, s.phs);
  // snprintf returns the length it wanted, so a value of size or more means truncation and nothing
  // is appended.
  if (s.hyper_order > 0 && written > 0 && written < size)
    std::snprintf(text + written, size - written, "--hyperviscosity %d,%g ", s.hyper_order,
                  s.hyper_gamma);
}

void format_local_settings(const LocalSettings& s, char* text, int size) {
  const int written = std::snprintf(text, size, ", stencil %d, degree %d, phs %d", s.stencil,
                                    s.degree, s.phs);
  if (s.hyper_order > 0 && written > 0 && written < size)
    std::snprintf(text + written, size - written, ", hyperviscosity %d,%g", s.hyper_order,
                  s.hyper_gamma);
}

}  // namespace adv
