#include "advection/initial_data.h"

#include <cmath>
#include <cstring>

#include "advection/problem.h"

namespace adv {

namespace {

// s = dx·dx + dy·dy, then exp(-s / sigma): the pulse's own steps, with the
// run's own width.
double gaussian(const Problem& problem, double dx, double dy) {
  const double s = dx * dx + dy * dy;
  return std::exp(-s / problem.sigma);
}

// ½(1 + cos(π r / R)) inside r < R, 0 beyond: continuous, with a jump in the
// second derivative at r = R.
double cosine_bell(const Problem& problem, double dx, double dy) {
  const double r = std::sqrt(dx * dx + dy * dy);
  if (!(r < problem.radius)) return 0.0;
  return 0.5 * (1.0 + std::cos(M_PI * r / problem.radius));
}

// 1 inside the disc r < R except in the slot |dx| < width/2, dy below
// length - R; 0 elsewhere.
double slotted_cylinder(const Problem& problem, double dx, double dy) {
  const double R = problem.radius;
  if (!(dx * dx + dy * dy < R * R)) return 0.0;
  const bool in_slot =
      std::fabs(dx) < 0.5 * kSlotWidthPerRadius * R && dy < kSlotLengthPerRadius * R - R;
  return in_slot ? 0.0 : 1.0;
}

constexpr InitialData kCosineBell = {"cosine-bell", cosine_bell, 1.0, 1.0, true};
constexpr InitialData kSlottedCylinder = {"slotted-cylinder", slotted_cylinder, 1.0, 2.0, true};

}  // namespace

const InitialData kGaussian = {"gaussian", gaussian, 1.0, 1.0, false};

const InitialData* const kInitialDataRows[3] = {&kGaussian, &kCosineBell, &kSlottedCylinder};

const InitialData* find_initial_data(const char* name) {
  for (const InitialData* row : kInitialDataRows) {
    if (std::strcmp(row->name, name) == 0) return row;
  }
  return nullptr;
}

}  // namespace adv
