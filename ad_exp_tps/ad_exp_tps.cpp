// ad_exp_tps: the two-dimensional linear advection equation
//     u_t + u_x + u_y = 0   on the unit square,
// by meshless collocation with the thin-plate spline r⁴·ln r (or the kernel
// --kernel names) at every node of an n × n grid plus a full quadratic
// polynomial, and forward-Euler steps that re-fit the expansion with the
// once-factored collocation matrix. The data is a Gaussian pulse of width
// sigma; its exact solution gives the initial and boundary values and the
// errors. --flow, --velocity, --initial and --boundary choose another
// velocity field, initial data and boundary (problem.h). --stencil K takes
// the derivatives from each node's K nearest nodes instead, one sparse
// operator for the whole run (local_run.h).
//
// Usage: ad_exp_tps [options] n sigma stept tmax   (ad_exp_tps --help)
// Prints a report on the standard output and writes six data files
// ("numerica", "real", "realnumerica" at t = 0; "numericat", "realt",
// "realnumericat" at the final time) into the working directory.
#include <cstdio>
#include <new>

#include "ad_exp_tps/arguments.h"
#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/options.h"
#include "ad_exp_tps/output_status.h"
#include "ad_exp_tps/pulse.h"
#include "ad_exp_tps/run_outputs.h"
#include "ad_exp_tps/run_report.h"
#include "ad_exp_tps/signals.h"
#include "ad_exp_tps/stability_report.h"
#include "ad_exp_tps/summary_note.h"
#include "advection/diagonal_cut.h"
#include "advection/local_run.h"
#include "advection/run.h"
#include "advection/schemes.h"
#include "libs/parallel/stack_room.h"
#include "varios1/allocation.h"

namespace {

// A failed request of the standard library's containers and strings ends
// the run as the checked allocators end it, not by an uncaught exception.
void end_without_memory() { adv::fail_no_memory_lf(ALLOC_HERE); }

int run_program(int argc, char** argv) {
  // 1. Options, if any, then the four run parameters, checked against the
  //    working range. Without options argv is read exactly as it stands.
  adv::RunOptions options{};
  int first = 1;
  const adv::OptionsOutcome outcome = adv::parse_options(argc, argv, &options, &first);
  if (outcome == adv::OptionsOutcome::kExitOk) return adv::output_status();  // --help, --version
  if (outcome == adv::OptionsOutcome::kRefused) return 1;
  adv::RunArguments args{};
  const bool local = adv::uses_local_method(options.local);  // --stencil
  const bool read =
      local ? adv::parse_local_run_arguments(argc - (first - 1), argv + (first - 1), options, &args)
            : adv::parse_run_arguments(argc - (first - 1), argv + (first - 1), &args);
  if (!read) return adv::refusal_status();
  SIGMA = args.sigma;
  options.problem.sigma = args.sigma;  // what every stage of the run reads
  char reason[adv::kReasonSize];
  if (adv::run_outputs_refused(args, options, reason, sizeof reason)) {
    std::fprintf(stderr, "ad_exp_tps: %s\n", reason);
    return 1;
  }
  if (first > 1) adv::print_run_note(options);  // what the options chose, on stderr
  if (options.stability) {                      // the growth probe instead of the run
    const int status = adv::run_stability_probe(args, options);
    return status != 0 ? status : adv::output_status();
  }
  if (options.spectrum) {  // the operator's eigenvalues instead of the run
    const int status = adv::run_spectrum_listing(args, options);
    return status != 0 ? status : adv::output_status();
  }

  // 2. The n × n mesh of the unit square, interior nodes first (or the node
  //    set and domain of --nodes and --domain, measured and named on
  //    stderr); a set with nodes too close together is refused.
  adv::Run run{};
  if (!adv::make_reported_nodes(options.nodes, args.n, &run.mesh)) return 1;

  // 3. The run header, before anything else is built (N nodes: n·n on the
  //    square); the basis (--kernel); with --fast, the fast solve for every
  //    fit (its factors rearranged once after Factor).
  adv::print_run_header(args.n, run.mesh.n_total, args.stept, args.tmax);
  run.basis = options.basis;
  run.problem = options.problem;  // --flow, --initial, --boundary, …
  run.domain = options.nodes.domain;
  if (options.fast) adv::use_fast_solve(run);
  // The blow-up check at every progress line, warned on stderr once; after
  // it what the options keep of the run (history, snapshots, run.json) and,
  // on a terminal, the progress bar.
  adv::BlowUpWatch watch{&run.mesh, args, options, false};
  watch.condition = &run.factors.condition;
  adv::RunOutputs outputs{};
  adv::start_run_outputs(&outputs, run, args, options, argc - 1, argv + 1,
                         adv::blow_up_observer(&watch));

  // 4. Collocation matrix, factored once; the fit of the initial data. With
  //    --stencil the local method's stencils, weights and sparse operator
  //    instead, the initial data the values themselves.
  adv::LocalMethod method;
  method.settings = options.local;
  const int factor_status = local ? (adv::local_setup(run, method), 0) : adv::collocation_setup(run);
  if (factor_status > 0) {
    std::fprintf(stderr, "ad_exp_tps: %s\n", adv::kSingularMatrix);
    adv::release_run(run);
    return adv::refusal_status();
  }
  if (factor_status == -2) {
    std::fprintf(stderr,
                 "ad_exp_tps: no memory to estimate the condition number: num.condi shows 0; "
                 "the factors are complete and the run goes on\n");
  }

  // 5. Forward-Euler (or with --rk4 fourth-order Runge-Kutta) steps up to
  //    tmax, re-fitting with the stored factors (with --nodal, one product
  //    a step with the step formed once in nodal values): the scheme's row
  //    of the table in schemes.h.
  const adv::TimeScheme& scheme = adv::choose_scheme(options.rk4, options.nodal, local);
  const adv::RunResult result = adv::run_scheme(scheme, run, args.stept, args.tmax);

  // 6. The blow-up check on the final state if no progress line warned,
  //    what the options keep, the final summary, then every array given back.
  adv::check_final_state(run, result.t, &watch);
  if (options.diagonal_points > 0)  // --diagonal: the cut between the nodes
    adv::save_diagonal_cut(run, result.t, *options.nodes.domain, options.diagonal_points);
  adv::finish_run_outputs(&outputs, run, result, watch);
  adv::print_final_summary(args.n, run.mesh.n_total, args.stept, args.tmax, result);
  if (options.summary) adv::print_summary_note(options, result);  // what ran, errors unrounded
  adv::release_run(run);
  return adv::output_status();  // 2 when a data file or the transcript was lost
}

}  // namespace

int main(int argc, char** argv) {
  // Line by line, so a pipe or a file sees each line when it is printed.
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  // A file-size limit fails a write instead of killing the run; an ending
  // signal removes the temporary in writing first.
  adv::install_signal_handlers();
  std::set_new_handler(&end_without_memory);
  // Under a small stack limit the run goes on a thread with room for it.
  int status = 1;
  if (!adv::with_stack_room([&] { status = run_program(argc, argv); })) {
    std::fprintf(stderr,
                 "ad_exp_tps: the stack has %lu KiB left and no thread with a larger one could "
                 "be started; raise the stack limit (ulimit -s)\n",
                 adv::stack_left() / 1024);
  }
  return status;
}
