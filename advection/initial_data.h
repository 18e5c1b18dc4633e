// The initial data a run carries (--initial): each a row of one table, a
// profile of the offset from its centre (--center). The exact solution of a
// flow is the profile at the offset of the foot of each point's
// characteristic (problem.h).
#pragma once

namespace adv {

struct Problem;

struct InitialData {
  const char* name;  // as --initial takes it
  // The value at offset (dx, dy) from the centre.
  double (*profile)(const Problem& problem, double dx, double dy);
  double height;  // the largest value, the scale of the blow-up and inaccuracy rules
  // The blow-up rule calls a run blown up past this many heights: 1 for
  // continuous data; 2 for discontinuous data, whose edges between nodes are
  // off by the whole jump and the fit's overshoot without anything growing.
  double blow_up_heights;
  bool reads_radius;  // --radius sets its size
};

// exp(-(dx·dx + dy·dy) / sigma), height 1, sigma the problem's width: the
// default, today's pulse (SIGMA), in the pulse's order of operations.
extern const InitialData kGaussian;

// The rows --initial takes, in the order the usage text names them.
extern const InitialData* const kInitialDataRows[3];

// The row of that --initial name; null for an unknown name.
[[nodiscard]] const InitialData* find_initial_data(const char* name);

// The slot of the slotted cylinder, in units of its radius R: width R/3,
// cut from the bottom of the disc up to R·5/3 above it (0.05 and 0.25 for
// R = 0.15).
constexpr double kSlotWidthPerRadius = 1.0 / 3.0;
constexpr double kSlotLengthPerRadius = 5.0 / 3.0;

}  // namespace adv
