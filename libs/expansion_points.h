// The augmented expansion at points other than its nodes, for the values
// between the nodes (the cut along the diagonal).
#pragma once

#include "libs/rbf.h"

namespace adv {

// out[p] = Σ_j coef[j]·kernel(px[p] - x[j], py[p] - y[j], c, 0) + the six
// polynomial terms at (px[p], py[p]), for p = 0 … m-1: the sums in the order
// reconstruye_with_kernel takes at a node (kernel terms in increasing j from
// 0.0, then 1, x, y, x·y, x·x, y·y), so at a node's own coordinates the value
// is that one bit for bit. coef has n + 6 entries; out must not overlap an input.
void expansion_at_points(const double* x, const double* y, const double* coef, Kernel2 kernel,
                         double c, int n, const double* px, const double* py, int m, double* out);

}  // namespace adv
