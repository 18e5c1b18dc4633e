// The local method's run: the independent figures, fourth order on the
// diagonal pulse, the same bits for every thread count, the transcript and
// files of a run through the executable, and the probe's step.
#include "advection/local_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "advection/local_probe.h"
#include "advection/flows.h"
#include "advection/problem_choice.h"
#include "ad_exp_tps/pulse.h"
#include "advection/schemes.h"
#include "advection/stability.h"
#include "advection/stability_eigenvalues.h"
#include "libs/eigen/dense_eigen.h"
#include "libs/parallel/parallel.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;

struct LocalResult {
  RunResult result;
  std::vector<double> values;
};

// A quiet run of the local method in-process.
LocalResult run_quietly(int n, double stept, double tmax, bool rk4, LocalSettings settings,
                        const Problem& problem = Problem{}) {
  SIGMA = 0.01;
  Run run{};
  run.quiet = true;
  run.problem = problem;
  run.mesh = make_mesh(0.0, 1.0, 0.0, 1.0, n);
  LocalMethod method;
  method.settings = settings;
  local_setup(run, method);
  LocalResult out;
  out.result = run_scheme(choose_scheme(rk4, false, true), run, stept, tmax);
  out.values.assign(run.numerical, run.numerical + run.mesh.n_total);
  release_run(run);
  return out;
}

LocalSettings stencil_of(int K, int degree = 4, int phs = 3) {
  LocalSettings s;
  s.stencil = K;
  s.degree = degree;
  s.phs = phs;
  return s;
}

class LocalRun : public ::testing::Test {
 protected:
  void TearDown() override {
    set_split_for_tests(false);
    set_thread_count(1);
  }
};

// The figures of an independent model of the same method (r³, degree 4,
// 29 nodes, RK4, stept 0.2/n, tmax 0.4): within 3 %, the ties of the grid's
// stencils leaving the last digits to the choice among them.
TEST_F(LocalRun, MeetsTheIndependentFigures) {
  struct Case {
    const char* name;
    int n;
    double stept;
    double e_rms;
  };
  const Case cases[] = {{"Fifty", 50, 0.004, 9.47e-4}, {"Hundred", 100, 0.002, 7.01e-5}};
  for (const Case& c : cases) {
    const LocalResult r = run_quietly(c.n, c.stept, 0.4, true, stencil_of(29));
    EXPECT_NEAR(r.result.e_rms, c.e_rms, 0.03 * c.e_rms) << c.name;
  }
}

// RK4 with a step small enough that time adds nothing: e_rms falls as h⁴.
TEST_F(LocalRun, ConvergesAtFourthOrderOnTheDiagonalPulse) {
  const int sizes[] = {50, 100, 200};
  double previous = NAN;
  for (int n : sizes) {
    const double e = run_quietly(n, 0.2 / n, 0.1, true, stencil_of(29)).result.e_rms;
    if (!std::isnan(previous)) {
      const double order = std::log(previous / e) / std::log(2.0);
      EXPECT_GT(order, 3.5) << "n = " << n << ", e_rms " << e;
    }
    previous = e;
  }
}

TEST_F(LocalRun, GivesTheSameBitsForEveryThreadCount) {
  struct Case {
    const char* name;
    bool rk4;
    LocalSettings settings;
  };
  LocalSettings hyper = stencil_of(31);
  hyper.hyper_order = 2;
  hyper.hyper_gamma = 0.05;
  const Case cases[] = {{"Euler", false, stencil_of(13, 2)},
                        {"Rk4Hyperviscosity", true, hyper},
                        {"Rk4Septic", true, stencil_of(29, 4, 7)}};
  for (const Case& c : cases) {
    set_split_for_tests(false);
    set_thread_count(1);
    const LocalResult one = run_quietly(40, 0.002, 0.05, c.rk4, c.settings);
    set_split_for_tests(true);
    for (int threads : {3, 8}) {
      set_thread_count(threads);
      const LocalResult again = run_quietly(40, 0.002, 0.05, c.rk4, c.settings);
      ASSERT_EQ(again.values.size(), one.values.size());
      for (std::size_t i = 0; i < one.values.size(); ++i)
        ASSERT_EQ(bits_of(again.values[i]), bits_of(one.values[i]))
            << c.name << ", node " << i << ", " << threads << " threads";
    }
  }
}

