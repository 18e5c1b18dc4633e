// Straightforward assembly of the collocation, evolution and derivative
// matrices: every entry from its own kernel calls, row by row, through the
// basis's kernel function and shape. The library's assembly, which evaluates
// each node pair once, is held against these bit for bit.
#pragma once

#include "advection/basis.h"
#include "varios1/varios1.h"

void reference_fill_collocation_system(const Mesh& mesh, double** A, double* f,
                                       const adv::Basis& basis = adv::kTps4Basis);
void reference_fill_evolution_matrix(const Mesh& mesh, double stept, double** E,
                                     const adv::Basis& basis = adv::kTps4Basis);
void reference_fill_derivative_matrix(const Mesh& mesh, double** D,
                                      const adv::Basis& basis = adv::kTps4Basis);
// The same with the velocity (a[i], b[i]) at every node i.
void reference_fill_evolution_matrix(const Mesh& mesh, double stept, double** E,
                                     const adv::Basis& basis, const double* a, const double* b);
void reference_fill_derivative_matrix(const Mesh& mesh, double** D, const adv::Basis& basis,
                                      const double* a, const double* b);
