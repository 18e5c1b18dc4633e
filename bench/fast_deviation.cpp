// How far the --fast run ends from the exact one: both runs of the same case
// in this process, the final nodal values compared in full precision (the
// data files keep only seven digits), next to the exact run's e_inf.
//
// Usage: fast_deviation stept tmax n...      (sigma 0.01)
// Prints: n, steps, max |u_fast - u_exact|, e_inf of the exact run, ratio.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ad_exp_tps/pulse.h"
#include "advection/run.h"
#include "advection/schemes.h"
#include "libs/fast_solve/fast_solve.h"
#include "varios1/varios1.h"

using namespace adv;

namespace {

struct Outcome {
  std::vector<double> numerical;
  double e_inf;
};

// One quiet run: no transcript, no data files.
Outcome run_case(int n, double stept, double tmax, bool fast) {
  Run run{};
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  if (fast) {
    run.fast_solve = true;
  }
  run.quiet = true;
  if (collocation_setup(run) > 0) std::abort();
  const RunResult result = run_scheme(kEulerTimeScheme, run, stept, tmax);
  Outcome outcome{std::vector<double>(run.numerical, run.numerical + run.mesh.n_total),
                  result.e_inf};
  release_run(run);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: fast_deviation stept tmax n...\n");
    return 1;
  }
  const double stept = std::atof(argv[1]);
  const double tmax = std::atof(argv[2]);
  std::printf("%5s %12s %18s %14s %10s\n", "n", "stept", "max|fast-exact|", "e_inf exact", "ratio");
  for (int k = 3; k < argc; ++k) {
    const int n = std::atoi(argv[k]);
    const Outcome exact = run_case(n, stept, tmax, false);
    const Outcome fast = run_case(n, stept, tmax, true);
    double deviation = 0.0;
    for (size_t i = 0; i < exact.numerical.size(); ++i) {
      deviation = std::fmax(deviation, std::fabs(fast.numerical[i] - exact.numerical[i]));
    }
    std::printf("%5d %12g %18.3e %14.6e %10.1e\n", n, stept, deviation, exact.e_inf,
                deviation / exact.e_inf);
    std::fflush(stdout);
  }
  return 0;
}
