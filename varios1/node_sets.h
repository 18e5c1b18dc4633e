// Node sets other than the square grid, and the domains they cover.
//
// A node set is built in two steps, each a row of a table: the set (grid,
// halton, jitter) places the interior nodes of the unit square, starting
// from the grid of make_mesh; the domain (square, disc) then keeps the
// interior nodes that lie in its interior and lays its own boundary nodes.
// The result is a Mesh as make_mesh gives it: plain x, y and boundary
// arrays from the checked allocators, interior nodes first, n_interior of
// them, then n_total - n_interior boundary nodes; n_side is the n asked for.
// The grid on the square is make_mesh(0, 1, 0, 1, n) itself, bit for bit.
//
// With h = 1/(n - 1), the grid spacing:
//   grid    the n × n grid: (n - 2)² interior nodes, h apart;
//   halton  (n - 2)² interior nodes from the Halton sequence in bases 2 and
//           3 (halton_point), from index kHaltonSkip on, each point kept
//           only when it lies at least h/2 from the square's edges, until
//           there are (n - 2)² of them;
//   jitter  the grid with each interior node moved by (dx, dy), dx and dy
//           uniform in [-f·h, f·h) for the fraction f in [0, ½), drawn in
//           mesh order (dx, then dy, node after node) from one seeded stream
//           (next_random): the same nodes for one seed on every machine;
//           interior nodes stay at least (1 - 2f)·h apart and more than h/2
//           from the edges.
//   square  the grid's 4(n - 1) boundary nodes, in make_mesh's order;
//   disc    the disc of radius ½ about (½, ½): the square set's interior
//           nodes whose distance from the centre is at most ½ - h/2 (so at
//           least h/2 from the circle), in their order, then 4(n - 1)
//           boundary nodes evenly on the circle, node k at the angle
//           2πk/(4(n - 1)) from the x direction (spacing π/(4(n - 1)),
//           about 0.785·h). N never exceeds n².
// n from 3 on (below it there is no interior); n·n must fit in an int.
#pragma once

#include <cstdint>

#include "varios1/varios1.h"

namespace adv {

// What the halton and jitter sets read: the jitter fraction f of h and the
// seed of its random stream.
struct NodeParameters {
  double jitter = 0.25;
  std::uint64_t seed = 1;
};

struct NodeSet {
  const char* name;  // as --nodes takes it
  // Moves the interior nodes 0 … n_interior-1 of the square grid `mesh`
  // (make_mesh's, n per side) to this set's interior nodes; the boundary
  // nodes stay.
  void (*place_interior)(Mesh* mesh, const NodeParameters& parameters);
  bool random;  // reads the jitter fraction and the seed
};

struct Domain {
  const char* name;  // as --domain takes it
  // Whether (x, y) lies in the closed domain (the disc: to within 1e-14 in
  // the squared radius, where the circle's nodes may lie).
  bool (*contains)(double x, double y);
  // Turns the square's node set into this domain's (the square's arrays are
  // given back or kept in the result).
  Mesh (*restrict_to)(Mesh square);
  // Whether the velocity (a, b) at the boundary node (x, y) points into the
  // domain, a·n < tangent for the outward normal n there (tangent <= 0: a
  // velocity within that of tangent is not inflow). A node lies on a side of
  // the square within 1e-9 (the grid's last line need not be exactly 1); a
  // corner flows in by either side.
  bool (*flows_in)(double x, double y, double a, double b, double tangent);
  // The part of the diagonal x = y inside the domain: from (s, s) for s =
  // diagonal_first to s = diagonal_last.
  double diagonal_first;
  double diagonal_last;
};

extern const NodeSet kGridNodes;
extern const Domain kSquareDomain;

// The row of that name; null for an unknown one.
[[nodiscard]] const NodeSet* find_node_set(const char* name);
[[nodiscard]] const Domain* find_domain(const char* name);

// The names of the table's rows, "grid, halton or jitter" and "square or
// disc", for messages.
[[nodiscard]] const char* node_set_names();
[[nodiscard]] const char* domain_names();

// The node set of `set` on `domain`, n per side (see above).
[[nodiscard]] Mesh make_node_set(const NodeSet& set, const Domain& domain, int n,
                                 const NodeParameters& parameters);

// Index of the first Halton point used: points 0 … kHaltonSkip-1 (0 is the
// origin, and the first few lie on a coarse lattice) are skipped.
constexpr int kHaltonSkip = 20;

// The radical inverse of index in base b: the digits of index in base b
// mirrored about the point, Σ d_k·b^-(k+1), as one correctly rounded
// division of two integers. index >= 0, 2 <= b, b^digits below 2^53.
[[nodiscard]] double radical_inverse(std::uint64_t index, int base);

// Point `index` of the Halton sequence in bases 2 and 3.
void halton_point(std::uint64_t index, double* x, double* y);

// The jitter's random stream: the next value of the 64-bit generator whose
// state *state holds (the splitmix64 step), and a double uniform in [0, 1)
// from its top 53 bits.
[[nodiscard]] std::uint64_t next_random(std::uint64_t* state);
[[nodiscard]] double next_uniform(std::uint64_t* state);

}  // namespace adv
