// Plain, literal versions of the solver's hot routines: each loop exactly as
// the algorithm states it, with no blocking, vectors or threads. The fast
// routines of the library are held against these bit for bit.
#pragma once

[[nodiscard]] int reference_Factor(double** a, int n, double* rcond, int* p);
void reference_Solve(double* const* a, int n, const int* p, double* b);
void reference_mult_matrix_vec(const double* const* M, const double* v, int n, double* out);
void reference_reconstruye(const double* x, const double* y, const double* coef, int n,
                           double* out);
