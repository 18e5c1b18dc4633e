// The radial basis of a run's expansion: which two-dimensional kernel of
// libs/rbf sits at every node, and its shape parameter. The quadratic
// polynomial terms, the assembly order and the solver are the same for all.
#pragma once

#include "libs/rbf.h"

namespace adv {

struct Basis {
  const char* name;  // as --kernel takes it: "tps4", "tps6", "tps8" or "mq"
  Kernel2 kernel;    // phitps42, phitps62, phitps82 or phimq2
  double shape;      // c: read by phimq2 only, 0.0 for the thin-plate kernels
};

// r⁴·ln r, the basis of every run without --kernel.
constexpr Basis kTps4Basis = {"tps4", phitps42, 0.0};

// The basis of that --kernel name, with shape 0.0; null for an unknown name.
[[nodiscard]] const Basis* find_basis(const char* name);

// Whether the kernel reads the shape parameter (the multiquadric).
[[nodiscard]] bool basis_takes_shape(const Basis& basis);

// "tps6", or "mq, shape 0.2" (c as %g): how notes name the basis.
void format_basis(const Basis& basis, char* text, int size);

}  // namespace adv