// Every flow, initial data and boundary set of the problem options: sound
// errors (n = 30, RK4, stept 0.004, t = 0.5) and the same bits on 3 threads.
TEST_F(LocalRun, ComposesWithTheProblems) {
  struct Case {
    const char* name;
    ProblemChoice choice;
    double largest_e_rms;
  };
  const auto choice = [](const char* flow, const char* initial, const char* boundary) {
    ProblemChoice c;
    c.flow = flow;
    c.initial = initial;
    c.boundary = boundary;
    return c;
  };
  ProblemChoice inflow_velocity = choice(nullptr, nullptr, "inflow");
  inflow_velocity.velocity_given = true;
  inflow_velocity.velocity[0] = -0.5;
  inflow_velocity.velocity[1] = 0.8;
  ProblemChoice bell = choice("swirl", "cosine-bell", nullptr);
  bell.center_given = true;
  bell.center[0] = 0.5;
  bell.center[1] = 0.75;
  // Bounds about 1.6 times what the runs give: a row that loses the flow or
  // the boundary set errs by the pulse's size.
  const Case cases[] = {{"Rotation", choice("rotation", nullptr, nullptr), 1e-2},
                        {"RotationInflow", choice("rotation", nullptr, "inflow"), 1e-2},
                        {"Swirl", choice("swirl", nullptr, nullptr), 1e-2},
                        {"VelocityInflow", inflow_velocity, 6e-3},
                        {"SwirlCosineBell", bell, 2.5e-2}};
  for (const Case& c : cases) {
    Problem problem;
    char reason[256];
    ASSERT_TRUE(choose_problem(c.choice, &problem, reason, sizeof reason)) << c.name << ": " << reason;
    set_thread_count(1);
    const LocalResult one = run_quietly(30, 0.004, 0.5, true, stencil_of(29), problem);
    EXPECT_LT(one.result.e_rms, c.largest_e_rms) << c.name;
    set_thread_count(3);
    const LocalResult three = run_quietly(30, 0.004, 0.5, true, stencil_of(29), problem);
    for (std::size_t i = 0; i < one.values.size(); ++i)
      ASSERT_EQ(bits_of(three.values[i]), bits_of(one.values[i])) << c.name << ", node " << i;
  }
}

// A flow whose velocity is a time factor times that of t = 0 (the swirl)
// keeps the advection and the hyperviscosity apart: the slope at t is
// f(t)·(A·u) + c·(H·u), checked against the parts (at the half period f is
// 0 to rounding, leaving c·H·u; without hyperviscosity A·u alone).
TEST_F(LocalRun, TimeDependentFlowScalesTheAdvectionNotTheHyperviscosity) {
  SIGMA = 0.01;
  Mesh mesh = make_mesh(0.0, 1.0, 0.0, 1.0, 30);
  Problem swirl;
  swirl.flow = &kSwirlFlow;
  swirl.period = 1.5;
  LocalSettings s = stencil_of(31);
  s.hyper_order = 2;
  s.hyper_gamma = 0.1;
  LocalMethod with_hyper, plain;
  with_hyper.settings = s;
  plain.settings = stencil_of(31);
  with_hyper.problem = swirl;
  plain.problem = swirl;
  build_local_method(with_hyper, mesh);
  build_local_method(plain, mesh);
  const int N = mesh.n_total;
  std::vector<double> u(N), advection(N), viscous(N), slope(N);
  for (int i = 0; i < N; ++i) u[i] = u_t(mesh.x[i], mesh.y[i], 0.0);
  local_slope(plain, 0.0, u.data(), advection.data());
  local_slope(with_hyper, 0.75, u.data(), viscous.data());
  for (const double t : {0.0, 0.4}) {
    local_slope(with_hyper, t, u.data(), slope.data());
    const double f = time_factor(swirl, t);
    for (int i = 0; i < mesh.n_interior; ++i)
      EXPECT_NEAR(slope[i], f * advection[i] + viscous[i], 1e-12 * (1.0 + std::fabs(advection[i])))
          << "node " << i << ", t = " << t;
  }
  free_dvector_lf(mesh.x);
  free_dvector_lf(mesh.y);
  free_ivector_lf(mesh.boundary);
}

