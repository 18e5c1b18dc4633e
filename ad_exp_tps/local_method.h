// The local method on a run's nodes: the stencils, their weights and the
// sparse operator of the advection (libs/local/), built for a velocity
// a(x, y, t), b(x, y, t), and the slope of the method of lines from it.
//
// The operator advances the nodes with boundary flag 0; the others take
// given values. For a velocity that does not change in time the operator is
// one matrix, L = -(a·Dx + b·Dy) + c·H entry by entry (H the
// hyperviscosity's Δ^k, c = (-1)^(k+1)·γ·h^(2k)); for one that does, Dx, Dy
// and H stay apart and each slope scales their products by the velocity at
// its time.
#pragma once

#include <cstdint>
#include <vector>

#include "ad_exp_tps/local_options.h"
#include "libs/local/sparse_operator.h"
#include "libs/local/stencils.h"
#include "libs/local/weights.h"
#include "varios1/varios1.h"

namespace adv {

// A velocity field; steady when it does not depend on t.
struct LocalVelocity {
  const char* name;
  void (*at)(double x, double y, double t, double* a, double* b);
  bool steady;
};

// The test problem's velocity (1, 1).
extern const LocalVelocity kDiagonalVelocity;

// Seconds of each part of the setup.
struct LocalSetupTimes {
  double stencils = 0.0;
  double weights = 0.0;
  double operator_values = 0.0;
};

struct LocalMethod {
  LocalSettings settings;
  const LocalVelocity* velocity = &kDiagonalVelocity;
  Stencils stencils;
  StencilWeights weights;  // the stencils' weights; released once a steady operator is built
  SparseOperator op;       // the pattern; its values L for a steady velocity
  // A velocity that changes in time: the values of Dx, Dy and H on op's pattern.
  std::vector<double> dx_values, dy_values, hyper_values;
  double spacing = 0.0;            // h, the mean distance to the nearest node
  double hyper_coefficient = 0.0;  // c
  LocalSetupTimes times;
  // Scratch of the slope for a changing velocity (N entries each).
  std::vector<double> scratch_x, scratch_y, scratch_h;
};

// Builds everything on the N nodes of mesh (every node with boundary flag
// 0 advanced), the work shared among the worker pool's threads; the
// stencil size must be at most N (checked by the caller).
void build_local_method(LocalMethod& method, const Mesh& mesh);

// slope[i] = (L(t)·u)[i] on the advanced rows i (boundary rows are not
// written); the same bits for every thread count.
void local_slope(LocalMethod& method, const Mesh& mesh, double t, const double* u, double* slope);

// The bytes a run of `nodes` nodes holds at its peak (the setup's, with the
// stencils, the weights and the operator at once), on `threads` threads;
// probe: with the stability probe's Krylov vectors.
[[nodiscard]] std::uint64_t local_memory_bytes(std::uint64_t nodes, const LocalSettings& settings,
                                               int threads, bool probe);

// One line on stderr: nodes, stencil, the setup's times, the operator's
// entries and bytes, threads.
void print_local_setup_note(const LocalMethod& method);

}  // namespace adv
