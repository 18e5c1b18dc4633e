/*
 * Builds the nodes of a run, either the default mesh of the unit square or a chosen node set on a
 * chosen domain. A chosen set is measured for separation and fill distance, and refused when two
 * nodes lie too close together. The reporting wrapper turns that outcome into one line on stderr,
 * either the reason for the refusal or a note describing the set.
 */
#include "ad_exp_tps/node_choice.h"

#include <cstdio>

#include "varios1/allocation.h"
#include "varios1/node_spacing.h"

namespace adv {

bool make_run_nodes(const NodeChoice& choice, int n, Mesh* mesh, NodeSpacing* spacing,
                    char* reason, int size) {
  // Without a choice, spacing and reason are left untouched, so a caller must not read them as
  // measurements.
  if (!choice.given) {
    *mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
    return true;
  }
  *mesh = make_node_set(*choice.set, *choice.domain, n, choice.parameters);
  // The spacing of n nodes along a unit side, which needs n above 1. For n = 41, h is 0.025 and
  // fill_distance is given h / 4 = 0.00625.
  const double h = 1.0 / (n - 1);
  spacing->separation = separation_distance(mesh->x, mesh->y, mesh->n_total);
  spacing->fill = fill_distance(mesh->x, mesh->y, mesh->n_total, choice.domain->contains, h / 4);
  if (spacing->separation >= kSmallestSeparation * h) return true;
  std::snprintf(reason, size,
                "nodes %s on the %s: two nodes are %.3g apart, closer than %.0e of the spacing "
                "h = %.4g: their collocation rows cannot be told apart",
                choice.set->name, choice.domain->name, spacing->separation, kSmallestSeparation,
                h);
  // A refused mesh is freed here and then reset, so the caller gets no dangling pointers and has
  // nothing to release.
  free_dvector_lf(mesh->x);
  free_dvector_lf(mesh->y);
  free_ivector_lf(mesh->boundary);
  *mesh = Mesh{};
  return false;
}

namespace {

// The note on the standard error stream: "ad_exp_tps: nodes <set> on the
// <domain>, N = <N> (<interior> interior, <boundary> boundary), fill
// distance <%.4g>, separation <%.4g>"; a random set reads
// "jitter <f>, seed <s>".
void print_node_note(const NodeChoice& choice, const Mesh& mesh, const NodeSpacing& spacing) {
  char set[96];
  if (choice.set->random) {
    std::snprintf(set, sizeof set, "%s %g, seed %llu", choice.set->name, choice.parameters.jitter,
                  static_cast<unsigned long long>(choice.parameters.seed));
  } else {
    std::snprintf(set, sizeof set, "%s", choice.set->name);
  }
  std::fprintf(stderr,
               "ad_exp_tps: nodes %s on the %s, N = %d (%d interior, %d boundary), fill distance "
               "%.4g, separation %.4g\n",
               set, choice.domain->name, mesh.n_total, mesh.n_interior,
               mesh.n_total - mesh.n_interior, spacing.fill, spacing.separation);
}

}  // namespace

bool make_reported_nodes(const NodeChoice& choice, int n, Mesh* mesh) {
  NodeSpacing spacing{};
  char reason[512];
  if (!make_run_nodes(choice, n, mesh, &spacing, reason, sizeof reason)) {
    std::fprintf(stderr, "ad_exp_tps: %s\n", reason);
    return false;
  }
  // Printed for a chosen set alone, as spacing is still all zeros for the default mesh.
  if (choice.given) print_node_note(choice, *mesh, spacing);
  return true;
}

}  // namespace adv
