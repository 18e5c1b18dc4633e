#include "advection/run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <vector>

#include "advection/assembly.h"
#include "advection/nodal.h"
#include "ad_exp_tps/pulse.h"
#include "advection/rk4.h"
#include "advection/schemes.h"
#include "libs/fast_solve/fast_solve.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/fail_malloc.h"
#include "tests/test_support.h"
#include "varios1/vector_ops.h"

using namespace adv;

namespace {

// A run's arrays, given back at the end of the test whatever happens.
struct RunOwner {
  explicit RunOwner(int n) { run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n); }
  ~RunOwner() { release_run(run); }
  RunOwner(const RunOwner&) = delete;
  RunOwner& operator=(const RunOwner&) = delete;
  ::Run run{};
};

// Stages print and write files: run them in a temporary directory, with
// standard output captured.
class RunStages : public testing::Test {
 protected:
  void SetUp() override { SIGMA = 0.01; }
  void TearDown() override { SIGMA = 0.01; }
  TempDir dir;
  ScopedChdir here{dir.path()};
};

TEST_F(RunStages, CollocationMatrixIsSymmetricWithZeroDiagonalAndCorner) {
  for (int n : {3, 4, 7}) {
    SCOPED_TRACE(n);
    RunOwner owner(n);
    const Mesh& mesh = owner.run.mesh;
    const int N = mesh.n_total;
    const int size = N + kPolynomialTerms;
    DMatrix A(size, size);
    DVector f(size);
    for (int i = 0; i < size; ++i) {
      f[i] = 0.0;
      for (int j = 0; j < size; ++j) A[i][j] = 0.0;
    }
    fill_collocation_system(mesh, A.data, f.data, kTps4Basis);
    for (int i = 0; i < size; ++i) {
      EXPECT_EQ(bits_of(A[i][i]), bits_of(0.0)) << i;
      for (int j = 0; j < size; ++j) ASSERT_EQ(bits_of(A[i][j]), bits_of(A[j][i])) << i << "," << j;
    }
    for (int i = N; i < size; ++i) {
      EXPECT_EQ(f[i], 0.0);
      for (int j = N; j < size; ++j) EXPECT_EQ(A[i][j], 0.0);
    }
    for (int i = 0; i < N; ++i) {
      EXPECT_EQ(f[i], u_t0(mesh.x[i], mesh.y[i]));
      const double x = mesh.x[i];
      const double y = mesh.y[i];
      const double p[] = {1.0, x, y, x * y, x * x, y * y};
      for (int k = 0; k < kPolynomialTerms; ++k) EXPECT_EQ(A[i][N + k], p[k]);
      for (int j = 0; j < N; ++j) {
        ASSERT_EQ(A[i][j], phitps42(x - mesh.x[j], y - mesh.y[j], 0.0, kValue));
      }
    }
  }
}

TEST(ProgressInterval, TwoDivisionsTruncatedWithEveryStepBelowOne) {
  struct Case {
    double stept;
    double tmax;
    long long interval;
  };
  const Case cases[] = {
      {0.1, 1.0, 1},  {0.01, 1.0, 10}, {0.001, 0.1, 10},
      {0.03, 1.0, 3}, {0.5, 1.0, 1},   {0.1, 0.0, 1},
      {0.1, -2.0, 1}, {0.1, NAN, 1},   {1e-300, 1e300, 9223372036854775807LL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progress_interval(c.stept, c.tmax), c.interval) << c.stept << " " << c.tmax;
  }
}

TEST_F(RunStages, SingularCollocationStopsBeforeSolving) {
  RunOwner owner(2);  // x·x = x and y·y = y at every node
  const ChildResult r = run_in_child([&] {
    const int status = collocation_setup(owner.run);
    std::printf("status %d%s\n", status, owner.run.factors.solve == nullptr ? "" : " prepared");
    release_run(owner.run);
  });
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.rfind("num.condi   = 0.000000e+00\nstatus ", 0), 0u) << r.out;
  EXPECT_GT(std::atoi(r.out.c_str() + r.out.find("status ") + 7), 0);
  EXPECT_EQ(r.out.find("prepared"), std::string::npos) << r.out;
  EXPECT_FALSE(file_exists("numerica"));
}

// The factors say which solve they were prepared for, and the fit takes that
// one: its coefficients are, bit for bit, that solve's on factors prepared
// the same way by hand.
TEST_F(RunStages, FitSolvesWithTheSolveTheFactorsWerePreparedFor) {
  struct Case {
    bool fast;
    SolveFunction expected;
  };
  for (const Case& c : {Case{false, Solve}, Case{true, FastSolve}}) {
    SCOPED_TRACE(c.fast ? "fast" : "exact");
    RunOwner owner(9);
    ::Run& run = owner.run;
    run.quiet = true;
    run.fast_solve = c.fast;
    ASSERT_EQ(collocation_setup(run), kFactorOk);
    EXPECT_EQ(run.factors.solve, c.expected);

    const int size = run.mesh.n_total + kPolynomialTerms;
    CollocationFactors by_hand = make_factors(size);
    std::vector<double> b(size, 0.0);
    fill_collocation_system(run.mesh, by_hand.lu, b.data(), run.basis);
    ASSERT_EQ(Factor(by_hand.lu, size, &by_hand.condition, by_hand.pivot), kFactorOk);
    if (c.fast) prepare_fast_solve(by_hand.lu, size, by_hand.pivot);
    c.expected(by_hand.lu, size, by_hand.pivot, b.data());
    for (int k = 0; k < size; ++k) EXPECT_EQ(bits_of(run.coef[k]), bits_of(b[k])) << k;
    free_factors(by_hand);
  }
}

