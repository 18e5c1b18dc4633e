/*
 * Measures node spacing by brute force: both measures repeat one linear scan for the nearest node,
 * compare squared distances and take a single root at the end. The separation scan is serial,
 * while the fill scan shares its sample rows among threads.
 */
#include "varios1/node_spacing.h"

#include <cmath>
#include <vector>

#include "libs/parallel/parallel.h"

namespace adv {

namespace {

// The smallest squared distance from (px, py) to a node.
double nearest_squared(const double* x, const double* y, int count, double px, double py) {
  double best = INFINITY;
  for (int k = 0; k < count; ++k) {
    const double dx = x[k] - px;
    const double dy = y[k] - py;
    const double d = dx * dx + dy * dy;
    if (d < best) best = d;
  }
  return best;
}

// Sample rows a thread takes at least.
constexpr int kMinRowsPerThread = 4;

}  // namespace

double separation_distance(const double* x, const double* y, int count) {
  double best = INFINITY;
  // Node k is compared only with the nodes before it, so each pair is met once; coincident nodes
  // give 0.
  for (int k = 1; k < count; ++k) {
    const double d = nearest_squared(x, y, k, x[k], y[k]);
    if (d < best) best = d;
  }
  return std::sqrt(best);
}

double fill_distance(const double* x, const double* y, int count,
                     bool (*contains)(double x, double y), double spacing) {
  if (count == 0) return 0.0;
  // For spacing 0.3 last is 4, and the samples are 0, 0.3, 0.6, 0.9 and 1.
  const int last = static_cast<int>(std::ceil(1.0 / spacing));
  const auto coordinate = [&](int i) { return i == last ? 1.0 : i * spacing; };
  // Each row's largest squared distance, then the largest of the rows.
  std::vector<double> row_largest(last + 1, 0.0);
  // Each thread writes only the entries of its own rows, so no lock is needed.
  parallel_for(0, last + 1, kMinRowsPerThread, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      const double px = coordinate(i);
      double largest = 0.0;
      for (int j = 0; j <= last; ++j) {
        const double py = coordinate(j);
        if (!contains(px, py)) continue;
        const double d = nearest_squared(x, y, count, px, py);
        if (d > largest) largest = d;
      }
      row_largest[i] = largest;
    }
  });
  double largest = 0.0;
  for (const double d : row_largest) {
    if (d > largest) largest = d;
  }
  return std::sqrt(largest);
}

}  // namespace adv
