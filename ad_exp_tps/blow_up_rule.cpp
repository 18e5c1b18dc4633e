/*
 * Reduces a state to a few numbers in one pass over the nodes; the tests and the messages then
 * work from those numbers alone. Each message presumes that its matching test has already held.
 */
#include "ad_exp_tps/blow_up_rule.h"

#include <cmath>
#include <cstdio>

namespace adv {

StateSize measure_state(const Mesh& mesh, double t, const double* values, const Problem& problem) {
  // Starting from the initial height keeps the thresholds from shrinking as the pulse leaves the
  // square.
  StateSize s{0.0, problem.initial->height, true, true, problem.initial->blow_up_heights};
  for (int k = 0; k < mesh.n_total; ++k) {
    const double exact = exact_value(problem, mesh.x[k], mesh.y[k], t);
    s.values_finite = s.values_finite && std::isfinite(values[k]);
    s.exact_finite = s.exact_finite && std::isfinite(exact);
    s.height = std::fmax(s.height, std::fabs(exact));
    // fmax ignores a NaN operand, so a NaN value leaves the largest error untouched; only the
    // finite flags record it.
    s.largest_error = std::fmax(s.largest_error, std::fabs(exact - values[k]));
  }
  return s;
}

bool blown_up(const StateSize& size) {
  return !size.values_finite || size.largest_error > size.blow_up_heights * size.height;
}

bool inaccurate(const StateSize& size) {
  // With height 1 and factor 1, an error of 0.45 is inaccurate but not blown up. Asking blown_up
  // first catches a NaN state whose largest error is still small.
  return blown_up(size) || size.largest_error > kInaccurateFraction * size.height;
}

void describe_inaccuracy(const StateSize& size, char* text, std::size_t length) {
  std::snprintf(text, length,
                "the largest error %.3g passes %g of the data's height %.3g: the results are no "
                "longer accurate (not blown up: the data is not resolved, the time steps are too "
                "coarse or the basis is ill-conditioned)",
                size.largest_error, kInaccurateFraction, size.height);
}

void describe_blow_up(const StateSize& size, char* text, std::size_t length) {
  if (!size.values_finite) {
    std::snprintf(text, length, "a value is not finite");
  } else if (size.blow_up_heights == 1.0) {
    std::snprintf(text, length, "the largest error %.3g exceeds the pulse's height %.3g",
                  size.largest_error, size.height);
  } else {
    std::snprintf(text, length, "the largest error %.3g exceeds %g times the data's height %.3g",
                  size.largest_error, size.blow_up_heights, size.height);
  }
}

}  // namespace adv
