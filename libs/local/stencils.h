// The stencils of the local method: for every node its K nearest nodes.
//
// Distances are compared as d² = dx·dx + dy·dy with dx = x[j] - x[i],
// dy = y[j] - y[i] in doubles; nodes at the same d² are taken in increasing
// index. The choice is then a property of the node set alone, the same for
// every thread count and search order: the k-d tree only proposes
// candidates, and the order above picks among them.
#pragma once

#include <cstddef>
#include <vector>

namespace adv {

// K nearest nodes of each of N nodes: row i is nodes[i·K … i·K + K - 1], in
// increasing (d², index), so its first entry is i itself (unless another
// node sits exactly on it with a smaller index).
struct Stencils {
  int nodes_count = 0;
  int size = 0;  // K
  std::vector<int> nodes;
  const int* row(int i) const { return nodes.data() + static_cast<std::size_t>(i) * size; }
};

// The stencils of K nodes around each of the N nodes (x[k], y[k]), searched
// with a k-d tree, the rows shared among the worker pool's threads.
// 1 <= K <= N; not checked.
[[nodiscard]] Stencils find_stencils(const double* x, const double* y, int N, int K);

// The mean over the nodes of the distance to the nearest other node (the
// second entry of each stencil; K >= 2): the node spacing h.
[[nodiscard]] double mean_spacing(const double* x, const double* y, const Stencils& stencils);

}  // namespace adv
