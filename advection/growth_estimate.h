// The growth per step of a linear step, by power iteration on the step
// itself, never on a formed matrix: forming A^-1·P·E rounds it and adds
// growth that the run does not have.
#pragma once

#include <cmath>

namespace adv {

// One homogeneous step: advance(context, state) overwrites `state` (size
// entries) with the state one step later, computed exactly as the time
// scheme computes a step but with every boundary row of its right-hand sides
// set to zero (no boundary data, no source). It must be linear in the state
// and may use scratch arrays of its own (reached through context), but no
// others. For the collocation schemes the state is the right-hand side of the
// fit: interior nodal values, boundary and polynomial rows 0; the growth is
// then measured on the field, not on coefficients whose scale the
// conditioning of the matrix sets (for RK4, whose state is the N nodal
// values, rk4_growth supplies its step the same way: a time scheme is one
// advance function and one GrowthAtStep).
struct HomogeneousStep {
  void (*advance)(void* context, double* state);
  void* context;
  int size;
};

// The probe's settings.
struct GrowthProbeSettings {
  unsigned long long seed;  // of the random start vector
  int min_steps;            // steps before convergence is tested
  int max_steps;            // the cap
  double tolerance;         // relative to |g - 1|, see estimate_growth
};

// 200 steps at most; converged when g - 1 is settled to 0.1 %.
constexpr GrowthProbeSettings kDefaultGrowthProbe = {20261222ULL, 20, 200, 1e-3};

struct GrowthEstimate {
  double g;       // growth per step
  double spread;  // change of g over the last kGrowthCheckEvery steps (0: exact)
  int steps;      // steps taken
  bool converged;
  bool overflowed = false;  // a step gave values that are not finite: g is +inf
  // |step(v) - v| for the unit start v: near rounding, the step is the
  // identity to rounding and no growth can be read from it (NaN: not taken).
  double first_change = NAN;
};

constexpr int kGrowthCheckEvery = 10;

// Power iteration on the step, accelerated: the iterates from one step of a
// seeded random vector are orthogonalised against each other (Arnoldi, in
// the 2-norm), and g is the spectral radius of the step on their span. The
// dominant eigenvalues come in complex-conjugate pairs and cluster in
// modulus, so plain norm ratios oscillate and creep for thousands of steps;
// the span resolves the outermost eigenvalues in tens to a hundred or two.
// Eigenvalues that crowd together near the largest modulus (RK4's slow modes
// near |R| = 1) are not separated in that many steps: g then creeps up and
// the probe ends unconverged.
// Every kGrowthCheckEvery steps g is re-evaluated; the probe stops once at
// least min_steps steps are done and g moved by at most
// tolerance·max(|g - 1|, 1e-4) since the last evaluation (converged), when
// the span stops growing (g exact), or after max_steps steps, or as soon as
// a step gives values that are not finite (overflowed). Obtains and
// gives back max_steps vectors of step.size entries and a few small
// matrices through the checked allocators.
[[nodiscard]] GrowthEstimate estimate_growth(const HomogeneousStep& step,
                                             const GrowthProbeSettings& settings);

}  // namespace adv
