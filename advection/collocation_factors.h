// The factored collocation matrix of a run, with the solve its factors are
// prepared for: Factor leaves them for Solve; prepare_fast_solve rearranges
// them for FastSolve, after which Solve would use them wrongly. Every fit
// takes its solve from here, so the two cannot be mixed up.
#pragma once

namespace adv {

// A solve on the factors: overwrites b (n entries) with the solution.
using SolveFunction = void (*)(const double* const* a, int n, const int* p, double* b);

struct CollocationFactors {
  int size = 0;                   // N + 6
  double** lu = nullptr;          // size × size: the assembled matrix, after Factor its LU factors
  int* pivot = nullptr;           // size, the interchanges of Factor
  double condition = 0.0;         // the estimate written by Factor
  SolveFunction solve = nullptr;  // what the factors are prepared for; null until then
};

// Obtains the matrix, zeroed, and the pivots for `size` unknowns, with the
// checked allocators.
[[nodiscard]] CollocationFactors make_factors(int size);

// After a Factor that did not find the matrix singular: the factors made
// ready for FastSolve (fast) or left for Solve, and factors.solve set to it.
void prepare_factors(CollocationFactors& factors, bool fast);

// b (factors.size entries) overwritten with the solution of the collocation
// system, by the solve the factors were prepared for.
void solve_with(const CollocationFactors& factors, double* b);

// Gives back the matrix and the pivots (nothing when none were obtained).
void free_factors(CollocationFactors& factors);

}  // namespace adv
