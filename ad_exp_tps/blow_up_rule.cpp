#include "ad_exp_tps/blow_up_rule.h"

#include <cmath>

namespace adv {

StateSize measure_state(const Mesh& mesh, double t, const double* values, const Problem& problem) {
  StateSize s{0.0, problem.initial->height, true, true, problem.initial->blow_up_heights};
  for (int k = 0; k < mesh.n_total; ++k) {
    const double exact = exact_value(problem, mesh.x[k], mesh.y[k], t);
    s.values_finite = s.values_finite && std::isfinite(values[k]);
    s.exact_finite = s.exact_finite && std::isfinite(exact);
    s.height = std::fmax(s.height, std::fabs(exact));
    s.largest_error = std::fmax(s.largest_error, std::fabs(exact - values[k]));
  }
  return s;
}

bool blown_up(const StateSize& size) {
  return !size.values_finite || size.largest_error > size.blow_up_heights * size.height;
}

bool inaccurate(const StateSize& size) {
  return blown_up(size) || size.largest_error > kInaccurateFraction * size.height;
}

}  // namespace adv
