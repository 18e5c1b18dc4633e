#include "ad_exp_tps/stability_trial.h"

#include <cmath>

#include "ad_exp_tps/blow_up_rule.h"
#include "ad_exp_tps/local_run.h"
#include "ad_exp_tps/schemes.h"
#include "varios1/varios1.h"

namespace adv {

namespace {

// What the observer keeps of a trial.
struct TrialWatch {
  const Mesh* mesh;
  const Problem* problem;
  TrialRun* trial;
};

// Records the state's ratio; ends the run at the first inaccurate state.
bool note_state(TrialWatch& watch, double t, const double* values) {
  const StateSize size = measure_state(*watch.mesh, t, values, *watch.problem);
  TrialRun& trial = *watch.trial;
  const double ratio = size.values_finite ? size.largest_error / size.height : INFINITY;
  trial.worst_ratio = std::fmax(trial.worst_ratio, ratio);
  if (!inaccurate(size)) return true;
  trial.sound = false;
  trial.failed_at = t;
  return false;
}

bool note_progress_line(void* context, double t, const double* values) {
  return note_state(*static_cast<TrialWatch*>(context), t, values);
}

}  // namespace

double round_down_to_two_digits(double h) {
  // Divided by a power of ten rather than multiplied by its inverse, so
  // that the result is the double nearest the two-digit decimal (0.0058, not
  // 0.0058000000000000005) and prints as it reads.
  // The product h·scale may round below a whole number that h already is
  // (0.0058·10⁴ = 57.999…): the next two-digit value is kept when it is
  // not above h.
  const double exponent = std::floor(std::log10(h)) - 1.0;
  if (exponent < 0.0) {
    const double scale = std::pow(10.0, -exponent);
    const double digits = std::floor(h * scale);
    return (digits + 1.0) / scale <= h ? (digits + 1.0) / scale : digits / scale;
  }
  const double unit = std::pow(10.0, exponent);
  const double digits = std::floor(h / unit);
  return (digits + 1.0) * unit <= h ? (digits + 1.0) * unit : digits * unit;
}

TrialRun trial_run(const TrialSetup& setup, double stept, double tmax) {
  TrialRun trial{stept, true, 0.0, NAN};
  Run run{};
  run.quiet = true;
  run.basis = setup.basis;
  run.problem = setup.problem;
  // The probe has built and checked this node set already.
  NodeSpacing spacing{};
  char reason[512];
  if (!make_run_nodes(setup.nodes, setup.n, &run.mesh, &spacing, reason, sizeof reason)) {
    trial.sound = false;
    trial.failed_at = 0.0;
    return trial;
  }
  run.domain = setup.nodes.domain;
  if (setup.fast) use_fast_solve(run);
  TrialWatch watch{&run.mesh, &run.problem, &trial};
  run.progress = ProgressObserver{note_progress_line, &watch};
  if (uses_local_method(setup.local)) {
    LocalMethod method;
    method.settings = setup.local;
    local_setup(run, method);
    const RunResult result = run_scheme(*setup.scheme, run, stept, tmax);
    if (trial.sound) note_state(watch, result.t, run.numerical);
  } else if (collocation_setup(run) > 0) {
    trial.sound = false;
    trial.failed_at = 0.0;
  } else {
    const RunResult result = run_scheme(*setup.scheme, run, stept, tmax);
    if (trial.sound) note_state(watch, result.t, run.numerical);
  }
  release_run(run);
  return trial;
}

MeasuredStep measure_recommended_step(const TrialSetup& setup, double guess, double tmax) {
  MeasuredStep m{false, NAN, TrialRun{NAN, false, NAN, NAN}, TrialRun{NAN, false, NAN, NAN}, 0};
  auto record = [&](const TrialRun& t) {
    if (t.sound && !(t.stept <= m.sound.stept)) m.sound = t;
    if (!t.sound && !(t.stept >= m.unsound.stept)) m.unsound = t;
  };
  auto run_at = [&](double h) {
    ++m.runs;
    const TrialRun t = trial_run(setup, h, tmax);
    record(t);
    return t;
  };
  double h = round_down_to_two_digits(std::fmin(guess, tmax));
  // Bracket: halve while unsound, double while sound.
  const TrialRun first = run_at(h);
  if (first.sound) {
    while (m.runs < kMaxTrialRuns / 2 && std::isnan(m.unsound.stept) && h < tmax) {
      h = round_down_to_two_digits(std::fmin(2.0 * h, tmax));
      run_at(h);
    }
  } else {
    while (m.runs < kMaxTrialRuns / 2 && std::isnan(m.sound.stept)) {
      h = round_down_to_two_digits(h / 2.0);
      run_at(h);
    }
  }
  // Narrow: the geometric middle, until unsound/sound <= 1.25.
  while (m.runs < kMaxTrialRuns && !std::isnan(m.sound.stept) && !std::isnan(m.unsound.stept) &&
         m.unsound.stept > 1.25 * m.sound.stept) {
    const double middle = round_down_to_two_digits(std::sqrt(m.sound.stept * m.unsound.stept));
    if (!(middle > m.sound.stept) || !(middle < m.unsound.stept)) break;
    run_at(middle);
  }
  m.found = !std::isnan(m.sound.stept);
  if (m.found) m.recommended = m.sound.stept;
  return m;
}

}  // namespace adv
