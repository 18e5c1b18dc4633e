#include "libs/local/stencils.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <nanoflann.hpp>

#include "libs/parallel/parallel.h"

namespace adv {

namespace {

struct NodeCloud {
  const double* x;
  const double* y;
  int count;
  std::size_t kdtree_get_point_count() const { return static_cast<std::size_t>(count); }
  double kdtree_get_pt(std::size_t k, std::size_t dim) const { return dim == 0 ? x[k] : y[k]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

using NodeTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, NodeCloud>,
                                                     NodeCloud, 2, unsigned>;

double squared_distance(const double* x, const double* y, int i, int j) {
  const double dx = x[j] - x[i];
  const double dy = y[j] - y[i];
  return dx * dx + dy * dy;
}

// A candidate: d² to the centre and the node's index, ordered by both.
using Candidate = std::pair<double, int>;

// The K smallest candidates into row, in (d², index) order.
void keep_nearest(std::vector<Candidate>& candidates, int K, int* row) {
  std::partial_sort(candidates.begin(), candidates.begin() + K, candidates.end());
  for (int k = 0; k < K; ++k) row[k] = candidates[k].second;
}

// The tree's squared distances are its own sums; a radius a little past the
// K-th of them holds every node that ties with it in the order above.
constexpr double kRadiusSlack = 1e-9;

}  // namespace

Stencils find_stencils(const double* x, const double* y, int N, int K) {
  Stencils s;
  s.nodes_count = N;
  s.size = K;
  s.nodes.resize(static_cast<std::size_t>(N) * K);
  const NodeCloud cloud{x, y, N};
  NodeTree tree(2, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  tree.buildIndex();
  // The candidates' buffers of each chunk, obtained here, before the threads.
  const int chunks = thread_count();
  std::vector<std::vector<unsigned>> found(chunks, std::vector<unsigned>(K));
  std::vector<std::vector<double>> found_d2(chunks, std::vector<double>(K));
  std::vector<std::vector<std::pair<unsigned, double>>> within(chunks);
  std::vector<std::vector<Candidate>> candidates(chunks);
  for (int c = 0; c < chunks; ++c) {
    within[c].reserve(4 * static_cast<std::size_t>(K) + 16);
    candidates[c].reserve(4 * static_cast<std::size_t>(K) + 16);
  }
  nanoflann::SearchParams unsorted;
  unsorted.sorted = false;
  (void)parallel_chunks_at_most(0, N, 256, chunks, [&](int chunk, int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      const double query[2] = {x[i], y[i]};
      const std::size_t got =
          tree.knnSearch(query, static_cast<std::size_t>(K), found[chunk].data(), found_d2[chunk].data());
      const double reach = *std::max_element(found_d2[chunk].begin(), found_d2[chunk].begin() + got);
      std::vector<std::pair<unsigned, double>>& near = within[chunk];
      near.clear();
      tree.radiusSearch(query, reach * (1.0 + kRadiusSlack) + 1e-300, near, unsorted);
      std::vector<Candidate>& c = candidates[chunk];
      c.clear();
      for (const auto& m : near) {
        const int j = static_cast<int>(m.first);
        c.emplace_back(squared_distance(x, y, i, j), j);
      }
      keep_nearest(c, K, s.nodes.data() + static_cast<std::size_t>(i) * K);
    }
  });
  return s;
}

double mean_spacing(const double* x, const double* y, const Stencils& stencils) {
  double sum = 0.0;
  for (int i = 0; i < stencils.nodes_count; ++i)
    sum = sum + std::sqrt(squared_distance(x, y, i, stencils.row(i)[1]));
  return sum / stencils.nodes_count;
}

}  // namespace adv
