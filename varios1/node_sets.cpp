/*
 * Builds a mesh by passing make_mesh's grid through two steps chosen from tables of function
 * pointers. The node set's step overwrites interior coordinates in place; the domain's step then
 * takes the mesh over and returns the one to use. Both rely on interior nodes filling the first
 * n_interior entries. The random stream's state is local to the step that draws from it, so equal
 * parameters give equal nodes.
 */
#include "varios1/node_sets.h"

#include <cmath>
#include <cstring>

#include "varios1/allocation.h"

namespace adv {

namespace {

constexpr double kPi = 3.14159265358979323846;

double grid_spacing(const Mesh& mesh) { return 1.0 / (mesh.n_side - 1); }

void keep_grid(Mesh* /*mesh*/, const NodeParameters& /*parameters*/) {}

void place_halton(Mesh* mesh, const NodeParameters& /*parameters*/) {
  const double margin = 0.5 * grid_spacing(*mesh);
  std::uint64_t index = kHaltonSkip;
  // index moves on for every candidate but k only for an accepted one, so the next point fills a
  // rejected one's slot. For n = 3 the margin is 0.25: points 20 (x = 5/32) and 21 (y = 5/27) fall
  // short of it, and point 22, (13/32, 14/27), becomes the one interior node.
  for (int k = 0; k < mesh->n_interior; ++index) {
    double x = 0.0;
    double y = 0.0;
    halton_point(index, &x, &y);
    if (x < margin || x > 1.0 - margin || y < margin || y > 1.0 - margin) continue;
    mesh->x[k] = x;
    mesh->y[k] = y;
    ++k;
  }
}

void place_jitter(Mesh* mesh, const NodeParameters& parameters) {
  const double reach = parameters.jitter * grid_spacing(*mesh);
  std::uint64_t state = parameters.seed;
  for (int k = 0; k < mesh->n_interior; ++k) {
    // 2u - 1 maps [0, 1) to [-1, 1). Separate statements fix the draw order, on which the nodes
    // for a given seed depend.
    const double dx = reach * (2.0 * next_uniform(&state) - 1.0);
    const double dy = reach * (2.0 * next_uniform(&state) - 1.0);
    mesh->x[k] = mesh->x[k] + dx;
    mesh->y[k] = mesh->y[k] + dy;
  }
}

bool square_contains(double x, double y) { return x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0; }

Mesh keep_square(Mesh square) { return square; }

bool flows_into_square(double x, double y, double a, double b, double tangent) {
  constexpr double kOnSide = 1e-9;
  return (x < kOnSide && -a < tangent) || (x > 1.0 - kOnSide && a < tangent) ||
         (y < kOnSide && -b < tangent) || (y > 1.0 - kOnSide && b < tangent);
}

constexpr double kDiscCentre = 0.5;
constexpr double kDiscRadius = 0.5;

double squared_distance_from_centre(double x, double y) {
  const double dx = x - kDiscCentre;
  const double dy = y - kDiscCentre;
  return dx * dx + dy * dy;
}

// The circle's nodes, placed by cos and sin, may lie a rounding outside.
bool disc_contains(double x, double y) {
  return squared_distance_from_centre(x, y) <= kDiscRadius * kDiscRadius + 1e-14;
}

// The outward normal at (x, y) on the circle is (x - ½, y - ½)/½.
bool flows_into_disc(double x, double y, double a, double b, double tangent) {
  return (a * (x - kDiscCentre) + b * (y - kDiscCentre)) / kDiscRadius < tangent;
}

Mesh restrict_to_disc(Mesh square) {
  const int n = square.n_side;
  // Interior nodes keep h/2 from the circle.
  const double inner = kDiscRadius - 0.5 * grid_spacing(square);
  const auto kept_inside = [&](int k) {
    return squared_distance_from_centre(square.x[k], square.y[k]) <= inner * inner;
  };
  // Counted first because the arrays cannot grow; the copy loop must apply the same test to fill
  // them exactly. For n = 6, 12 of the 16 interior grid nodes stay (a corner's 0.18 exceeds 0.16),
  // and 20 on the circle make 32.
  int kept = 0;
  for (int k = 0; k < square.n_interior; ++k) kept += kept_inside(k) ? 1 : 0;
  const int on_circle = 4 * (n - 1);
  Mesh disc{make_dvector_lf(kept + on_circle, ALLOC_HERE),
            make_dvector_lf(kept + on_circle, ALLOC_HERE),
            make_ivector_lf(kept + on_circle, ALLOC_HERE),
            kept,
            n,
            kept + on_circle};
  int next = 0;
  for (int k = 0; k < square.n_interior; ++k) {
    if (!kept_inside(k)) continue;
    disc.x[next] = square.x[k];
    disc.y[next] = square.y[k];
    disc.boundary[next] = 0;
    ++next;
  }
  for (int k = 0; k < on_circle; ++k) {
    const double angle = 2.0 * kPi * k / on_circle;
    disc.x[next] = kDiscCentre + kDiscRadius * std::cos(angle);
    disc.y[next] = kDiscCentre + kDiscRadius * std::sin(angle);
    disc.boundary[next] = 1;
    ++next;
  }
  // The caller's copy of square points at freed arrays from here on, so only the returned mesh may
  // be used.
  free_dvector_lf(square.x);
  free_dvector_lf(square.y);
  free_ivector_lf(square.boundary);
  return disc;
}

constexpr NodeSet kNodeSets[] = {
    {"grid", keep_grid, false},
    {"halton", place_halton, false},
    {"jitter", place_jitter, true},
};

constexpr Domain kDomains[] = {
    {"square", square_contains, keep_square, flows_into_square, 0.0, 1.0},
    // The circle meets x = y at ½ ∓ ½/√2.
    {"disc", disc_contains, restrict_to_disc, flows_into_disc, kDiscCentre - kDiscRadius * 0.70710678118654752440,
     kDiscCentre + kDiscRadius * 0.70710678118654752440},
};

template <typename Row, int count>
const Row* find_row(const Row (&rows)[count], const char* name) {
  for (const Row& row : rows) {
    if (std::strcmp(row.name, name) == 0) return &row;
  }
  return nullptr;
}

}  // namespace

// Copies of the first rows, so grid and square must stay first in their tables.
const NodeSet kGridNodes = kNodeSets[0];
const Domain kSquareDomain = kDomains[0];

const NodeSet* find_node_set(const char* name) { return find_row(kNodeSets, name); }
const Domain* find_domain(const char* name) { return find_row(kDomains, name); }

// Written by hand: a new table row needs its name added here too.
const char* node_set_names() { return "grid, halton or jitter"; }
const char* domain_names() { return "square or disc"; }

Mesh make_node_set(const NodeSet& set, const Domain& domain, int n,
                   const NodeParameters& parameters) {
  Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  set.place_interior(&mesh, parameters);
  return domain.restrict_to(mesh);
}

double radical_inverse(std::uint64_t index, int base) {
  const std::uint64_t b = static_cast<std::uint64_t>(base);
  std::uint64_t mirrored = 0;
  std::uint64_t scale = 1;
  // Index 6 in base 2 has the digits 0, 1, 1 from the lowest: mirrored runs 0, 1, 3 while scale
  // reaches 8, giving 3/8. Index 0 skips the loop and gives 0/1.
  for (; index > 0; index /= b) {
    mirrored = mirrored * b + index % b;
    scale *= b;
  }
  return static_cast<double>(mirrored) / static_cast<double>(scale);
}

void halton_point(std::uint64_t index, double* x, double* y) {
  *x = radical_inverse(index, 2);
  *y = radical_inverse(index, 3);
}

std::uint64_t next_random(std::uint64_t* state) {
  *state += 0x9e3779b97f4a7c15ULL;
  std::uint64_t z = *state;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double next_uniform(std::uint64_t* state) {
  // The shift leaves 53 bits, which a double holds exactly, so the largest result is 1 - 2^-53.
  return static_cast<double>(next_random(state) >> 11) * 0x1.0p-53;
}

}  // namespace adv
