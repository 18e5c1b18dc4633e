#include "advection/rk4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ad_exp_tps/pulse.h"
#include "advection/schemes.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/fail_malloc.h"
#include "tests/reference_assembly.h"
#include "tests/test_support.h"
#include "varios1/allocation.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

// A run on the n × n mesh with its collocation matrix factored and the
// initial fit made (its output captured); everything given back at the end.
struct FittedRun {
  explicit FittedRun(int n) {
    run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
    testing::internal::CaptureStdout();
    status = collocation_setup(run);
    (void)testing::internal::GetCapturedStdout();
  }
  ~FittedRun() { release_run(run); }
  FittedRun(const FittedRun&) = delete;
  FittedRun& operator=(const FittedRun&) = delete;
  int size() const { return run.mesh.n_total + kPolynomialTerms; }
  ::Run run{};
  int status;
};

// The stages print and write files: a temporary working directory.
class Rk4 : public testing::Test {
 protected:
  void SetUp() override { SIGMA = 0.01; }
  void TearDown() override { SIGMA = 0.01; }
  TestSwitches switches{1};
  TempDir dir;
  ScopedChdir here{dir.path()};
};

RunResult quiet_rk4_run(::Run& run, double stept, double tmax) {
  testing::internal::CaptureStdout();
  const RunResult result = run_scheme(kRk4TimeScheme, run, stept, tmax);
  (void)testing::internal::GetCapturedStdout();
  return result;
}

// The step as the method states it: four stages, each fitted on its own
// (the first too), the four slopes kept apart, plain row sums; boundary rows
// the exact pulse at the stage time, or 0 for the homogeneous problem.
void reference_rk4_step(const ::Run& run, const double* const* D, double t, double stept,
                        bool homogeneous, std::vector<double>& u) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const int interior = mesh.n_interior;
  const double c[4] = {0.0, 0.5, 0.5, 1.0};
  std::vector<std::vector<double>> K(4, std::vector<double>(N, 0.0));
  for (int k = 0; k < 4; ++k) {
    std::vector<double> U(N + kPolynomialTerms, 0.0);
    for (int i = 0; i < interior; ++i) U[i] = k == 0 ? u[i] : u[i] + c[k] * stept * K[k - 1][i];
    for (int i = interior; i < N; ++i)
      U[i] = homogeneous ? 0.0 : u_t(mesh.x[i], mesh.y[i], t + c[k] * stept);
    Solve(run.factors.lu, N + kPolynomialTerms, run.factors.pivot, U.data());
    for (int i = 0; i < interior; ++i) {
      double sum = 0.0;
      for (int m = 0; m < N + kPolynomialTerms; ++m) sum += D[i][m] * U[m];
      K[k][i] = -sum;
    }
  }
  for (int i = 0; i < interior; ++i)
    u[i] = u[i] + stept * (K[0][i] + 2.0 * K[1][i] + 2.0 * K[2][i] + K[3][i]) / 6.0;
  for (int i = interior; i < N; ++i)
    u[i] = homogeneous ? 0.0 : u_t(mesh.x[i], mesh.y[i], t + stept);
}

// The coefficient vector of a whole run by the reference step, from the
// exact pulse at t = 0, while t < tmax.
std::vector<double> reference_rk4_run(const ::Run& run, double stept, double tmax) {
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  DMatrix D(N, N + kPolynomialTerms);
  reference_fill_derivative_matrix(mesh, D.data);
  std::vector<double> u(N);
  for (int i = 0; i < N; ++i) u[i] = u_t0(mesh.x[i], mesh.y[i]);
  for (double t = 0.0; t < tmax; t = t + stept) reference_rk4_step(run, D.data, t, stept, false, u);
  std::vector<double> coef(u);
  coef.resize(N + kPolynomialTerms, 0.0);
  Solve(run.factors.lu, N + kPolynomialTerms, run.factors.pivot, coef.data());
  return coef;
}

int count_mismatches(const double* a, const double* b, int n) {
  int mismatches = 0;
  for (int i = 0; i < n; ++i) mismatches += bits_of(a[i]) != bits_of(b[i]);
  return mismatches;
}

// The stage reuses the last fit for the first stage, accumulates the slopes
// and uses the threaded product and assembly; it gives the stated step's
// bits for every thread count, every parallel path split.
TEST_F(Rk4, RunMatchesTheStepAsStatedBitForBit) {
  switches.split_every_loop(true);
  for (int threads : {1, 3, 8}) {
    switches.threads(threads);
    for (int n : {4, 9}) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", threads " + std::to_string(threads));
      FittedRun fitted(n);
      ASSERT_EQ(fitted.status, kFactorOk);
      const RunResult result = quiet_rk4_run(fitted.run, 0.01, 0.05);
      const std::vector<double> expected = reference_rk4_run(fitted.run, 0.01, 0.05);
      EXPECT_EQ(count_mismatches(fitted.run.coef, expected.data(), fitted.size()), 0);
      double t = 0.0;
      while (t < 0.05) t = t + 0.01;
      EXPECT_EQ(bits_of(result.t), bits_of(t));
    }
  }
}

