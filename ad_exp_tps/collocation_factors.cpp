#include "ad_exp_tps/collocation_factors.h"

#include <cassert>

#include "libs/fast_solve/fast_solve.h"
#include "libs/kernels/kernel_shapes.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

CollocationFactors make_factors(int size) {
  CollocationFactors factors{};
  factors.size = size;
  factors.lu = make_dmatrix_lf(size, size, ALLOC_HERE);
  // Zeroed by every thread: at the largest orders this is the first touch
  // of hundreds of megabytes, whose page faults one thread takes in turn.
  parallel_for(0, size, min_share(size), [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) fill(factors.lu[i], size, 0.0);
  });
  factors.pivot = make_ivector_lf(size, ALLOC_HERE);
  return factors;
}

void prepare_factors(CollocationFactors& factors, bool fast) {
  // Rearranges the finished factors, so it must follow the factorization.
  if (fast) prepare_fast_solve(factors.lu, factors.size, factors.pivot);
  factors.solve = fast ? FastSolve : Solve;
}

void solve_with(const CollocationFactors& factors, double* b) {
  assert(factors.solve != nullptr && "the factors were not prepared for a solve");
  factors.solve(factors.lu, factors.size, factors.pivot, b);
}

void free_factors(CollocationFactors& factors) {
  if (factors.lu != nullptr) free_dmatrix_lf(factors.lu, factors.size);
  free_ivector_lf(factors.pivot);
  // Clearing solve lets the assert in solve_with catch use after release.
  factors = CollocationFactors{};
}

}  // namespace adv