// The probe on the sparse operator: without hyperviscosity RK4 grows a
// little per step (the operator's eigenvalues with small positive real
// parts); with it the growth is gone. The radius sets the step limit.
TEST_F(LocalRun, ProbeShowsTheGrowthThatHyperviscosityRemoves) {
  SIGMA = 0.01;
  LocalSettings hyper = stencil_of(29);
  hyper.hyper_order = 2;
  hyper.hyper_gamma = 0.05;
  struct Case {
    const char* name;
    LocalSettings settings;
    bool grows;
  };
  const Case cases[] = {{"Plain", stencil_of(29), true}, {"Hyperviscosity", hyper, false}};
  for (const Case& c : cases) {
    adv::Run run{};
    LocalMethod method;
    method.settings = c.settings;
    setup_local_probe_run(run, 40, method);
    const GrowthEstimate g = local_rk4_growth(run, 0.005, kDefaultGrowthProbe);
    EXPECT_EQ(g.g > 1.0 + 1e-4, c.grows) << c.name << ": g = " << g.g;
    const GrowthEstimate omega = local_operator_radius(run, kOperatorProbe);
    EXPECT_TRUE(omega.converged) << c.name;
    EXPECT_GT(omega.g, 50.0) << c.name;
    EXPECT_LT(omega.g, 300.0) << c.name;
    release_run(run);
  }
}

// The dense spectrum of the local operator (n = 20): without hyperviscosity
// eigenvalues with positive real parts, with it none; the radius is the
// probe's omega.
TEST_F(LocalRun, SpectrumHasPositiveRealPartsThatHyperviscosityRemoves) {
  SIGMA = 0.01;
  LocalSettings hyper = stencil_of(29);
  hyper.hyper_order = 2;
  hyper.hyper_gamma = 0.05;
  struct Case {
    const char* name;
    LocalSettings settings;
    bool positive;
  };
  const Case cases[] = {{"Plain", stencil_of(29), true}, {"Hyperviscosity", hyper, false}};
  for (const Case& c : cases) {
    adv::Run run{};
    LocalMethod method;
    method.settings = c.settings;
    setup_local_probe_run(run, 20, method);
    OperatorSpectrum s = operator_spectrum(run);
    if (s.info == kNoLapack) {
      free_operator_spectrum(s);
      release_run(run);
      GTEST_SKIP() << "LAPACK could not be loaded";
    }
    ASSERT_EQ(s.info, 0) << c.name;
    EXPECT_EQ(s.count, 18 * 18) << c.name;
    EXPECT_EQ(s.above_rounding > 0, c.positive) << c.name << ": real parts up to " << s.largest_real;
    const GrowthEstimate omega = local_operator_radius(run, kOperatorProbe);
    EXPECT_NEAR(omega.g, s.radius, 0.02 * s.radius) << c.name;
    free_operator_spectrum(s);
    release_run(run);
  }
}

// Through the executable: the transcript's lines and the six files of n·n
// lines, errors 0 at t = 0 (the values are the pulse itself).
TEST(LocalProgram, WritesTheTranscriptAndTheSixFiles) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--stencil", "auto", "--rk4", "30", "0.01", "0.005", "0.1"},
                  dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[1], "n           = 30 , total(nxn) =900");
  EXPECT_EQ(lines[5].rfind("num.condi   = ", 0), 0u);
  EXPECT_EQ(lines[6], "t=0.000000, e_rms       = 0.000000e+00");
  EXPECT_EQ(lines[7], "t=0.000000, e_inf       = 0.000000e+00");
  EXPECT_EQ(r.err.rfind("ad_exp_tps: scheme RK4, solve local, stencil 31, degree 4, phs 3\n", 0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find("ad_exp_tps: local setup: 900 nodes, stencils of 31"), std::string::npos);
  for (const char* name : {"numerica", "real", "realnumerica", "numericat", "realt", "realnumericat"})
    EXPECT_EQ(split_lines(read_file(dir.file(name))).size(), 900u) << name;
}

}  // namespace

