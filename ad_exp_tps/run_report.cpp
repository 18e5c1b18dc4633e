/*
 * Prints the run's parameters before the work and again with the final errors after it, both
 * through one helper so that the two blocks match.
 */
#include "ad_exp_tps/run_report.h"

#include <cstdio>

#include "ad_exp_tps/pulse.h"

namespace adv {

namespace {

constexpr const char* kDashes = "-----------------------------------------------------";

// %f keeps six decimals: a stept of 0.0000001 shows as 0.000000.
void print_parameter_lines(int n, int nodes, double stept, double tmax) {
  std::printf("n           = %d , total(nxn) =%d\n", n, nodes);
  std::printf("sigma       = %f\n", SIGMA);
  std::printf("stept       = %f\n", stept);
  std::printf("tmax        = %f\n", tmax);
}

}  // namespace

void print_run_header(int n, int nodes, double stept, double tmax) {
  std::printf("%s\n", kDashes);
  print_parameter_lines(n, nodes, stept, tmax);
}

void print_final_summary(int n, int nodes, double stept, double tmax, const RunResult& result) {
  std::printf("%s\n", kDashes);
  std::printf("Advection - Explicit - TPS\n");
  print_parameter_lines(n, nodes, stept, tmax);
  // The time reached, not tmax: stepping by 0.4 while t < 1 ends at 1.2.
  std::printf("t=%f, e_rms       = %f\n", result.t, result.e_rms);
  std::printf("t=%f, e_inf       = %f\n", result.t, result.e_inf);
  std::printf("%s\n", kDashes);
}

}  // namespace adv
