// The run's node set as the options chose it (--nodes, --domain, --jitter,
// --seed), built, checked and reported.
#pragma once

#include "varios1/node_sets.h"
#include "varios1/varios1.h"

namespace adv {

struct NodeChoice {
  const NodeSet* set = &kGridNodes;
  const Domain* domain = &kSquareDomain;
  NodeParameters parameters;
  bool given = false;  // a node option was read: the set is measured and reported
};

// The set's spacing (node_spacing.h).
struct NodeSpacing {
  double fill;        // estimated on samples h/4 apart
  double separation;
};

// Builds the nodes of the choice, n per side, into *mesh. With choice.given
// the spacing is measured into *spacing, and a set with two nodes closer
// than kSmallestSeparation·h is refused: false, the reason (without
// "ad_exp_tps: ") in `reason`, the mesh given back. Without it the mesh is
// make_mesh's grid and nothing is measured.
[[nodiscard]] bool make_run_nodes(const NodeChoice& choice, int n, Mesh* mesh,
                                  NodeSpacing* spacing, char* reason, int size);

// make_run_nodes, then the note or the refusal on stderr: false when refused.
[[nodiscard]] bool make_reported_nodes(const NodeChoice& choice, int n, Mesh* mesh);

}  // namespace adv
