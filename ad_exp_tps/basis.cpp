/*
 * Answers questions about the kernels by walking one constant table, so lookups and the name list
 * follow its rows, while the help text is a separate literal to be kept in step with them. Lookups
 * return pointers into that table, whose shapes stay 0.0; a caller sets a shape on its own copy.
 */
#include "ad_exp_tps/basis.h"

#include <cstdio>
#include <cstring>

namespace adv {

namespace {

constexpr Basis kBases[] = {
    kTps4Basis,
    {"tps6", phitps62, false, DerivativeFamily::kPerCode, 0.0},
    {"tps8", phitps82, false, DerivativeFamily::kPerCode, 0.0},
    {"mq", phimq2, true, DerivativeFamily::kPerCode, 0.0},
};
constexpr int kBasisCount = sizeof kBases / sizeof kBases[0];

}  // namespace

// In the order of kBases, wrapped for the usage text's column.
extern const char kBasisHelp[] =
    "the basis at every node: tps4 (r^4 ln r, the default), tps6\n"
    "                   (r^6 ln r), tps8 (r^8 ln r) or mq (multiquadric sqrt(r^2 + c^2))";

const Basis* find_basis(const char* name) {
  for (const Basis& basis : kBases) {
    if (std::strcmp(name, basis.name) == 0) return &basis;
  }
  return nullptr;
}

// Compared by name, not by address, so a copy with another shape still matches.
bool is_default_basis(const Basis& basis) {
  return std::strcmp(basis.name, kTps4Basis.name) == 0;
}

const char* shape_basis_name() {
  for (const Basis& basis : kBases) {
    if (basis.reads_shape) return basis.name;
  }
  return "";
}

void list_basis_names(char* text, int size) {
  int used = 0;
  // snprintf returns the length it wanted, so a cut-off name can push used past size; the
  // condition then stops the loop before size - used turns negative.
  for (int i = 0; i < kBasisCount && used >= 0 && used < size; ++i) {
    const char* separator = i == 0 ? "" : i + 1 == kBasisCount ? " or " : ", ";
    used += std::snprintf(text + used, size - used, "%s%s", separator, kBases[i].name);
  }
}

void format_basis(const Basis& basis, char* text, int size) {
  if (basis.reads_shape) {
    std::snprintf(text, size, "%s, shape %g", basis.name, basis.shape);
  } else {
    std::snprintf(text, size, "%s", basis.name);
  }
}

}  // namespace adv
