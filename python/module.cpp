// The solver as a Python module: run() and stability() call the program's
// own stages and checks and hand the arrays over as NumPy arrays.
//
// Results are plain records: NumPy arrays and numbers, with the run's
// parameters, picklable (for multiprocessing sweeps) and as a dict. The
// program's warnings (a non-positive width, the condition estimate, a blown-up
// run) are Python warnings of the categories below, which a user can filter.
//
// The stages run with run.quiet (no transcript, no data files) and without
// the interpreter lock, on the program's thread pool. Runs on several Python
// threads go on at once, each with its own problem (sigma included) and
// thread count, and each gives the bits it gives alone; probes take turns
// (see probe_mutex).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pthread.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "advection/run_arguments.h"
#include "advection/basis.h"
#include "advection/blow_up_rule.h"
#include "advection/diagonal_cut.h"
#include "advection/node_choice.h"
#include "advection/history.h"
#include "advection/local_probe.h"
#include "advection/local_run.h"
#include "advection/observer_chain.h"
#include "advection/run_options.h"
#include "advection/problem_choice.h"
#include "advection/run.h"
#include "advection/run_memory.h"
#include "advection/run_record.h"
#include "advection/schemes.h"
#include "advection/stability.h"
#include "advection/version.h"
#include "libs/parallel/parallel.h"
#include "libs/parallel/stack_room.h"
#include "varios1/allocation.h"

using namespace adv;

namespace py = pybind11;

namespace {

// One probe at a time: its dense eigenvalues call the system LAPACK, whose
// safety for calls from several threads at once depends on how it was built.
// In a child forked while another thread held it, that thread is gone: the
// child makes the lock anew.
std::mutex* probe_mutex = new std::mutex;
void forget_inherited_probe_lock() { probe_mutex = new std::mutex; }
// Set on a thread inside a call, so that a progress callback that calls
// back in gets an exception instead of a run inside its own time loop.
thread_local bool holds_solver = false;

// The warning categories, made when the module is imported.
struct WarningCategories {
  PyObject* base;         // SolverWarning, a UserWarning
  PyObject* width;        // WidthWarning: sigma is no positive finite width
  PyObject* conditioning; // ConditionWarning: the estimate passes kIllConditioned
  PyObject* blow_up;      // BlowUpWarning: the program's blow-up rule failed
  PyObject* inaccuracy;   // InaccuracyWarning: its inaccuracy rule, short of a blow-up
};
WarningCategories categories{};

// Raises the warning; under an "error" filter the exception propagates.
void warn(PyObject* category, const std::string& text) {
  if (PyErr_WarnEx(category, text.c_str(), 1) != 0) throw py::error_already_set();
}

void warn_about_width(double sigma) {
  if (std::isfinite(sigma) && sigma > 0.0) return;
  warn(categories.width, "sigma = " + std::string(py::str(py::float_(sigma))) +
                             " is not a positive finite width: exp(-r^2/sigma) is no pulse of "
                             "height 1, and its errors say nothing");
}

void warn_about_condition(double condition) {
  if (!(condition > kIllConditioned)) return;
  char text[256];
  describe_ill_conditioning(condition, text, sizeof text);
  warn(categories.conditioning, text);
}

struct RunOutput {
  // The parameters of the run.
  int n;
  double sigma, stept, tmax;
  std::string scheme, kernel;
  std::optional<double> shape;
  bool fast, nodal;
  std::optional<std::string> flow, initial;
  std::optional<std::pair<double, double>> velocity, center;
  std::optional<double> radius, period;
  std::string boundary_set;
  py::object stencil, degree, phs, hyperviscosity;  // the local method's, as given (None: not)
  std::string nodes, domain;                        // the node set's
  std::optional<double> jitter;
  py::object seed, diagonal;                        // as given (None: not)
  py::array_t<double> x, y;
  py::array_t<bool> boundary;
  py::array_t<double> u0, exact0;  // t = 0
  py::array_t<double> u, exact;    // the final t
  double t;
  long long steps;
  double e_rms, e_inf, cond;
  double fill_distance, separation;  // of the node set
  // diagonal=M: the cut along x = y at the final t (None without it)
  py::object diagonal_x = py::none(), diagonal_u = py::none(), diagonal_exact = py::none();
  bool blown_up;
  std::optional<double> blown_up_at;  // the time the program's warning names
  py::dict record;                    // what the program writes to run.json
  py::dict history;                   // the columns of the program's history.txt
};

struct StabilityOutput {
  double g, g_estimate, omega, log10_amplification, amplification, recommended_step;
  bool converged;
  double probe_step, growth_rate, condition;
  bool no_step_cures;
};

// Numbers in messages and reprs with a point whatever numeric locale the
// caller set (locale.setlocale): the C one on this thread while it lives.
class PointNumbers {
 public:
  PointNumbers() : c_(newlocale(LC_NUMERIC_MASK, "C", duplocale(uselocale(nullptr)))) {
    if (c_ != nullptr) previous_ = uselocale(c_);
  }
  ~PointNumbers() {
    if (c_ == nullptr) return;
    uselocale(previous_);
    freelocale(c_);
  }
  PointNumbers(const PointNumbers&) = delete;
  PointNumbers& operator=(const PointNumbers&) = delete;

