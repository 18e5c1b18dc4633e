/*
 * Finds each node's K nearest nodes, itself included as a candidate, by sorting squared distances
 * to all N.
 */
#include "tests/reference_stencils.h"

#include <algorithm>
#include <utility>
#include <vector>

adv::Stencils reference_find_stencils(const double* x, const double* y, int N, int K) {
  adv::Stencils s;
  s.nodes_count = N;
  s.size = K;
  s.nodes.resize(static_cast<std::size_t>(N) * K);
  std::vector<std::pair<double, int>> c(N);
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      const double dx = x[j] - x[i];
      const double dy = y[j] - y[i];
      c[j] = {dx * dx + dy * dy, j};
    }
    // Pairs compare by distance, then index, so equal distances put the lower index first; K must
    // not exceed N.
    std::partial_sort(c.begin(), c.begin() + K, c.end());
    for (int k = 0; k < K; ++k) s.nodes[static_cast<std::size_t>(i) * K + k] = c[k].second;
  }
  return s;
}
