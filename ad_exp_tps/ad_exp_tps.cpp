// ad_exp_tps: the two-dimensional linear advection equation
//     u_t + u_x + u_y = 0   on the unit square,
// by meshless collocation with the thin-plate spline r⁴·ln r at every node of
// an n × n grid plus a full quadratic polynomial, and forward-Euler steps that
// re-fit the expansion with the once-factored collocation matrix. The data is
// a Gaussian pulse of width sigma; its exact solution gives the initial and
// boundary values and the errors.
//
// Usage: ad_exp_tps [options] n sigma stept tmax   (ad_exp_tps --help)
// Prints a report on the standard output and writes six data files
// ("numerica", "real", "realnumerica" at t = 0; "numericat", "realt",
// "realnumericat" at the final time) into the working directory.
#include <cstdio>

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/nodal.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/output_status.h"
#include "ad_exp_tps/pulse.h"
#include "ad_exp_tps/rk4.h"
#include "ad_exp_tps/run.h"
#include "ad_exp_tps/stability.h"

int main(int argc, char** argv) {
  // Line by line, so a pipe or a file sees each line when it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);

  // 1. Options, if any, then the four run parameters, checked against the
  //    working range. Without options argv is read exactly as it stands.
  RunOptions options{};
  int first = 1;
  const OptionsOutcome outcome = parse_options(argc, argv, &options, &first);
  if (outcome != OptionsOutcome::kRun) return outcome == OptionsOutcome::kExitOk ? 0 : 1;
  RunArguments args{};
  if (!parse_run_arguments(argc - (first - 1), argv + (first - 1), &args)) return 1;
  SIGMA = args.sigma;
  if (options.stability) {  // the growth probe instead of the run
    const int status = run_stability_probe(args, options);
    return status != 0 ? status : output_status();
  }

  // 2. The run header, before anything is built.
  print_run_header(args.n, args.stept, args.tmax);

  // 3. The n × n mesh of the unit square, interior nodes first; with --fast,
  //    the fast solve for every fit (its factors rearranged once after Factor).
  Run run{};
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, args.n);
  if (options.fast) use_fast_solve(run);

  // 4. Collocation matrix, factored once; the fit of the pulse at t = 0.
  if (collocation_setup(run) > 0) {
    std::printf("ERROR:  la matriz de colocacion es singular, no se puede resolver\n\n");
    release_run(run);
    return 1;
  }

  // 5. Forward-Euler (or with --rk4 fourth-order Runge-Kutta) steps up to
  //    tmax, re-fitting with the stored factors (with --nodal, one product
  //    a step with the step formed once in nodal values).
  const RunResult result = options.nodal ? nodal_time_stepping(run, args.stept, args.tmax, options.rk4)
                           : options.rk4 ? rk4_time_stepping(run, args.stept, args.tmax)
                                         : time_stepping(run, args.stept, args.tmax);

  // 6. The final summary, a warning on stderr if the steps blew up, then
  //    every array given back.
  print_final_summary(args.n, args.stept, args.tmax, result);
  warn_if_blown_up(run, args, options);
  release_run(run);
  return output_status();  // 2 when a data file or the transcript was lost
}