TEST_F(Rk4, HomogeneousStepMatchesTheStepAsStatedWithZeroBoundary) {
  switches.split_every_loop(true).threads(3);
  const unsigned seed = 14;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  FittedRun fitted(7);
  ASSERT_EQ(fitted.status, kFactorOk);
  ::Run& run = fitted.run;
  const int N = run.mesh.n_total;
  Rk4Work work = rk4_setup(run);
  std::vector<double> state(N);
  for (double& v : state) v = uniform(random);
  std::vector<double> expected(state);
  for (int i = run.mesh.n_interior; i < N; ++i) expected[i] = 0.0;
  const std::vector<double> coef_before(run.coef, run.coef + fitted.size());
  const std::vector<double> rhs_before(run.rhs, run.rhs + fitted.size());
  DMatrix D(N, fitted.size());
  reference_fill_derivative_matrix(run.mesh, D.data);
  for (int step = 0; step < 3; ++step) {
    const long requests = heap_requests();
    rk4_homogeneous_step(run, work, 0.02, state.data());
    // After the first step has woken the threads, a step allocates nothing.
    if (step > 0) {
      EXPECT_EQ(heap_requests(), requests);
    }
    reference_rk4_step(run, D.data, 0.0, 0.02, true, expected);
    EXPECT_EQ(count_mismatches(state.data(), expected.data(), N), 0) << "seed " << seed;
  }
  EXPECT_EQ(count_mismatches(run.coef, coef_before.data(), fitted.size()), 0);
  EXPECT_EQ(count_mismatches(run.rhs, rhs_before.data(), fitted.size()), 0);
  free_rk4_work(work);
}

// Every solve of a step sees its stage's right-hand side: the boundary rows
// hold the exact pulse at t + stept/2, t + stept/2, t + stept (the three
// later stages) and t + stept (the final fit), the six polynomial rows 0.
std::vector<std::vector<double>> g_right_hand_sides;

void recording_solve(const double* const* a, int n, const int* p, double* b) {
  g_right_hand_sides.emplace_back(b, b + n);
  Solve(a, n, p, b);
}

TEST_F(Rk4, EveryStageHoldsTheExactPulseOnTheBoundaryAtItsTime) {
  FittedRun fitted(5);
  ASSERT_EQ(fitted.status, kFactorOk);
  ::Run& run = fitted.run;
  const Mesh& mesh = run.mesh;
  const int N = mesh.n_total;
  const double stept = 0.125;
  g_right_hand_sides.clear();
  run.factors.solve = recording_solve;
  (void)quiet_rk4_run(run, stept, 0.25);
  ASSERT_EQ(g_right_hand_sides.size(), 2u * 4u);
  for (size_t s = 0; s < g_right_hand_sides.size(); ++s) {
    const double t = stept * static_cast<double>(s / 4);
    const double stage_times[4] = {t + 0.5 * stept, t + 0.5 * stept, t + stept, t + stept};
    const std::vector<double>& b = g_right_hand_sides[s];
    SCOPED_TRACE("solve " + std::to_string(s));
    for (int i = mesh.n_interior; i < N; ++i)
      EXPECT_EQ(bits_of(b[i]), bits_of(u_t(mesh.x[i], mesh.y[i], stage_times[s % 4]))) << i;
    for (int i = N; i < N + kPolynomialTerms; ++i) EXPECT_EQ(bits_of(b[i]), bits_of(0.0));
  }
}

// Fourth order in time: against a run with a step 8 times smaller than the
// smallest on the same mesh, the final values' error falls by about 2⁴ per
// halving of the step. The steps are powers of two, so every run ends
// exactly at tmax.
TEST_F(Rk4, ErrorInTimeFallsSixteenfoldPerHalving) {
  const int n = 8;
  const double tmax = 0.25;
  auto final_values = [&](double stept) {
    FittedRun fitted(n);
    EXPECT_EQ(fitted.status, kFactorOk);
    const RunResult result = quiet_rk4_run(fitted.run, stept, tmax);
    EXPECT_EQ(result.t, tmax);
    return std::vector<double>(fitted.run.numerical,
                               fitted.run.numerical + fitted.run.mesh.n_total);
  };
  const std::vector<double> fine = final_values(1.0 / 2048);
  std::vector<double> errors;
  for (double stept : {1.0 / 64, 1.0 / 128, 1.0 / 256}) {
    const std::vector<double> values = final_values(stept);
    double error = 0.0;
    for (size_t i = 0; i < values.size(); ++i)
      error = std::fmax(error, std::fabs(values[i] - fine[i]));
    errors.push_back(error);
  }
  for (size_t k = 1; k < errors.size(); ++k) {
    const double ratio = errors[k - 1] / errors[k];
    EXPECT_GT(ratio, 14.5) << "halving " << k << ": " << errors[k - 1] << " / " << errors[k];
    EXPECT_LT(ratio, 17.5) << "halving " << k << ": " << errors[k - 1] << " / " << errors[k];
  }
}

