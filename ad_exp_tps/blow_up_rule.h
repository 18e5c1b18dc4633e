// When a run has blown up, or is inaccurate: the rule, apart from its warning
// (blow_up_warning.h).
//
// Advection carries the pulse without changing its size, so an error larger
// than the pulse's height is no longer an error of the scheme's accuracy but
// growth that the time steps amplified. The same rule marks a run blown up in
// the program's warning, in the pictures and in every sweep: the scripts look
// for the warning's prefix in the run's standard error stream.
#pragma once

#include <cstddef>

#include "ad_exp_tps/problem.h"
#include "varios1/varios1.h"

namespace adv {

// Inaccurate: the largest error passes this fraction of the height. Measured
// at the progress lines: 30 sound runs (n = 10 … 50, both schemes, every
// kernel, sigma 0.005 … 0.02, tmax 0.4 … 1) stay at or below 0.31 (n = 10,
// where the pulse is barely resolved); the multiquadric with shape 0.2 at
// n = 30, stept 0.005 (a crest of 1.9 at t = 0.4) passes it at t = 0.28 (0.45).
constexpr double kInaccurateFraction = 0.4;

// The size of a state against the exact pulse at its time.
struct StateSize {
  double largest_error;          // max over the nodes of |exact - value|
  double height;                 // max(1, the largest exact value at the nodes)
  bool values_finite;            // every value is finite
  bool exact_finite;             // every exact value is finite (not so for sigma NaN)
  double blow_up_heights = 1.0;  // the initial data's (InitialData::blow_up_heights)
};

// values (N = mesh.n_total nodal values at time t) against the problem's
// exact solution at the nodes (u_t for the default problem); the height is at
// least the initial data's.
[[nodiscard]] StateSize measure_state(const Mesh& mesh, double t, const double* values,
                                      const Problem& problem = Problem{});

// Blown up: a value is not finite, or the largest error exceeds the height
// (blow_up_heights times it for discontinuous data).
[[nodiscard]] bool blown_up(const StateSize& size);

// Inaccurate: the largest error passes kInaccurateFraction of the height
// (every blown-up state is inaccurate too).
[[nodiscard]] bool inaccurate(const StateSize& size);

// What failed, in the warning's words ("a value is not finite", "the largest
// error ... exceeds the pulse's height ..."), into text (length bytes; 128 hold it).
void describe_blow_up(const StateSize& size, char* text, std::size_t length);

// The inaccuracy warning's words after its time ("the largest error ...
// passes ..."), into text (length bytes; 320 hold them).
void describe_inaccuracy(const StateSize& size, char* text, std::size_t length);

}  // namespace adv
