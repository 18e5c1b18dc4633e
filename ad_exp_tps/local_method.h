// The local method on a run's nodes: the stencils, their weights and the
// sparse operator of the advection (libs/local/), built for the problem's
// velocity a(x, y, t), b(x, y, t), and the slope of the method of lines.
//
// The operator has the rows the steps evolve: the interior nodes, or every
// node with --boundary inflow (the inflow rows then take the exact values).
// For a steady flow it is one matrix, L = -(a·Dx + b·Dy) + c·H entry by
// entry with the velocity at each row's node (H the hyperviscosity's Δ^k,
// c = (-1)^(k+1)·γ·h^(2k)); for a flow whose velocity is a time factor f(t)
// times that of t = 0 (the swirl) the advection part A = -(a·Dx + b·Dy) at
// t = 0 and H stay two matrices, and the slope is f(t)·(A·u) + c·(H·u).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "ad_exp_tps/local_options.h"
#include "ad_exp_tps/problem.h"
#include "libs/local/sparse_operator.h"
#include "libs/local/stencils.h"
#include "libs/local/weights.h"
#include "varios1/varios1.h"

namespace adv {

// Seconds of each part of the setup.
struct LocalSetupTimes {
  double stencils = 0.0;
  double weights = 0.0;
  double operator_values = 0.0;
};

struct LocalMethod {
  LocalSettings settings;
  Problem problem;  // the flow (and whether inflow rows evolve)
  Stencils stencils;
  StencilWeights weights;  // the stencils' weights; released once the operator is built
  SparseOperator op;       // the pattern; its values L (A for a time-dependent flow)
  // A time-dependent flow with hyperviscosity: H's values on op's pattern.
  std::vector<double> hyper_values;
  double spacing = 0.0;            // h, the mean distance to the nearest node
  double hyper_coefficient = 0.0;  // c
  LocalSetupTimes times;
  std::vector<double> scratch;  // N, H·u for a time-dependent flow
  // The probe's operator: that of t = 0 at every t (a time factor of 1).
  bool frozen = false;
  // The steps of a run, for the note of their time (local_prepare … local_finish).
  std::chrono::steady_clock::time_point steps_started{};
  long long steps = 0;
};

// Builds everything on the N nodes of mesh for method.problem, the work
// shared among the worker pool's threads; the stencil size must be at most
// N (checked by the caller). The mesh has its interior nodes first.
void build_local_method(LocalMethod& method, const Mesh& mesh);

// slope[i] = (L(t)·u)[i] for every node (0 on the rows the operator does
// not have); the same bits for every thread count.
void local_slope(LocalMethod& method, double t, const double* u, double* slope);

// The bytes a run of `nodes` nodes holds at its peak (the setup's, with the
// stencils, the weights and the operator at once), on `threads` threads;
// probe: with the stability probe's Krylov vectors.
[[nodiscard]] std::uint64_t local_memory_bytes(std::uint64_t nodes, const LocalSettings& settings,
                                               int threads, bool probe);

// One line on stderr: nodes, stencil, the setup's times, the operator's
// entries and bytes, threads.
void print_local_setup_note(const LocalMethod& method);

}  // namespace adv
