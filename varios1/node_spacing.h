// How evenly a node set covers its domain: the separation distance (the
// smallest distance between two nodes) and the fill distance (the largest
// distance from a point of the domain to its nearest node). Plain functions
// over coordinate arrays; every result is a minimum or maximum of distances
// each computed on its own, the same on every thread count.
#pragma once

namespace adv {

// min over k < m of sqrt((x_k - x_m)² + (y_k - y_m)²); +inf for fewer than
// two nodes.
[[nodiscard]] double separation_distance(const double* x, const double* y, int count);

// The fill distance estimated on a sample: the points (i·spacing, j·spacing)
// of [0, 1]² (i, j = 0 … ceil(1/spacing), the last clamped to 1) for which
// contains(x, y) holds, each one's distance to its nearest node, the largest
// of them. 0 when no sample point is in the domain or there are no nodes.
// spacing > 0.
[[nodiscard]] double fill_distance(const double* x, const double* y, int count,
                                   bool (*contains)(double x, double y), double spacing);

// Two nodes closer than this times the grid spacing h make collocation rows
// that agree in about half their digits (√ε of h): such a set is refused.
constexpr double kSmallestSeparation = 1e-8;

}  // namespace adv
