// Which boundary nodes take the exact values (--boundary): every one (the
// default), or with --boundary inflow only those where the velocity points
// into the domain, a·n < 0 with n the outward normal there (on the square of a
// side the node lies on, a corner by either of its sides); the others evolve by the equation
// like interior nodes. For a time-dependent flow the set is taken again at
// each time a step (or stage) sets boundary values.
#pragma once

#include "ad_exp_tps/problem.h"
#include "ad_exp_tps/run.h"
#include "varios1/varios1.h"

namespace adv {

// A normal velocity above -kTangentTolerance times the flow's largest speed
// counts as tangent, not inflow: the swirl's velocity vanishes on the
// boundary, where sin(π·1) leaves values of about 1e-16.
constexpr double kTangentTolerance = 1e-12;

// inflow[k] (N = mesh.n_total entries) = 1 for a boundary node of the
// mesh, on the boundary of `domain` (on a side of the square within 1e-9),
// where the velocity at time t points inward, else 0. Returns how many
// there are.
int mark_inflow(const Problem& problem, const Mesh& mesh, const Domain& domain, double t,
                int* inflow);

// The rows a step evolves by the equation: the interior ones (every
// boundary node exact), or every row, the inflow rows then overwritten.
[[nodiscard]] int evolved_rows(const Run& run);

// The rows of values that take boundary data, set to the exact solution at
// t (or to 0 for the homogeneous step of the probe): every boundary row, or
// the inflow rows, with the set taken at t for a time-dependent flow.
void set_boundary_values(Run& run, bool homogeneous, double t, double* values);

// With --boundary inflow: obtains run.inflow, marks it at t = 0 and says on
// the standard error stream (unless run.quiet) how many boundary nodes take
// the exact values. Nothing otherwise.
void setup_inflow(Run& run);

}  // namespace adv