// Factors no solve was prepared for, and FastSolve's factors handed to the
// sweeps that need Factor's order, stop the process where assertions are on
// instead of giving a wrong answer.
TEST_F(RunStages, FactorsAreNotUsedByTheWrongSolve) {
#if defined(NDEBUG)
  GTEST_SKIP() << "assertions are off in this build";
#endif
  const auto unprepared = [] {
    RunOwner owner(5);
    if (factor_collocation(owner.run) != kFactorOk) std::abort();
    solve_with(owner.run.factors, owner.run.rhs);
    std::printf("solved\n");
  };
  const auto fast_into_nodal = [] {
    RunOwner owner(5);
    owner.run.quiet = true;
    owner.run.fast_solve = true;
    if (collocation_setup(owner.run) != kFactorOk) std::abort();
    (void)run_scheme(kNodalEulerTimeScheme, owner.run, 0.01, 0.01);
    std::printf("stepped\n");
  };
  for (const auto& body :
       {std::function<void()>(unprepared), std::function<void()>(fast_into_nodal)}) {
    const ChildResult r = run_in_child(body);
    EXPECT_EQ(r.status, -SIGABRT) << r.out << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// One step from the initial fit: the new expansion interpolates the
// forward-Euler values at interior nodes and the exact pulse on the boundary.
TEST_F(RunStages, OneStepInterpolatesForwardEulerValues) {
  RunOwner owner(6);
  ::Run& run = owner.run;
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const double d = 0.002;
  testing::internal::CaptureStdout();
  ASSERT_EQ(collocation_setup(run), kFactorOk);
  const RunResult none = run_scheme(kEulerTimeScheme, run, d, 0.0);  // builds E, takes no step
  const std::string transcript = testing::internal::GetCapturedStdout();
  EXPECT_EQ(none.t, 0.0);

  std::vector<double> u(N);
  std::vector<double> ux(N, 0.0);
  std::vector<double> uy(N, 0.0);
  reconstruye(mesh.x, mesh.y, run.coef, 0.0, N, u.data());
  for (int i = 0; i < N; ++i) {
    for (int j = 0; j < N; ++j) {
      const double dx = mesh.x[i] - mesh.x[j];
      const double dy = mesh.y[i] - mesh.y[j];
      ux[i] += run.coef[j] * phitps42(dx, dy, 0.0, kDx);
      uy[i] += run.coef[j] * phitps42(dx, dy, 0.0, kDy);
    }
    const double* b = run.coef + N;
    ux[i] += b[1] + b[3] * mesh.y[i] + 2 * b[4] * mesh.x[i];
    uy[i] += b[2] + b[3] * mesh.x[i] + 2 * b[5] * mesh.y[i];
  }

  fill(run.rhs, N + kPolynomialTerms, 0.0);
  mult_matrix_vec(run.step_matrix, run.coef, N, run.rhs);
  corrige_bc(mesh.x, mesh.y, mesh.n_interior, N, d, run.rhs);
  for (int i = mesh.n_interior; i < N; ++i) EXPECT_EQ(run.rhs[i], u_t(mesh.x[i], mesh.y[i], d));
  for (int k = N; k < N + kPolynomialTerms; ++k) EXPECT_EQ(run.rhs[k], 0.0);
  copy(run.rhs, N + kPolynomialTerms, run.coef);
  Solve(run.factors.lu, N + kPolynomialTerms, run.factors.pivot, run.coef);

  std::vector<double> stepped(N);
  reconstruye(mesh.x, mesh.y, run.coef, 0.0, N, stepped.data());
  for (int i = 0; i < N; ++i) {
    const double expected =
        i < mesh.n_interior ? u[i] - d * (ux[i] + uy[i]) : u_t(mesh.x[i], mesh.y[i], d);
    EXPECT_NEAR(stepped[i], expected, 1e-9) << i;
  }
}

// The time loop allocates nothing: one step's operations, with threads,
// after a first step has set everything up.
TEST_F(RunStages, TimeStepAllocatesNothing) {
  const TestSwitches four_threads(4);
  RunOwner owner(8);
  ::Run& run = owner.run;
  const int N = run.mesh.n_total;
  const int size = N + kPolynomialTerms;
  testing::internal::CaptureStdout();
  ASSERT_EQ(collocation_setup(run), kFactorOk);
  (void)run_scheme(kEulerTimeScheme, run, 0.001, 0.0);
  (void)testing::internal::GetCapturedStdout();
  const auto step = [&] {
    fill(run.rhs, size, 0.0);
    mult_matrix_vec(run.step_matrix, run.coef, N, run.rhs);
    corrige_bc(run.mesh.x, run.mesh.y, run.mesh.n_interior, N, 0.001, run.rhs);
    copy(run.rhs, size, run.coef);
    Solve(run.factors.lu, size, run.factors.pivot, run.coef);
  };
  step();
  const long before = heap_requests();
  step();
  EXPECT_EQ(heap_requests(), before);
}

// What the progress observer saw: each line's time and the nodal values then.
struct ObservedProgress {
  std::vector<double> times;
  std::vector<std::vector<double>> values;
  int stop_after = -1;  // lines to see before asking to stop; -1: never
  int nodes = 0;        // the run's N, the count of values at each line
};

bool record_progress(void* context, double t, const double* values) {
  auto* seen = static_cast<ObservedProgress*>(context);
  seen->times.push_back(t);
  seen->values.emplace_back(values, values + seen->nodes);
  return seen->stop_after < 0 || static_cast<int>(seen->times.size()) < seen->stop_after;
}

// At every progress line, for both schemes, the observer gets the values
// the run's current expansion was fitted to (the expansion reproduces them
// to rounding), the pulse itself at t = 0; asked to stop, the loop takes no
// further step.
TEST_F(RunStages, ProgressObserverSeesTheFittedValuesAndCanStop) {
  for (const bool rk4 : {false, true}) {
    SCOPED_TRACE(rk4 ? "rk4" : "euler");
    for (const int stop_after : {-1, 3}) {
      RunOwner owner(7);
      ::Run& run = owner.run;
      const Mesh& mesh = run.mesh;
      ObservedProgress seen;
      seen.stop_after = stop_after;
      seen.nodes = mesh.n_total;
      run.progress = ProgressObserver{record_progress, &seen};
      testing::internal::CaptureStdout();
      ASSERT_EQ(collocation_setup(run), kFactorOk);
      const double stept = 0.01;
      const RunResult result = run_scheme(choose_scheme(rk4, false), run, stept, 0.2);
      (void)testing::internal::GetCapturedStdout();
      ASSERT_EQ(seen.times.size(), stop_after < 0 ? 10u : 3u);
      ASSERT_EQ(seen.values[0].size(), static_cast<size_t>(mesh.n_total));
      for (int k = 0; k < mesh.n_total; ++k)
        EXPECT_EQ(seen.values[0][k], u_t(mesh.x[k], mesh.y[k], 0.0));
      if (stop_after > 0) {
        // Stopped at the third line: its values are the final state.
        EXPECT_EQ(result.t, seen.times.back());
        for (int k = 0; k < mesh.n_total; ++k)
          EXPECT_NEAR(run.numerical[k], seen.values.back()[k], 1e-9) << k;
      }
    }
  }
}

// What notify and each_state saw: the lines, and every state's steps, time
// and flags (one context serves both callbacks).
struct ObservedStates {
  ObservedProgress lines;
  std::vector<LoopState> states;
};

bool record_line(void* context, double t, const double* values) {
  return record_progress(&static_cast<ObservedStates*>(context)->lines, t, values);
}

void record_state(void* context, const LoopState& state) {
  static_cast<ObservedStates*>(context)->states.push_back(state);
}

// each_state sees every state of the loop, in order, each with the values
// notify would get; line_follows exactly where a progress line comes, and
// one more call after the loop (last), also when notify ended it early.
TEST_F(RunStages, EachStateSeesEveryStateBeforeItsProgressLine) {
  for (const int stop_after : {-1, 2}) {
    SCOPED_TRACE(stop_after);
    RunOwner owner(5);
    ::Run& run = owner.run;
    ObservedStates seen;
    seen.lines.stop_after = stop_after;
    seen.lines.nodes = run.mesh.n_total;
    run.progress = ProgressObserver{record_line, &seen, record_state};
    testing::internal::CaptureStdout();
    ASSERT_EQ(collocation_setup(run), kFactorOk);
    const RunResult result = run_scheme(kEulerTimeScheme, run, 0.01, 0.25);  // a line every 2 steps
    (void)testing::internal::GetCapturedStdout();
    const std::size_t states = stop_after < 0 ? 26u : 4u;  // stopped at the line after 2 steps
    ASSERT_EQ(seen.states.size(), states);
    double t = 0.0;
    for (std::size_t k = 0; k + 1 < states; ++k) {
      EXPECT_EQ(seen.states[k].steps, static_cast<long long>(k));
      EXPECT_EQ(bits_of(seen.states[k].t), bits_of(t));
      EXPECT_EQ(seen.states[k].line_follows, k % 2 == 0) << k;
      EXPECT_FALSE(seen.states[k].last);
      EXPECT_EQ(seen.states[k].values, run.rhs);
      EXPECT_EQ(seen.states[k].n_nodes, run.mesh.n_total);
      t = t + 0.01;
    }
    const LoopState& last = seen.states.back();
    EXPECT_TRUE(last.last);
    EXPECT_FALSE(last.line_follows);
    EXPECT_EQ(bits_of(last.t), bits_of(result.t));
    EXPECT_EQ(last.steps, stop_after < 0 ? 25 : 2);
  }
}

}  // namespace
