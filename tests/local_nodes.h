// Node sets for the local method's tests: the program's grid (interior nodes
// first, with the ties of a grid) and seeded scattered nodes.
#pragma once

#include <random>
#include <vector>

#include "varios1/allocation.h"
#include "varios1/varios1.h"

struct NodeSet {
  std::vector<double> x;
  std::vector<double> y;
  std::vector<int> boundary;
  int count() const { return static_cast<int>(x.size()); }
};

// The n × n grid of the unit square in the program's node order.
inline NodeSet grid_nodes(int n) {
  Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  NodeSet s{std::vector<double>(mesh.x, mesh.x + mesh.n_total),
            std::vector<double>(mesh.y, mesh.y + mesh.n_total),
            std::vector<int>(mesh.boundary, mesh.boundary + mesh.n_total)};
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
  return s;
}

// The grid with every node moved by up to a quarter spacing (seeded), the
// boundary flags kept.
inline NodeSet jittered_nodes(int n, unsigned long long seed) {
  NodeSet s = grid_nodes(n);
  std::mt19937_64 rng(seed);
  const double h = 1.0 / (n - 1);
  std::uniform_real_distribution<double> jitter(-0.25 * h, 0.25 * h);
  for (int i = 0; i < s.count(); ++i) {
    s.x[i] += jitter(rng);
    s.y[i] += jitter(rng);
  }
  return s;
}
