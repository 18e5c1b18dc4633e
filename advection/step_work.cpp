/*
 * Releases a scheme's scratch and resets the record to null pointers, so a repeated call finds
 * nothing to free.
 */
#include "advection/step_work.h"

#include "varios1/allocation.h"

namespace adv {

void free_step_work(StepWork& work) {
  free_dvector_lf(work.u);
  free_dvector_lf(work.stage);
  free_dvector_lf(work.slope);
  free_dvector_lf(work.rk4.slope);
  free_dvector_lf(work.rk4.slope_sum);
  work = StepWork{};
}

}  // namespace adv
