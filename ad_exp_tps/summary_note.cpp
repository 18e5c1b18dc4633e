#include "ad_exp_tps/summary_note.h"

#include <cstdio>

namespace adv {

void print_summary_note(const RunOptions& options, const RunResult& result) {
  char ran[512];
  describe_run(options, ran, sizeof ran);
  std::fflush(stdout);  // after the summary, where both streams meet
  std::fprintf(stderr, "ad_exp_tps: summary: %s; t = %.17g, e_rms = %.17g, e_inf = %.17g\n", ran,
               result.t, result.e_rms, result.e_inf);
}

}  // namespace adv