namespace {

// Every node set and domain: the run completes on its nodes (N from the
// set) with a sound error, and gives the same bits on 1 and 3 threads.
TEST(LocalProgram, ComposesWithTheNodeSets) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    double largest_e_rms;
  };
  const Case cases[] = {
      {"Halton", {"--nodes", "halton"}, 2e-2},
      {"Jitter", {"--nodes", "jitter", "--jitter", "0.3", "--seed", "5"}, 2e-2},
      {"Disc", {"--domain", "disc"}, 2e-2},
      {"HaltonDiscRotation", {"--nodes", "halton", "--domain", "disc", "--flow", "rotation"}, 2e-2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--stencil", "29", "--rk4"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    for (const char* word : {"30", "0.01", "0.005", "0.3"}) args.push_back(word);
    std::string files[2];
    for (int k = 0; k < 2; ++k) {
      TempDir dir;
      const ChildResult r =
          run_program(kProgram, args, dir.path(), 120, {k == 0 ? "OMP_NUM_THREADS=1" : "OMP_NUM_THREADS=3"});
      ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
      files[k] = read_file(dir.file("numericat"));
      double sum = 0.0;
      int count = 0;
      for (const std::string& line : split_lines(read_file(dir.file("realnumericat")))) {
        const double e = std::stod(line.substr(line.rfind(' ') + 1));
        sum += e * e;
        ++count;
      }
      EXPECT_LT(std::sqrt(sum / count), c.largest_e_rms) << c.name;
    }
    EXPECT_EQ(files[0], files[1]) << c.name;
  }
}

// The run's outputs (--history, --snapshots, --vtk, --record) take the local
// method's values as they take the global method's.
TEST(LocalProgram, KeepsTheRunsOutputs) {
  TempDir dir;
  const ChildResult r = run_program(
      kProgram, {"--stencil", "29", "--rk4", "--history", "--snapshots", "2", "--vtk", "--record",
                 "20", "0.01", "0.01", "0.1"},
      dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string record = read_file(dir.file("run.json"));
  EXPECT_NE(record.find("\"solve\": \"local\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"local\": {\"stencil\": 29, \"degree\": 4, \"phs\": 3"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("\"time_scheme\": \"local RK4\""), std::string::npos) << record;
  // The history's last line is the final state: its e_rms the summary's.
  const std::vector<std::string> history = split_lines(read_file(dir.file("history.txt")));
  ASSERT_FALSE(history.empty());
  EXPECT_NE(history.back().find(" final"), std::string::npos) << history.back();
  EXPECT_FALSE(directory_entries(dir.file("20_0.01_0.01_0.1")).empty());
}

// --stability with --stencil probes the local operator and recommends a step
// from trial runs of the local method itself; the suggested commands carry
// its options. (n = 51: past the dense spectrum's reach, which takes seconds.)
TEST(LocalProgram, ProbeRecommendsAStepFromItsOwnRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* holds;
  };
  const Case cases[] = {
      {"Rk4",
       {"--stencil", "29", "--rk4", "--stability", "51", "0.01", "0.004", "0.4"},
       "step limit 2 sqrt(2) / omega = "},
      {"Euler",
       {"--stencil", "29", "--stability", "51", "0.01", "0.004", "0.4"},
       "see ad_exp_tps --rk4 --stencil 29 --degree 4 --phs 3 --stability 51 0.01 "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ChildResult r = run_program(kProgram, c.args, dir.path());
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_NE(r.out.find("(local stencils) step: n = 51 (N = 2601)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.holds), std::string::npos) << c.name << ": " << r.out;
    EXPECT_NE(r.out.find("recommended stept = "), std::string::npos) << c.name << ": " << r.out;
  }
}

}  // namespace
