// The local method's stencils by comparing every pair of nodes: each row's
// K smallest (d², index), d² = dx·dx + dy·dy, as find_stencils defines them.
// The k-d tree's search is held against it.
#pragma once

#include "libs/local/stencils.h"

[[nodiscard]] adv::Stencils reference_find_stencils(const double* x, const double* y, int N, int K);