 private:
  locale_t c_;
  locale_t previous_ = nullptr;
};

// An integer (a Python int or anything with __index__, as NumPy's integer
// scalars) as the program reads n: saturated to the int range. Anything else
// raises TypeError naming the argument.
int saturated_int(const py::handle& value, const char* name) {
  if (!PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + " must be an integer, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  const py::int_ integer = py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
  if (!integer) throw py::error_already_set();
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(integer.ptr(), &overflow);
  if (overflow > 0 || v > INT_MAX) return INT_MAX;
  if (overflow < 0 || v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The basis of kernel and shape, with the program's checks of --kernel and
// --shape and their reasons.
Basis chosen_basis(const std::string& kernel, const std::optional<double>& shape) {
  char reason[kReasonSize];
  const Basis* found = nullptr;
  // The name is read as a C string: a NUL would cut it short ("tps4\0x").
  if (kernel.find('\0') != std::string::npos)
    throw py::value_error("kernel names hold no NUL character");
  if (!kernel_known(kernel.c_str(), &found, reason, sizeof reason)) throw py::value_error(reason);
  Basis basis = *found;
  if (shape) {
    const std::string text = py::str(py::float_(*shape));
    if (!shape_in_range(*shape, text.c_str(), reason, sizeof reason)) throw py::value_error(reason);
    basis.shape = *shape;
  }
  if (!kernel_and_shape_agree(basis, shape.has_value(), reason, sizeof reason))
    throw py::value_error(reason);
  return basis;
}

// The node set of nodes, domain, jitter and seed, with the program's checks
// of --nodes, --domain, --jitter and --seed and their reasons.
NodeChoice chosen_nodes(const std::string& nodes, const std::string& domain,
                        const std::optional<double>& jitter, const py::object& seed) {
  char reason[kReasonSize];
  NodeChoice choice;
  choice.given = true;
  if (!node_set_known(nodes.c_str(), &choice.set, reason, sizeof reason) ||
      !domain_known(domain.c_str(), &choice.domain, reason, sizeof reason))
    throw py::value_error(reason);
  if (jitter) {
    const std::string text = py::str(py::float_(*jitter));
    if (!jitter_in_range(text.c_str(), &choice.parameters.jitter, reason, sizeof reason))
      throw py::value_error(reason);
    choice.parameters.jitter = *jitter;
  }
  if (!seed.is_none()) {
    if (!py::isinstance<py::int_>(seed) || py::isinstance<py::bool_>(seed))
      throw py::type_error("seed must be an int or None");
    const std::string text = py::str(seed);
    if (!seed_readable(text.c_str(), &choice.parameters.seed, reason, sizeof reason))
      throw py::value_error(reason);
  }
  if (!node_set_reads_random(*choice.set, jitter.has_value() || !seed.is_none(), reason,
                             sizeof reason))
    throw py::value_error(reason);
  return choice;
}

// diagonal=M as --diagonal M checks it; 0 for None.
int diagonal_points_for(const py::object& diagonal) {
  if (diagonal.is_none()) return 0;
  if (!py::isinstance<py::int_>(diagonal) || py::isinstance<py::bool_>(diagonal))
    throw py::type_error("diagonal must be an int or None");
  const std::string text = py::str(diagonal);
  int points = 0;
  char reason[kReasonSize];
  if (!diagonal_points_readable(text.c_str(), &points, reason, sizeof reason))
    throw py::value_error(reason);
  return points;
}

// The run's nodes into *mesh, the program's refusal of a set with nodes too
// close as ValueError.
void make_nodes(const NodeChoice& choice, int n, Mesh* mesh, NodeSpacing* spacing) {
  char reason[512];
  if (!make_run_nodes(choice, n, mesh, spacing, reason, sizeof reason))
    throw py::value_error(reason);
}

// The scheme's row, as --rk4 and --nodal choose it.
const TimeScheme& chosen_scheme(const std::string& scheme, bool nodal) {
  if (scheme != "euler" && scheme != "rk4")
    throw py::value_error("scheme must be \"euler\" or \"rk4\", not \"" + scheme + "\"");
  return choose_scheme(scheme == "rk4", nodal);
}

// The problem's keywords as the program's options give them, with the same
// checks and reasons (None: the default).
struct ProblemKeywords {
  std::optional<std::string> flow;
  std::optional<std::pair<double, double>> velocity;
  std::optional<std::string> initial;
  std::optional<std::pair<double, double>> center;
  std::optional<double> radius;
  std::optional<double> period;
  std::string boundary;
};

Problem chosen_problem(const ProblemKeywords& k, double sigma) {
  ProblemChoice choice{};
  if (k.flow) choice.flow = k.flow->c_str();
  if (k.velocity) {
    choice.velocity_given = true;
    choice.velocity[0] = k.velocity->first;
    choice.velocity[1] = k.velocity->second;
  }
  if (k.initial) choice.initial = k.initial->c_str();
  if (k.center) {
    choice.center_given = true;
    choice.center[0] = k.center->first;
    choice.center[1] = k.center->second;
  }
  if (k.radius) {
    choice.radius_given = true;
    choice.radius = *k.radius;
  }
  if (k.period) {
    choice.period_given = true;
    choice.period = *k.period;
  }
  choice.boundary = k.boundary.c_str();
  Problem problem{};
  char reason[kReasonSize];
  if (!choose_problem(choice, &problem, reason, sizeof reason)) throw py::value_error(reason);
  problem.sigma = sigma;  // the call's own width, whatever another call holds
  return problem;
}

// The threads to run on: the program's default for None, else at least 1.
int threads_for(const py::object& threads) {
  if (threads.is_none()) return thread_count();
  if (!PyIndex_Check(threads.ptr())) throw py::type_error("threads must be an int or None");
  const int count = saturated_int(threads, "threads");
  if (count < 1) throw py::value_error("threads must be at least 1, not " + std::to_string(count));
  return count;
}

// The program's checks of the arguments and of the memory, as exceptions.
RunArguments checked_arguments(const py::object& n, double sigma, double stept, double tmax,
                               int threads) {
  const RunArguments args{saturated_int(n, "n"), sigma, stept, tmax};
  char reason[256];
  if (run_arguments_refused(args, reason, sizeof reason)) throw py::value_error(reason);
  if (run_memory_refused(args.n, threads, MemorySources{}, reason, sizeof reason)) {
    PyErr_SetString(PyExc_MemoryError, reason);
    throw py::error_already_set();
  }
  return args;
}

// The local method's settings from run()'s keywords, through the program's
// checks of --stencil, --degree, --phs and --hyperviscosity; stencil None
// leaves the global method.
LocalSettings local_settings(const py::object& stencil, const py::object& degree,
                             const py::object& phs, const py::object& hyperviscosity, bool fast,
                             bool nodal, const std::string& kernel,
                             const std::optional<double>& shape) {
  LocalSettings s;
  char reason[kReasonSize];
  const auto check = [&](bool accepted) {
    if (!accepted) throw py::value_error(reason);
  };
  const auto text_of = [](const py::object& value) { return std::string(py::str(value)); };
  if (!stencil.is_none()) check(set_stencil_size(text_of(stencil).c_str(), &s, reason, sizeof reason));
  if (!degree.is_none()) check(set_degree(text_of(degree).c_str(), &s, reason, sizeof reason));
  if (!phs.is_none()) check(set_phs(text_of(phs).c_str(), &s, reason, sizeof reason));
  if (!hyperviscosity.is_none()) {
    const py::tuple pair = hyperviscosity.cast<py::tuple>();
    if (pair.size() != 2) throw py::value_error("hyperviscosity must be a pair (K, GAMMA)");
    // Python's str of a float reads back as the same double.
    const std::string text = text_of(pair[0]) + "," + text_of(py::float_(pair[1]));
    check(set_hyperviscosity(text.c_str(), &s, reason, sizeof reason));
  }
  // The program's option names, so the reason is the program's.
  const char* global = fast    ? "--fast"
                       : nodal ? "--nodal"
                       : shape ? "--shape"
                       : kernel != kTps4Basis.name ? "--kernel"
                                          : nullptr;
  check(local_settings_agree(&s, global, reason, sizeof reason));
  return s;
}

// The local method's checks of the arguments and of the memory, as exceptions.
RunArguments checked_local_arguments(const py::object& n, double sigma, double stept, double tmax,
                                     const LocalSettings& settings, int threads) {
  const RunArguments args{saturated_int(n, "n"), sigma, stept, tmax};
  char reason[256];
  if (run_arguments_refused(args, reason, sizeof reason, kMaxLocalNodesPerSide))
    throw py::value_error(reason);
  const long long nodes = static_cast<long long>(args.n) * args.n;
  if (settings.stencil > nodes)
    throw py::value_error("stencil " + std::to_string(settings.stencil) + " needs at least as many nodes; n = " +
                          std::to_string(args.n) + " gives " + std::to_string(nodes));
  if (memory_need_refused(local_memory_bytes(static_cast<std::uint64_t>(nodes), settings, threads, false),
                          MemorySources{}, reason, sizeof reason)) {
    PyErr_SetString(PyExc_MemoryError, reason);
    throw py::error_already_set();
  }
  return args;
}

// What a library allocation that fails inside a call throws: pybind11 makes
// it a MemoryError with this reason.
struct NoMemory : std::bad_alloc {
  const char* what() const noexcept override { return "cannot allocate memory for the run"; }
};

// Gives a run's arrays back when a call ends by an exception (no memory).
class ReleasedOnError {
 public:
  explicit ReleasedOnError(Run& run) : run_(run), exceptions_(std::uncaught_exceptions()) {}
  ~ReleasedOnError() {
    if (std::uncaught_exceptions() > exceptions_) release_run(run_);
  }
  ReleasedOnError(const ReleasedOnError&) = delete;
  ReleasedOnError& operator=(const ReleasedOnError&) = delete;

 private:
  Run& run_;
  int exceptions_;
};

// The solver runs where the stack has room for it: on a thread of its own
// when the caller's is small (threading.stack_size); without one, this.
[[noreturn]] void raise_no_stack_room() {
  const std::string reason = "the thread's stack has " + std::to_string(stack_left() / 1024) +
                             " KiB left and no thread with a larger one could be started";
  PyErr_SetString(PyExc_MemoryError, reason.c_str());
  throw py::error_already_set();
}

void refuse_reentry() {
  if (holds_solver)
    throw std::runtime_error("run() and stability() cannot be called from a progress callback");
}

// One call's hold on the solver: its thread count on this thread (the
// problem it is given carries its sigma), and the mark against re-entry.
class SolverSession {
 public:
  explicit SolverSession(int threads) : threads_(threads) { holds_solver = true; }
  ~SolverSession() { holds_solver = false; }
  SolverSession(const SolverSession&) = delete;
  SolverSession& operator=(const SolverSession&) = delete;

 private:
  CallerThreadCount threads_;
};

// The observer of a run: at each progress line, the blow-up rule on the
// values the run holds there (as the program's warning checks it), then
// pending signals (Ctrl-C) and the user's callback(t, steps so far), with
// the interpreter lock held for just those. Whatever they raise ends the
// loop and is kept here.
struct ProgressContext {
  const Mesh* mesh;
  const Problem* problem;
  py::object callback;  // None: no callback
  long long interval;   // steps between progress lines
  long long lines = 0;
  std::exception_ptr error{};
  std::optional<double> blown_up_at{};  // the first progress line (or final state) that failed
  StateSize blown_up_size{};          // the state there
  std::optional<double> inaccurate_at{};  // the first that was inaccurate but not blown up
  StateSize inaccurate_size{};
};

// The shared rule on the state at t, once: later states are not looked at.
void check_blow_up(ProgressContext& progress, double t, const double* values) {
  if (progress.blown_up_at) return;
  const StateSize size = measure_state(*progress.mesh, t, values, *progress.problem);
  if (!blown_up(size)) {
    if (inaccurate(size) && !progress.inaccurate_at) {
      progress.inaccurate_at = t;
      progress.inaccurate_size = size;
    }
    return;
  }
  progress.blown_up_at = t;
  progress.blown_up_size = size;
}

bool notify_progress(void* context, double t, const double* values) {
  ProgressContext& progress = *static_cast<ProgressContext*>(context);
  check_blow_up(progress, t, values);
  py::gil_scoped_acquire gil;
  try {
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!progress.callback.is_none()) progress.callback(t, progress.lines * progress.interval);
  } catch (...) {
    progress.error = std::current_exception();
    return false;
  }
  ++progress.lines;
  return true;
}

// Steps of stept from 0 that the time loop took to reach t_final.
long long steps_to(double t_final, double stept) {
  long long steps = 0;
  for (double t = 0.0; t < t_final; t = t + stept) ++steps;
  return steps;
}

// The history's rows as columns: NumPy arrays of the numbers, lists of the
// state and line words.
py::dict history_columns(const History& history) {
  const std::size_t count = history.rows.size();
  const char* names[7] = {"t", "e_rms", "e_inf", "largest", "smallest", "mass", "exact_mass"};
  double HistoryRow::*fields[7] = {
      &HistoryRow::t,        &HistoryRow::e_rms, &HistoryRow::e_inf,     &HistoryRow::largest,
      &HistoryRow::smallest, &HistoryRow::mass,  &HistoryRow::exact_mass};
  py::dict columns;
  for (int c = 0; c < 7; ++c) {
    py::array_t<double> column(static_cast<py::ssize_t>(count));
    double* data = column.mutable_data();
    for (std::size_t k = 0; k < count; ++k) data[k] = history.rows[k].*fields[c];
    columns[names[c]] = column;
  }
  py::list state, line;
  for (const HistoryRow& row : history.rows) {
    state.append(history_state(row));
    line.append(row.final ? "final" : "progress");
  }
  columns["state"] = state;
  columns["line"] = line;
  return columns;
}

// A NumPy array that takes over a vector of the checked allocators; the
// vector's pointer is cleared so that release_run leaves it alone.
py::array_t<double> adopt(double*& data, int count) {
  py::capsule owner(data, [](void* p) { free_dvector_lf(static_cast<double*>(p)); });
  py::array_t<double> array(count, data, owner);
  data = nullptr;
  return array;
}

// The blow-up warning: when, how large, and what to try (the program's
// advice, in the module's words).
void warn_about_blow_up(const RunOutput& out, const StateSize& size, bool local) {
  if (!out.blown_up_at) return;
  char what[128];
  describe_blow_up(size, what, sizeof what);
  char text[512];
  if (!size.exact_finite) {
    std::snprintf(text, sizeof text, "blown up at t = %f: %s; the pulse itself is not finite",
                  *out.blown_up_at, what);
  } else {
    const bool rk4 = out.scheme == "rk4";
    char basis[96] = "";
    if (out.kernel != kTps4Basis.name) {
      const int used = std::snprintf(basis, sizeof basis, ", kernel=\"%s\"", out.kernel.c_str());
      if (out.shape && used > 0 && used < static_cast<int>(sizeof basis))
        std::snprintf(basis + used, sizeof basis - used, ", shape=%g", *out.shape);
    }
    char call[256];
    std::snprintf(call, sizeof call, "stability(%d, %g, %g, %g%s%s)", out.n, out.sigma, out.stept,
                  out.tmax, rk4 ? ", scheme=\"rk4\"" : "", basis);
    // As the program: an ill-conditioned basis can grow errors at any step.
    if (!local && out.cond > kIllConditioned) {
      std::snprintf(text, sizeof text,
                    "blown up at t = %f: %s: errors grow; the condition estimate %.1e passes %.0e, "
                    "so the basis itself may grow them at any step: see %s and try a smaller "
                    "shape, another kernel or fewer nodes before a smaller stept",
                    *out.blown_up_at, what, out.cond, kIllConditioned, call);
    } else {
      std::snprintf(text, sizeof text,
                    "blown up at t = %f: %s: the time steps amplify errors; see %s and try a "
                    "smaller stept%s",
                    *out.blown_up_at, what, call, rk4 ? "" : " or scheme=\"rk4\"");
    }
  }
  warn(categories.blow_up, text);
}

// The inaccuracy warning, in the program's words.
void warn_about_inaccuracy(const ProgressContext& progress) {
  if (!progress.inaccurate_at) return;
  char what[320];
  describe_inaccuracy(progress.inaccurate_size, what, sizeof what);
  char text[400];
  std::snprintf(text, sizeof text, "inaccurate at t = %f: %s", *progress.inaccurate_at, what);
  warn(categories.inaccuracy, text);
}

RunOutput run(const py::object& n_value, double sigma, double stept, double tmax,
              const std::string& scheme, bool fast, bool nodal, const std::string& kernel,
              const std::optional<double>& shape, const std::optional<std::string>& flow,
              const std::optional<std::pair<double, double>>& velocity,
              const std::optional<std::string>& initial,
              const std::optional<std::pair<double, double>>& center,
              const std::optional<double>& radius, const std::optional<double>& period,
              const std::string& boundary_set, const py::object& threads_value,
              const py::object& callback,
              const std::string& nodes, const std::string& domain,
              const std::optional<double>& jitter, const py::object& seed,
              const py::object& diagonal, const py::object& stencil, const py::object& degree,
              const py::object& phs, const py::object& hyperviscosity) {
  const PointNumbers point_numbers;
  refuse_reentry();
  const TimeScheme& time_scheme = chosen_scheme(scheme, nodal);
  if (nodal && fast) throw py::value_error("--nodal and --fast cannot be combined");
  const Basis basis = chosen_basis(kernel, shape);
  const NodeChoice node_choice = chosen_nodes(nodes, domain, jitter, seed);
  const Problem problem = chosen_problem(
      ProblemKeywords{flow, velocity, initial, center, radius, period, boundary_set}, sigma);
  const int threads = threads_for(threads_value);
  LocalMethod method;  // stencil given: the local method
  method.settings = local_settings(stencil, degree, phs, hyperviscosity, fast, nodal, kernel, shape);
  const bool local = uses_local_method(method.settings);
  const RunArguments args =
      local ? checked_local_arguments(n_value, sigma, stept, tmax, method.settings, threads)
            : checked_arguments(n_value, sigma, stept, tmax, threads);
  if (!callback.is_none() && !PyCallable_Check(callback.ptr()))
    throw py::type_error("progress must be callable or None");
  warn_about_width(sigma);
  const int cut_points = diagonal_points_for(diagonal);
  if (cut_points > 0 && local) throw py::value_error(kDiagonalNeedsExpansion);

  Run run{};
  NodeSpacing spacing{};
  make_nodes(node_choice, args.n, &run.mesh, &spacing);
  run.domain = node_choice.domain;
  const int N = run.mesh.n_total;
  RunOutput out{};
  out.n = args.n;
  out.sigma = sigma;
  out.stept = stept;
  out.tmax = tmax;
  out.scheme = scheme;
  out.kernel = kernel;
  out.shape = shape;
  out.fast = fast;
  out.nodal = nodal;
  out.flow = flow;
  out.velocity = velocity;
  out.initial = initial;
  out.center = center;
  out.radius = radius;
  out.period = period;
  out.boundary_set = boundary_set;
  out.stencil = stencil;
  out.degree = degree;
  out.phs = phs;
  out.hyperviscosity = hyperviscosity;
  out.nodes = nodes;
  out.domain = domain;
  out.jitter = jitter;
  out.seed = seed;
  out.diagonal = diagonal;
  out.fill_distance = spacing.fill;
  out.separation = spacing.separation;
  out.u0 = py::array_t<double>(N);
  out.exact0 = py::array_t<double>(N);
  out.boundary = py::array_t<bool>(N);
  double* u0 = out.u0.mutable_data();
  double* exact0 = out.exact0.mutable_data();
  bool* boundary = out.boundary.mutable_data();
  double* cut_x = nullptr;
  double* cut_y = nullptr;
  double* cut_u = nullptr;
  double* cut_exact = nullptr;
  if (cut_points > 0) {
    py::array_t<double> arrays[4] = {py::array_t<double>(cut_points), py::array_t<double>(cut_points),
                                     py::array_t<double>(cut_points),
                                     py::array_t<double>(cut_points)};
    cut_x = arrays[0].mutable_data();
    cut_y = arrays[1].mutable_data();
    cut_u = arrays[2].mutable_data();
    cut_exact = arrays[3].mutable_data();
    out.diagonal_x = arrays[0];
    out.diagonal_u = arrays[2];
    out.diagonal_exact = arrays[3];
  }
  ProgressContext progress{&run.mesh, &run.problem, callback, progress_interval(stept, tmax)};
  History history;
  history.mesh = &run.mesh;
  history.problem = &run.problem;
  ObserverChain chain;
  RunRecord record;
  record.from_module = true;
  record.args = args;
  record.options.rk4 = scheme == "rk4";
  record.options.nodal = nodal;
  record.options.fast = fast;
  record.options.basis = basis;
  record.options.shape_given = shape.has_value();
  record.options.problem = problem;
  record.options.nodes = node_choice;
  record.options.diagonal_points = cut_points;
  record.threads = threads;
  std::string record_text;
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  bool started = false;
  {
    py::gil_scoped_release unlocked;
    started = with_stack_room([&] {
      SolverSession session(threads);
      const ReleasedOnError released(run);
      run.quiet = true;
      run.basis = basis;
      run.problem = problem;
      if (fast) use_fast_solve(run);
      chain_observer(&chain, ProgressObserver{notify_progress, &progress});
      chain_observer(&chain, history_observer(&history));
      run.progress = chained_observers(&chain);
      if (local) {
        local_setup(run, method);
      } else {
        status = collocation_setup(run);
      }
      if (status <= 0) {
        std::memcpy(u0, run.numerical, N * sizeof(double));
        std::memcpy(exact0, run.exact, N * sizeof(double));
        const RunResult result =
            run_scheme(local ? choose_scheme(scheme == "rk4", false, true) : time_scheme, run,
                       stept, tmax);
        out.t = result.t;
        out.e_rms = result.e_rms;
        out.e_inf = result.e_inf;
        out.steps = steps_to(result.t, stept);
        check_blow_up(progress, result.t, run.numerical);
        out.blown_up_at = progress.blown_up_at;
        out.blown_up = progress.blown_up_at.has_value();
        for (int k = 0; k < N; ++k) boundary[k] = run.mesh.boundary[k] != 0;
        if (cut_points > 0)
          evaluate_diagonal_cut(run, result.t, *run.domain, cut_points, cut_x, cut_y, cut_u,
                                cut_exact);
        record_final_history(&history, run, result.t);
        record.condition = run.factors.condition;
        record.result = result;
        record.steps = out.steps;
        record.blown_up = out.blown_up;
        for (const HistoryRow& row : history.rows)
          record.inaccurate = record.inaccurate || row.inaccurate;
        record.wall_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        record_text = run_record_json(record);
      }
      out.cond = local ? method.weights.largest_condition : run.factors.condition;
      if (status > 0 || progress.error) release_run(run);
    });
  }
  if (!started) {
    release_run(run);  // the nodes, built before
    raise_no_stack_room();
  }
  if (status > 0) throw std::runtime_error(kSingularMatrix);
  if (progress.error) std::rethrow_exception(progress.error);
  out.record = py::module_::import("json").attr("loads")(record_text);
  out.history = history_columns(history);
  out.x = adopt(run.mesh.x, N);
  out.y = adopt(run.mesh.y, N);
  out.u = adopt(run.numerical, N);
  out.exact = adopt(run.exact, N);
  release_run(run);
  if (!local) warn_about_condition(out.cond);  // as the program: not of the local systems
  warn_about_inaccuracy(progress);
  warn_about_blow_up(out, progress.blown_up_size, local);
  return out;
}

// The probe's report as the program states it: g and the amplification
// only where the program prints them (growth_shown), NaN otherwise.
StabilityOutput stability(const py::object& n_value, double sigma, double stept, double tmax,
                          const std::string& scheme, bool nodal, const std::string& kernel,
                          const std::optional<double>& shape,
                          const std::optional<std::string>& flow,
                          const std::optional<std::pair<double, double>>& velocity,
                          const std::optional<std::string>& initial,
                          const std::optional<std::pair<double, double>>& center,
                          const std::optional<double>& radius, const std::optional<double>& period,
                          const std::string& boundary, const py::object& threads_value,
                          const std::string& nodes, const std::string& domain,
                          const std::optional<double>& jitter, const py::object& seed,
                          const py::object& stencil, const py::object& degree,
                          const py::object& phs, const py::object& hyperviscosity) {
  const PointNumbers point_numbers;
  refuse_reentry();
  const Basis basis = chosen_basis(kernel, shape);
  const NodeChoice node_choice = chosen_nodes(nodes, domain, jitter, seed);
  const Problem problem =
      chosen_problem(ProblemKeywords{flow, velocity, initial, center, radius, period, boundary},
                     sigma);
  const int threads = threads_for(threads_value);
  // stencil given: the local method's probe and trial runs.
  const LocalSettings local_method =
      local_settings(stencil, degree, phs, hyperviscosity, false, nodal, kernel, shape);
  const bool local = uses_local_method(local_method);
  const TimeScheme& global_scheme = chosen_scheme(scheme, nodal);  // the name checked here
  const TimeScheme& time_scheme = local ? choose_scheme(scheme == "rk4", false, true) : global_scheme;
  const ProbedScheme& probed = *time_scheme.probed;
  const RunArguments args =
      local ? checked_local_arguments(n_value, sigma, stept, tmax, local_method, threads)
            : checked_arguments(n_value, sigma, stept, tmax, threads);
  if (!(tmax > 0.0)) throw py::value_error(kProbeNeedsSteps);
  warn_about_width(sigma);

  int status = 0;
  double condition = 0.0;
  StabilityReport report{};
  Run run{};
  NodeSpacing spacing{};
  make_nodes(node_choice, args.n, &run.mesh, &spacing);
  run.domain = node_choice.domain;
  bool started = false;
  {
    py::gil_scoped_release unlocked;
    started = with_stack_room([&] {
      const std::lock_guard<std::mutex> probe_lock(*probe_mutex);
      SolverSession session(threads);
      const ReleasedOnError released(run);
      run.quiet = true;
      run.basis = basis;
      run.problem = problem;
      LocalMethod method;
      method.settings = local_method;
      if (local) {
        setup_local_probe_on_mesh(run, method);
      } else {
        status = setup_probe_on_mesh(run);
        condition = run.factors.condition;
      }
      if (status <= 0) report = assess_stability(run, stept, tmax, probed);
      release_run(run);
      method = LocalMethod{};
      if (status <= 0)
        recommend_by_trial(report,
                           TrialSetup{args.n, basis, problem, false, &time_scheme, node_choice,
                                      local_method},
                           stept, tmax);
    });
  }
  if (!started) {
    release_run(run);  // the nodes, built before
    raise_no_stack_room();
  }
  if (status > 0) throw std::runtime_error(kSingularMatrix);
  if (!local) warn_about_condition(condition);  // as the program: not of the local systems
  if (!report.measurable) {
    char reason[256];
    format_unmeasurable(stept, report.at_step, reason, sizeof reason);
    throw py::value_error(reason);
  }
  const bool shown = growth_shown(report, probed, stept);
  const double log10_amplification = shown ? report.log10_amplification : NAN;
  return StabilityOutput{shown ? report.at_step.g : NAN,
                         report.at_step.g,
                         report.omega,
                         log10_amplification,
                         std::pow(10.0, log10_amplification),
                         report.trial.found ? report.trial.recommended : NAN,
                         report.at_step.converged,
                         report.recommended_step,
                         report.growth_rate,
                         report.condition,
                         report.no_step_cures};
}

// The grid position j * n + i of each node (x_i = i h, y_j = j h, h = 1/(n-1)):
// the mesh's coordinates are exact multiples of h, so rounding finds them.
std::vector<int> grid_positions(const RunOutput& r) {
  const int N = r.n * r.n;
  const double* x = r.x.data();
  const double* y = r.y.data();
  std::vector<int> position(N);
  for (int k = 0; k < N; ++k) {
    const long i = std::lround(x[k] * (r.n - 1));
    const long j = std::lround(y[k] * (r.n - 1));
    position[k] = static_cast<int>(j * r.n + i);
  }
  return position;
}

// values (N entries in mesh order) as an n × n array G with G[j, i] at (x_i, y_j).
template <typename T>
py::array_t<T> on_grid_as(const RunOutput& r, const py::array_t<T>& values) {
  const std::vector<int> position = grid_positions(r);
  py::array_t<T> grid({r.n, r.n});
  T* out = grid.mutable_data();
  const T* in = values.data();
  for (std::size_t k = 0; k < position.size(); ++k) out[position[k]] = in[k];
  return grid;
}

py::array on_grid(const RunOutput& r, const std::string& name) {
  if (r.nodes != "grid" || r.domain != "square")
    throw py::value_error("on_grid: the nodes are " + r.nodes + " nodes on the " + r.domain +
                          ", not the n x n grid: use x, y and the node arrays");
  if (name == "boundary") return on_grid_as(r, r.boundary);
  const std::pair<const char*, const py::array_t<double>*> fields[] = {
      {"x", &r.x}, {"y", &r.y}, {"u0", &r.u0}, {"exact0", &r.exact0}, {"u", &r.u},
      {"exact", &r.exact}};
  for (const auto& [field, values] : fields)
    if (name == field) return on_grid_as(r, *values);
  throw py::value_error("on_grid: no node array \"" + name +
                        "\" (x, y, boundary, u0, exact0, u, exact)");
}

// The record as a dict of plain values: what pickling keeps.
py::dict record_as_dict(const RunOutput& r) {
  py::dict d;
  d["n"] = r.n;
  d["sigma"] = r.sigma;
  d["stept"] = r.stept;
  d["tmax"] = r.tmax;
  d["scheme"] = r.scheme;
  d["fast"] = r.fast;
  d["kernel"] = r.kernel;
  d["shape"] = py::cast(r.shape);
  d["nodal"] = r.nodal;
  d["flow"] = py::cast(r.flow);
  d["velocity"] = py::cast(r.velocity);
  d["initial"] = py::cast(r.initial);
  d["center"] = py::cast(r.center);
  d["radius"] = py::cast(r.radius);
  d["period"] = py::cast(r.period);
  d["boundary_set"] = r.boundary_set;
  d["stencil"] = r.stencil;
  d["degree"] = r.degree;
  d["phs"] = r.phs;
  d["hyperviscosity"] = r.hyperviscosity;
  d["nodes"] = r.nodes;
  d["domain"] = r.domain;
  d["jitter"] = py::cast(r.jitter);
  d["seed"] = r.seed;
  d["diagonal"] = r.diagonal;
  d["fill_distance"] = r.fill_distance;
  d["separation"] = r.separation;
  d["diagonal_x"] = r.diagonal_x;
  d["diagonal_u"] = r.diagonal_u;
  d["diagonal_exact"] = r.diagonal_exact;
  d["x"] = r.x;
  d["y"] = r.y;
  d["boundary"] = r.boundary;
  d["u0"] = r.u0;
  d["exact0"] = r.exact0;
  d["u"] = r.u;
  d["exact"] = r.exact;
  d["t"] = r.t;
  d["steps"] = r.steps;
  d["e_rms"] = r.e_rms;
  d["e_inf"] = r.e_inf;
  d["cond"] = r.cond;
  d["blown_up"] = r.blown_up;
  d["blown_up_at"] = r.blown_up_at ? py::object(py::float_(*r.blown_up_at)) : py::object(py::none());
  d["record"] = r.record;
  d["history"] = r.history;
  return d;
}

RunOutput record_from(const py::dict& d) {
  RunOutput r{};
  r.n = d["n"].cast<int>();
  r.sigma = d["sigma"].cast<double>();
  r.stept = d["stept"].cast<double>();
  r.tmax = d["tmax"].cast<double>();
  r.scheme = d["scheme"].cast<std::string>();
  r.fast = d["fast"].cast<bool>();
  r.kernel = d["kernel"].cast<std::string>();
  r.shape = d["shape"].cast<std::optional<double>>();
  r.nodal = d["nodal"].cast<bool>();
  r.flow = d["flow"].cast<std::optional<std::string>>();
  r.velocity = d["velocity"].cast<std::optional<std::pair<double, double>>>();
  r.initial = d["initial"].cast<std::optional<std::string>>();
  r.center = d["center"].cast<std::optional<std::pair<double, double>>>();
  r.radius = d["radius"].cast<std::optional<double>>();
  r.period = d["period"].cast<std::optional<double>>();
  r.boundary_set = d["boundary_set"].cast<std::string>();
  r.stencil = d["stencil"];
  r.degree = d["degree"];
  r.phs = d["phs"];
  r.hyperviscosity = d["hyperviscosity"];
  r.nodes = d["nodes"].cast<std::string>();
  r.domain = d["domain"].cast<std::string>();
  r.jitter = d["jitter"].cast<std::optional<double>>();
  r.seed = d["seed"];
  r.diagonal = d["diagonal"];
  r.fill_distance = d["fill_distance"].cast<double>();
  r.separation = d["separation"].cast<double>();
  r.diagonal_x = d["diagonal_x"];
  r.diagonal_u = d["diagonal_u"];
  r.diagonal_exact = d["diagonal_exact"];
  r.x = d["x"].cast<py::array_t<double>>();
  r.y = d["y"].cast<py::array_t<double>>();
  r.boundary = d["boundary"].cast<py::array_t<bool>>();
  r.u0 = d["u0"].cast<py::array_t<double>>();
  r.exact0 = d["exact0"].cast<py::array_t<double>>();
  r.u = d["u"].cast<py::array_t<double>>();
  r.exact = d["exact"].cast<py::array_t<double>>();
  r.t = d["t"].cast<double>();
  r.steps = d["steps"].cast<long long>();
  r.e_rms = d["e_rms"].cast<double>();
  r.e_inf = d["e_inf"].cast<double>();
  r.cond = d["cond"].cast<double>();
  r.blown_up = d["blown_up"].cast<bool>();
  r.blown_up_at = d["blown_up_at"].cast<std::optional<double>>();
  r.record = d["record"].cast<py::dict>();
  r.history = d["history"].cast<py::dict>();
  return r;
}

// A warning category ad_exp_tps.<name>, a subclass of base, in the module.
PyObject* add_category(py::module_& m, const char* name, PyObject* base, const char* doc) {
  const std::string qualified = std::string("ad_exp_tps.") + name;
  PyObject* category = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (category == nullptr) throw py::error_already_set();
  m.add_object(name, py::handle(category));
  return category;
}

}  // namespace

PYBIND11_MODULE(ad_exp_tps, m) {
  pthread_atfork(nullptr, nullptr, &forget_inherited_probe_lock);
  // Memory that runs out inside a call ends the call with MemoryError, not
  // the interpreter.
  set_no_memory_handler([] { throw NoMemory(); });
  // Each function's docstring starts with its signature in the interpreter's
  // own form ("name(...)\n--\n\n"), so that inspect.signature reads it.
  py::options options;
  options.disable_function_signatures();
  m.attr("__version__") = kVersionNumber;
  categories.base = add_category(m, "SolverWarning", PyExc_UserWarning,
                                 "A warning of the solver: the category of every other one.");
  categories.width = add_category(m, "WidthWarning", categories.base,
                                  "sigma is not a positive finite width: the errors say nothing.");
  categories.conditioning =
      add_category(m, "ConditionWarning", categories.base,
                   "The condition estimate passes 1e14: the fit has lost most of its digits.");
  categories.blow_up =
      add_category(m, "BlowUpWarning", categories.base,
                   "The run blew up: a value not finite, or an error beyond the pulse's height.");
  categories.inaccuracy = add_category(
      m, "InaccuracyWarning", categories.base,
      "The run is no longer accurate (its error passes a share of the data's height) but has not "
      "blown up.");
  m.doc() =
      "2-D linear advection u_t + u_x + u_y = 0 on the unit square by radial-basis "
      "collocation (thin-plate splines or the multiquadric): the solver's runs and its stability "
      "probe, results as NumPy arrays, the same bits as the program.";

  py::class_<RunOutput>(m, "RunResult",
                        "What run() returns: the run's parameters, its node arrays in mesh order "
                        "(interior nodes first, then the boundary; on_grid() gives them as n x n "
                        "grids) and its numbers. Picklable; to_dict() gives the same record.")
      .def_readonly("n", &RunOutput::n, "nodes per side")
      .def_readonly("sigma", &RunOutput::sigma, "the pulse's width")
      .def_readonly("stept", &RunOutput::stept, "the time step")
      .def_readonly("tmax", &RunOutput::tmax, "the end time asked for")
      .def_readonly("scheme", &RunOutput::scheme, "\"euler\" or \"rk4\"")
      .def_readonly("fast", &RunOutput::fast, "whether the faster solve was used")
      .def_readonly("kernel", &RunOutput::kernel, "the kernel's name")
      .def_readonly("shape", &RunOutput::shape, "the multiquadric's shape c, or None")
      .def_readonly("nodal", &RunOutput::nodal, "whether the step was formed in nodal values")
      .def_readonly("flow", &RunOutput::flow, "the flow asked for, or None")
      .def_readonly("velocity", &RunOutput::velocity, "the constant velocity asked for, or None")
      .def_readonly("initial", &RunOutput::initial, "the initial data asked for, or None")
      .def_readonly("center", &RunOutput::center, "the initial data's centre asked for, or None")
      .def_readonly("radius", &RunOutput::radius, "the initial data's radius asked for, or None")
      .def_readonly("period", &RunOutput::period, "the flow's period asked for, or None")
      .def_readonly("boundary_set", &RunOutput::boundary_set,
                    "the boundary keyword: where exact values were imposed")
      .def_readonly("stencil", &RunOutput::stencil, "the local method's stencil, or None")
      .def_readonly("degree", &RunOutput::degree, "the local method's degree as given, or None")
      .def_readonly("phs", &RunOutput::phs, "the local method's spline power as given, or None")
      .def_readonly("hyperviscosity", &RunOutput::hyperviscosity,
                    "the local method's (K, GAMMA) as given, or None")
      .def_readonly("nodes", &RunOutput::nodes, "the node set's name")
      .def_readonly("domain", &RunOutput::domain, "the domain's name")
      .def_readonly("jitter", &RunOutput::jitter, "the jitter asked for, or None")
      .def_readonly("seed", &RunOutput::seed, "the seed asked for, or None")
      .def_readonly("diagonal", &RunOutput::diagonal, "the points of the cut asked for, or None")
      .def_readonly("x", &RunOutput::x, "node abscissae")
      .def_readonly("y", &RunOutput::y, "node ordinates")
      .def_readonly("boundary", &RunOutput::boundary, "True at boundary nodes")
      .def_readonly("u0", &RunOutput::u0, "numerical values at t = 0")
      .def_readonly("exact0", &RunOutput::exact0, "exact values at t = 0")
      .def_readonly("u", &RunOutput::u, "numerical values at the final t")
      .def_readonly("exact", &RunOutput::exact, "exact values at the final t")
      .def_readonly("t", &RunOutput::t, "the final time (the loop may end one step past tmax)")
      .def_readonly("steps", &RunOutput::steps, "time steps taken")
      .def_readonly("e_rms", &RunOutput::e_rms, "root-mean-square error at the final t")
      .def_readonly("e_inf", &RunOutput::e_inf, "largest error at the final t")
      .def_readonly("cond", &RunOutput::cond,
                    "estimated condition number of the collocation matrix")
      .def_readonly("fill_distance", &RunOutput::fill_distance,
                    "largest distance from a point of the domain to its nearest node (on samples "
                    "h/4 apart)")
      .def_readonly("separation", &RunOutput::separation, "smallest distance between two nodes")
      .def_readonly("diagonal_x", &RunOutput::diagonal_x,
                    "with diagonal=M: the M points' x (= y) along the diagonal inside the domain")
      .def_readonly("diagonal_u", &RunOutput::diagonal_u,
                    "with diagonal=M: the final expansion there, between the nodes")
      .def_readonly("diagonal_exact", &RunOutput::diagonal_exact,
                    "with diagonal=M: the exact solution there at the final t")
      .def_readonly("blown_up", &RunOutput::blown_up,
                    "the program's verdict: at a progress line or the final state a value was "
                    "not finite, or an error beyond max(1, the largest exact value)")
      .def_readonly("blown_up_at", &RunOutput::blown_up_at,
                    "the time of the first such state (the program's warning names it), or None")
      .def_readonly("record", &RunOutput::record,
                    "the record the program writes to run.json (--record), as a dict; "
                    "command_line is None")
      .def_readonly("history", &RunOutput::history,
                    "the program's history.txt (--history) as columns: t, e_rms, e_inf, largest, "
                    "smallest, mass, exact_mass (NumPy arrays), state and line (lists)")
      .def("on_grid", &on_grid, py::arg("name"),
           "on_grid($self, name, /)\n--\n\n"
           "The node array called name (\"x\", \"y\", \"boundary\", \"u0\", \"exact0\", \"u\", "
           "\"exact\") as an n x n array G with G[j, i] the value at x = i h, y = j h (h = 1/(n-1)): "
           "rows along y, columns along x, as numpy.meshgrid(xs, ys) lays them out.")
      .def("to_dict", &record_as_dict,
           "to_dict($self, /)\n--\n\n"
           "The record as a dict of plain values (numbers, strings, None and the NumPy arrays).")
      .def(py::pickle(&record_as_dict, &record_from))
      .def("__repr__", [](const RunOutput& r) {
        const PointNumbers point_numbers;
        char text[200];
        std::snprintf(text, sizeof text,
                      "RunResult(t=%.17g, steps=%lld, e_rms=%.6e, e_inf=%.6e, cond=%.6e, "
                      "blown_up=%s)",
                      r.t, r.steps, r.e_rms, r.e_inf, r.cond, r.blown_up ? "True" : "False");
        return std::string(text);
      });

  py::class_<StabilityOutput>(m, "StabilityResult", "What stability() returns.")
      .def_readonly("g", &StabilityOutput::g,
                    "growth of a perturbation per step at stept; NaN where the probe cannot "
                    "show it (an estimate below 1 that did not converge, or for RK4 below its "
                    "step limit was not exact)")
      .def_readonly("g_estimate", &StabilityOutput::g_estimate,
                    "where the probe of g ended, shown or not: no evidence of damping")
      .def_readonly("omega", &StabilityOutput::omega,
                    "largest frequency: the spectral radius of the semi-discrete operator (NaN "
                    "when that probe did not converge)")
      .def_readonly("log10_amplification", &StabilityOutput::log10_amplification,
                    "log10 of g to the steps of a run to tmax (NaN where g is)")
      .def_readonly("amplification", &StabilityOutput::amplification,
                    "g to the steps of a run to tmax (NaN where g is)")
      .def_readonly("converged", &StabilityOutput::converged, "whether the estimate of g settled")
      .def_readonly("recommended_step", &StabilityOutput::recommended_step,
                    "the largest step whose trial runs on the initial and boundary data stay "
                    "accurate to tmax (the program's 'recommended stept' line); NaN when none "
                    "was found or no step cures the growth")
      .def_readonly("probe_step", &StabilityOutput::probe_step,
                    "forward Euler: the largest step found keeping the amplification over tmax "
                    "under 1e6; RK4: the step limit 2 sqrt(2) / omega; NaN when there is none")
      .def_readonly("growth_rate", &StabilityOutput::growth_rate,
                    "the largest real part of the operator's eigenvalues (dense up to n = 50, "
                    "else estimated from g), NaN where not known")
      .def_readonly("condition", &StabilityOutput::condition,
                    "condition estimate of the collocation matrix")
      .def_readonly("no_step_cures", &StabilityOutput::no_step_cures,
                    "the operator's eigenvalues alone amplify by more than 1e6 over tmax, "
                    "whatever the step: the basis and shape cause it; no step is recommended")
      .def("__repr__", [](const StabilityOutput& s) {
        const PointNumbers point_numbers;
        char text[200];
        std::snprintf(text, sizeof text,
                      "StabilityResult(g=%.17g, omega=%.17g, amplification=%g, converged=%s, "
                      "recommended_step=%g)",
                      s.g, s.omega, s.amplification, s.converged ? "True" : "False",
                      s.recommended_step);
        return std::string(text);
      });

  m.def("run", &run, py::arg("n"), py::arg("sigma"), py::arg("stept"), py::arg("tmax"),
        py::kw_only(), py::arg("scheme") = "euler", py::arg("fast") = false,
        py::arg("nodal") = false, py::arg("kernel") = "tps4", py::arg("shape") = py::none(),
        py::arg("flow") = py::none(), py::arg("velocity") = py::none(),
        py::arg("initial") = py::none(), py::arg("center") = py::none(),
        py::arg("radius") = py::none(), py::arg("period") = py::none(), py::arg("boundary") = "all",
        py::arg("threads") = py::none(), py::arg("progress") = py::none(),
        py::arg("nodes") = "grid", py::arg("domain") = "square", py::arg("jitter") = py::none(),
        py::arg("seed") = py::none(), py::arg("diagonal") = py::none(),
        py::arg("stencil") = py::none(), py::arg("degree") = py::none(),
        py::arg("phs") = py::none(), py::arg("hyperviscosity") = py::none(),
        "run(n, sigma, stept, tmax, *, scheme='euler', fast=False, nodal=False, kernel='tps4', "
        "shape=None, flow=None, velocity=None, initial=None, center=None, radius=None, "
        "period=None, boundary='all', threads=None, progress=None, nodes='grid', domain='square', "
        "jitter=None, seed=None, diagonal=None, stencil=None, degree=None, phs=None, "
        "hyperviscosity=None)\n--\n\n"
        "One run, as the program makes it, without transcript or data files.\n\n"
        "n nodes per side, pulse width sigma, time step stept, end time tmax; scheme \"euler\" "
        "or \"rk4\"; fast: the faster solve (not bit for bit); nodal: the step formed once in "
        "nodal values (not bit for bit, not with fast); kernel \"tps4\", \"tps6\", "
        "\"tps8\" or \"mq\" (the multiquadric, with its shape c); flow \"diagonal\", "
        "\"rotation\" or \"swirl\" (period T), or velocity (A, B); initial \"gaussian\", "
        "\"cosine-bell\" or \"slotted-cylinder\" (radius R), centred at center (x, y); "
        "boundary \"all\" or \"inflow\"; nodes \"grid\", \"halton\" or \"jitter\" (with its "
        "fraction jitter of h and seed), on the domain \"square\" or \"disc\"; diagonal=M: the "
        "final field at M points along x = y (diagonal_x, diagonal_u, diagonal_exact); threads: None for the program's "
        "default. progress(t, steps) is called at each progress line of the program's "
        "transcript, with the steps taken so far; whatever it raises (and Ctrl-C, checked "
        "there) ends the run and propagates. Bad arguments raise ValueError with the program's "
        "reason; a run that does not fit in memory, MemoryError. The program's warnings come "
        "as WidthWarning, ConditionWarning, InaccuracyWarning and BlowUpWarning (all "
        "SolverWarning).\n\n"
        "stencil=K (or \"auto\") runs the local method, as --stencil: degree (default 4), "
        "phs 3, 5 or 7 (default 3) and hyperviscosity=(K, GAMMA) shape it; cond is then the "
        "largest local system's condition estimate.");
  m.def("stability", &stability, py::arg("n"), py::arg("sigma"), py::arg("stept"), py::arg("tmax"),
        py::kw_only(), py::arg("scheme") = "euler", py::arg("nodal") = false,
        py::arg("kernel") = "tps4", py::arg("shape") = py::none(), py::arg("flow") = py::none(),
        py::arg("velocity") = py::none(), py::arg("initial") = py::none(),
        py::arg("center") = py::none(), py::arg("radius") = py::none(),
        py::arg("period") = py::none(), py::arg("boundary") = "all",
        py::arg("threads") = py::none(),
        py::arg("nodes") = "grid", py::arg("domain") = "square", py::arg("jitter") = py::none(),
        py::arg("seed") = py::none(), py::arg("stencil") = py::none(),
        py::arg("degree") = py::none(), py::arg("phs") = py::none(),
        py::arg("hyperviscosity") = py::none(),
        "stability(n, sigma, stept, tmax, *, scheme='euler', nodal=False, kernel='tps4', shape=None, "
        "flow=None, velocity=None, initial=None, center=None, radius=None, period=None, "
        "boundary='all', threads=None, nodes='grid', domain='square', jitter=None, seed=None, "
        "stencil=None, degree=None, phs=None, hyperviscosity=None)\n--\n\n"
        "The stability probe of the chosen scheme and basis: how much a step amplifies a "
        "perturbation, the operator's largest frequency and the recommended step for tmax "
        "(> 0). A step whose growth cannot be measured raises ValueError. stencil=K (with "
        "degree, phs, hyperviscosity) probes the local method, as --stencil.");
}