// Through the program.

const char* const kDataFiles[] = {"numerica",  "real",  "realnumerica",
                                  "numericat", "realt", "realnumericat"};

struct ProgramRun {
  ChildResult result;
  std::vector<std::string> files;
};

ProgramRun run_in_new_directory(const std::vector<std::string>& args,
                                const std::vector<std::string>& environment = {}) {
  TempDir dir;
  ProgramRun r{run_program(kProgram, args, dir.path(), 120, environment), {}};
  for (const char* name : kDataFiles) r.files.push_back(read_file(dir.file(name)));
  return r;
}

// The transcript keeps every line of the forward-Euler run but the two final
// error values; the files keep their nodes and lines.
TEST(Rk4Program, TranscriptAndFilesKeepTheirForm) {
  const std::vector<std::string> args = {"7", "0.05", "0.01", "0.05"};
  std::vector<std::string> rk4_args = args;
  rk4_args.insert(rk4_args.begin(), "--rk4");
  const ProgramRun euler = run_in_new_directory(args);
  const ProgramRun rk4 = run_in_new_directory(rk4_args);
  ASSERT_EQ(rk4.result.status, 0) << rk4.result.err;
  EXPECT_EQ(rk4.result.err, "ad_exp_tps: scheme RK4, solve exact, kernel tps4\n");
  const std::vector<std::string> euler_lines = split_lines(euler.result.out);
  const std::vector<std::string> rk4_lines = split_lines(rk4.result.out);
  ASSERT_EQ(rk4_lines.size(), euler_lines.size());
  const size_t last = rk4_lines.size();
  for (size_t k = 0; k < last; ++k) {
    if (k == last - 3 || k == last - 2) {
      EXPECT_EQ(rk4_lines[k].substr(0, 22), euler_lines[k].substr(0, 22));
    } else {
      EXPECT_EQ(rk4_lines[k], euler_lines[k]) << "line " << k;
    }
  }
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(kDataFiles[f]);
    const std::vector<std::string> a = split_lines(rk4.files[f]);
    const std::vector<std::string> b = split_lines(euler.files[f]);
    ASSERT_EQ(a.size(), 49u);
    ASSERT_EQ(b.size(), 49u);
    // The t = 0 files are the same fit; the final exact values are too.
    if (f < 3 || f == 4) {
      EXPECT_EQ(rk4.files[f], euler.files[f]);
    }
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].substr(0, 18), b[k].substr(0, 18));
  }
}

TEST(Rk4Program, SameTranscriptAndFilesForEveryThreadCount) {
  const std::vector<std::string> args = {"--rk4", "12", "0.01", "0.01", "0.1"};
  const ProgramRun one = run_in_new_directory(args, {"OMP_NUM_THREADS=1"});
  ASSERT_EQ(one.result.status, 0) << one.result.err;
  for (const char* threads : {"2", "3", "8"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    const ProgramRun other =
        run_in_new_directory(args, {std::string("OMP_NUM_THREADS=") + threads});
    EXPECT_EQ(other.result.out, one.result.out);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(other.files[f], one.files[f]) << kDataFiles[f];
  }
}

// The measured figures at n = 30, stept 0.005, tmax 0.5: e_rms 2.6e-4 and
// e_inf 3.1e-3, recomputed from the error file (the summary's six decimals
// keep too few digits).
TEST(Rk4Program, ErrorsAtThirtyNodesPerSideAsMeasured) {
  const ProgramRun r = run_in_new_directory({"--rk4", "30", "0.01", "0.005", "0.5"});
  ASSERT_EQ(r.result.status, 0) << r.result.err;
  const std::vector<std::string> lines = split_lines(r.files[5]);
  ASSERT_EQ(lines.size(), 900u);
  double sum_of_squares = 0.0;
  double largest = 0.0;
  for (const std::string& line : lines) {
    double x = 0.0;
    double y = 0.0;
    double e = 0.0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf", &x, &y, &e), 3) << line;
    sum_of_squares += e * e;
    largest = std::fmax(largest, std::fabs(e));
  }
  EXPECT_NEAR(std::sqrt(sum_of_squares / 900.0), 2.6e-4, 0.03 * 2.6e-4);
  EXPECT_NEAR(largest, 3.1e-3, 0.03 * 3.1e-3);
}

}  // namespace
