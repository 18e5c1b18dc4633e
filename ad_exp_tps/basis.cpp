/*
 * Looks a kernel up by exact name in a constant table; the result points into that table, so a
 * shape is set on a copy.
 */
#include "ad_exp_tps/basis.h"

#include <cstdio>
#include <cstring>

namespace adv {

namespace {

constexpr Basis kBases[] = {
    kTps4Basis,
    {"tps6", phitps62, 0.0},
    {"tps8", phitps82, 0.0},
    {"mq", phimq2, 0.0},
};

}  // namespace

const Basis* find_basis(const char* name) {
  for (const Basis& basis : kBases) {
    if (std::strcmp(name, basis.name) == 0) return &basis;
  }
  return nullptr;
}

// Tests the kernel pointer, so a copy with another shape still counts.
bool basis_takes_shape(const Basis& basis) { return basis.kernel == phimq2; }

void format_basis(const Basis& basis, char* text, int size) {
  if (basis_takes_shape(basis)) {
    std::snprintf(text, size, "%s, shape %g", basis.name, basis.shape);
  } else {
    std::snprintf(text, size, "%s", basis.name);
  }
}

}  // namespace adv
