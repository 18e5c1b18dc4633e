/*
 * Decides which boundary nodes are held at the exact solution and writes those values into a state
 * vector. With the inflow option, setup_inflow must run first: it obtains run.inflow, which
 * set_boundary_values then reads and, for a time-dependent flow, marks afresh. Without the option
 * the whole boundary block is set and the marks are not used.
 */
#include "ad_exp_tps/inflow.h"

#include <cstdio>

#include "varios1/allocation.h"
#include "varios1/vector_ops.h"

namespace adv {

namespace {

// Whether the velocity at boundary node (x, y) points into the domain.
bool points_inward(const Problem& problem, const Domain& domain, double x, double y, double t) {
  double a = 0.0;
  double b = 0.0;
  velocity_at(problem, x, y, t, &a, &b);
  // The threshold scales with the flow: for rotation, whose largest speed is π√2, it is about
  // -4.4e-12.
  const double tangent = -kTangentTolerance * problem.flow->largest_speed(problem);
  return domain.flows_in(x, y, a, b, tangent);
}

}  // namespace

int mark_inflow(const Problem& problem, const Mesh& mesh, const Domain& domain, double t,
                int* inflow) {
  int count = 0;
  for (int k = 0; k < mesh.n_total; ++k) {
    inflow[k] = mesh.boundary[k] != 0 && points_inward(problem, domain, mesh.x[k], mesh.y[k], t);
    count += inflow[k];
  }
  return count;
}

int evolved_rows(const Run& run) {
  return run.problem.inflow_boundary ? run.mesh.n_total : run.mesh.n_interior;
}

void set_boundary_values(Run& run, bool homogeneous, double t, double* values) {
  const Mesh& mesh = run.mesh;
  if (!run.problem.inflow_boundary) {
    if (homogeneous) {
      // Boundary nodes follow the interior ones, so one contiguous block covers them. fill takes a
      // shifted pointer and a length, while exact_values takes the whole array and a range of node
      // indices.
      fill(values + mesh.n_interior, mesh.n_total - mesh.n_interior, 0.0);
    } else {
      exact_values(run.problem, mesh.x, mesh.y, mesh.n_interior, mesh.n_total, t, values);
    }
    return;
  }
  // The probe's homogeneous step keeps the set of t = 0.
  if (time_dependent(run.problem) && !homogeneous) mark_inflow(run.problem, mesh, *run.domain, t, run.inflow);
  for (int k = mesh.n_interior; k < mesh.n_total; ++k) {
    // An outflow node keeps the value the step gave it.
    if (run.inflow[k] == 0) continue;
    values[k] = homogeneous ? 0.0 : exact_value(run.problem, mesh.x[k], mesh.y[k], t);
  }
}

void setup_inflow(Run& run) {
  if (!run.problem.inflow_boundary) return;
  const Mesh& mesh = run.mesh;
  run.inflow = make_ivector_lf(mesh.n_total, ALLOC_HERE);
  // The marks are made before the quiet test, since the steps need them even when nothing is
  // printed.
  const int count = mark_inflow(run.problem, mesh, *run.domain, 0.0, run.inflow);
  if (run.quiet) return;
  std::fprintf(stderr,
               "ad_exp_tps: boundary inflow: %d of the %d boundary nodes take the exact values "
               "at t = 0%s\n",
               count, mesh.n_total - mesh.n_interior,
               time_dependent(run.problem) ? " (the set is taken again at each stage's time)" : "");
}

}  // namespace adv
