// How far the --nodal run ends from the exact one: both runs of the same case
// in this process, the final nodal values compared in full precision (the
// data files keep only seven digits), with both runs' error norms.
//
// Usage: nodal_deviation stept tmax n...      (sigma 0.01)
// Prints: n, e_rms and e_inf of the exact and the --nodal run,
// max |u_nodal - u_exact|, and the growth per step g of the formed and of the
// implicit step at stept (the --stability probe); the --nodal note of each
// run goes to stderr. tmax 0 compares only the growths.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "advection/nodal.h"
#include "ad_exp_tps/pulse.h"
#include "advection/run.h"
#include "advection/schemes.h"
#include "advection/stability.h"
#include "varios1/varios1.h"

using namespace adv;

namespace {

struct Outcome {
  std::vector<double> numerical;
  RunResult result;
};

// One quiet run: no transcript, no data files.
Outcome run_case(int n, double stept, double tmax, bool nodal) {
  Run run{};
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  run.quiet = true;
  if (collocation_setup(run) > 0) std::abort();
  const RunResult result = run_scheme(choose_scheme(false, nodal), run, stept, tmax);
  Outcome outcome{std::vector<double>(run.numerical, run.numerical + run.mesh.n_total), result};
  release_run(run);
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: nodal_deviation stept tmax n...\n");
    return 1;
  }
  SIGMA = 0.01;
  const double stept = std::atof(argv[1]);
  const double tmax = std::atof(argv[2]);
  std::printf("%5s %10s %12s %12s %12s %12s %16s %12s %12s %9s\n", "n", "stept", "e_rms exact",
              "e_rms nodal", "e_inf exact", "e_inf nodal", "max|nodal-exact|", "g formed",
              "g implicit", "|diff|");
  for (int k = 3; k < argc; ++k) {
    const int n = std::atoi(argv[k]);
    const bool runs = tmax > 0.0;
    const Outcome exact = runs ? run_case(n, stept, tmax, false) : Outcome{{}, {0.0, NAN, NAN}};
    const Outcome nodal = runs ? run_case(n, stept, tmax, true) : exact;
    double deviation = runs ? 0.0 : NAN;
    for (size_t i = 0; i < exact.numerical.size(); ++i)
      deviation = std::fmax(deviation, std::fabs(nodal.numerical[i] - exact.numerical[i]));
    Run probe{};
    if (setup_probe_run(probe, n) > 0) std::abort();
    const GrowthEstimate formed = nodal_growth(probe, stept, kDefaultGrowthProbe);
    const GrowthEstimate implicit = euler_growth(probe, stept, kDefaultGrowthProbe);
    release_run(probe);
    std::printf("%5d %10g %12.4e %12.4e %12.4e %12.4e %16.2e %12.8f %12.8f %9.1e\n", n, stept,
                exact.result.e_rms, nodal.result.e_rms, exact.result.e_inf, nodal.result.e_inf,
                deviation, formed.g, implicit.g, std::fabs(formed.g - implicit.g));
    std::fflush(stdout);
  }
  return 0;
}
