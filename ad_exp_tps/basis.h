// The radial basis of a run's expansion: which two-dimensional kernel of
// libs/rbf sits at every node, and its shape parameter. The quadratic
// polynomial terms, the assembly order and the solver are the same for all.
// Every fact about a kernel (its name, whether it reads the shape, how its
// derivatives are evaluated, its line in the usage text) is in one table in
// basis.cpp; nothing else names a kernel or compares kernel functions.

#pragma once

#include "libs/rbf.h"

namespace adv {

// How the assembly evaluates the kernel's value and gradient at a node pair.
enum class DerivativeFamily {
  kSharedLogarithm,  // one call gives all three, sharing s and ln s (r⁴·ln r)
  kPerCode,          // one call of the kernel per derivative code
};

struct Basis {
  const char* name;              // as --kernel takes it
  Kernel2 kernel;                // the libs/rbf function
  bool reads_shape;              // the shape rule: true needs --shape C > 0; false ignores c
  DerivativeFamily derivatives;  // how the assembly evaluates it
  double shape;                  // c: 0.0 unless reads_shape
};

// r⁴·ln r, the basis of every run without --kernel.
constexpr Basis kTps4Basis = {"tps4", phitps42, false, DerivativeFamily::kSharedLogarithm, 0.0};

// The basis of that --kernel name, with shape 0.0; null for an unknown name.
[[nodiscard]] const Basis* find_basis(const char* name);

// Whether the basis is the default one (r⁴·ln r), whatever its shape.
[[nodiscard]] bool is_default_basis(const Basis& basis);

// The name of the basis that reads the shape parameter ("mq").
[[nodiscard]] const char* shape_basis_name();

// "tps4, tps6, tps8 or mq": the names --kernel takes, for its refusal.
void list_basis_names(char* text, int size);

// The usage text's help for --kernel, naming the kernels of the table.
extern const char kBasisHelp[];

// "tps6", or "mq, shape 0.2" (c as %g): how notes name the basis.
void format_basis(const Basis& basis, char* text, int size);

}  // namespace adv
