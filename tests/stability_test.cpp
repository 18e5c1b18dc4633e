// The growth probe against brute force, the recommended step, the --stability
// mode and the blow-up warning through the executable.
#include "ad_exp_tps/stability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad_exp_tps/assembly.h"
#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/pulse.h"
#include "libs/nup_cond.h"
#include "libs/parallel.h"
#include "libs/rbf.h"
#include "tests/test_support.h"
#include "varios1/vector_ops.h"

namespace {

const std::string kProgram = AD_EXP_TPS_PATH;
const std::string kGolden = std::string(SOURCE_DIR) + "/tests/golden/";
const char* const kDataFiles[] = {"numerica",  "real",  "realnumerica",
                                  "numericat", "realt", "realnumericat"};

using Matrix = std::vector<std::vector<double>>;

// Spectral radius of a small dense matrix by brute force: ||M^K||^(1/K) for
// K = 2^40, by rescaled repeated squaring.
double brute_force_spectral_radius(Matrix m) {
  const size_t n = m.size();
  double log_radius = 0.0;
  double power = 1.0;
  for (int squaring = 0; squaring <= 40; ++squaring) {
    double largest = 0.0;
    for (const auto& row : m)
      for (double v : row) largest = std::fmax(largest, std::fabs(v));
    if (largest == 0.0) return 0.0;
    log_radius += std::log(largest) / power;
    for (auto& row : m)
      for (double& v : row) v /= largest;
    Matrix p(n, std::vector<double>(n, 0.0));
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j) p[i][j] += m[i][k] * m[k][j];
    m = p;
    power *= 2.0;
  }
  return std::exp(log_radius);
}

// The factored collocation matrix and an evolution matrix of one mesh, as the
// probe uses them; everything given back at the end.
struct ProbeRun {
  explicit ProbeRun(int n) {
    status = setup_probe_run(run, n);
    size = run.mesh.n_total + kPolynomialTerms;
  }
  ~ProbeRun() { release_probe_run(run); }
  ProbeRun(const ProbeRun&) = delete;
  ProbeRun& operator=(const ProbeRun&) = delete;

  // The step as an explicit matrix, built plainly from the evolution matrix
  // and Solve: column j is the step of unit vector j (solve, then the
  // interior rows of the product, every other row 0). Its spectral radius.
  double reference_growth(double stept) {
    fill_evolution_matrix(run.mesh, stept, run.evolution);
    Matrix g(size, std::vector<double>(size, 0.0));
    std::vector<double> coef(size);
    for (int j = 0; j < size; ++j) {
      for (int i = 0; i < size; ++i) coef[i] = i == j ? 1.0 : 0.0;
      Solve(run.collocation, size, run.pivot, coef.data());
      for (int i = 0; i < run.mesh.n_interior; ++i) {
        double sum = 0.0;
        for (int m = 0; m < size; ++m) sum += run.evolution[i][m] * coef[m];
        g[i][j] = sum;
      }
    }
    return brute_force_spectral_radius(g);
  }

  // The RK4 step on the N nodal values as an explicit matrix: L holds, in
  // column j, the interior rows of -(D·fit(e_j)) for an interior unit vector
  // e_j (boundary rows and columns 0), and the step is the Taylor polynomial
  // I + hL(I + hL/2(I + hL/3(I + hL/4))). Its spectral radius.
  double reference_rk4_growth(double stept) {
    fill_derivative_matrix(run.mesh, run.evolution);
    const int nodes = run.mesh.n_total;
    const int interior = run.mesh.n_interior;
    Matrix hl(nodes, std::vector<double>(nodes, 0.0));
    std::vector<double> coef(size);
    for (int j = 0; j < interior; ++j) {
      for (int i = 0; i < size; ++i) coef[i] = i == j ? 1.0 : 0.0;
      Solve(run.collocation, size, run.pivot, coef.data());
      for (int i = 0; i < interior; ++i) {
        double sum = 0.0;
        for (int m = 0; m < size; ++m) sum += run.evolution[i][m] * coef[m];
        hl[i][j] = -stept * sum;
      }
    }
    Matrix r(nodes, std::vector<double>(nodes, 0.0));
    for (int i = 0; i < nodes; ++i) r[i][i] = 1.0;
    for (int k = 4; k >= 1; --k) {
      Matrix next(nodes, std::vector<double>(nodes, 0.0));
      for (int i = 0; i < nodes; ++i) {
        for (int m = 0; m < nodes; ++m)
          for (int j = 0; j < nodes; ++j) next[i][j] += hl[i][m] * r[m][j] / k;
        next[i][i] += 1.0;
      }
      r = next;
    }
    return brute_force_spectral_radius(r);
  }

  Run run{};
  int size = 0;
  int status = -1;
};

struct MeshCase {
  const char* name;
  int n;
  double stept;
};

// Small meshes, where the explicit step matrix is conditioned well enough for
// brute force; steps from barely growing to strongly growing.
const MeshCase kMeshCases[] = {
    {"N4Step005", 4, 0.05}, {"N5Step001", 5, 0.01}, {"N6Step0001", 6, 0.001},
    {"N6Step001", 6, 0.01}, {"N7Step005", 7, 0.05}, {"N8Step0001", 8, 0.001},
    {"N8Step001", 8, 0.01}, {"N8Step003", 8, 0.03},
};

class GrowthOnSmallMeshes : public testing::TestWithParam<MeshCase> {};

TEST_P(GrowthOnSmallMeshes, MatchesTheSpectralRadiusOfTheExplicitStep) {
  const MeshCase& c = GetParam();
  ProbeRun probe(c.n);
  ASSERT_EQ(probe.status, 0);
  const double reference = probe.reference_growth(c.stept);
  for (unsigned long long seed : {kDefaultGrowthProbe.seed, 7ULL}) {
    SCOPED_TRACE(seed);
    GrowthProbeSettings settings = kDefaultGrowthProbe;
    settings.seed = seed;
    const GrowthEstimate e = euler_growth(probe.run, c.stept, settings);
    EXPECT_TRUE(e.converged);
    EXPECT_LE(e.steps, kDefaultGrowthProbe.max_steps);
    EXPECT_NEAR(e.g - 1.0, reference - 1.0, 0.01 * std::fabs(reference - 1.0))
        << "g " << e.g << " reference " << reference;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GrowthOnSmallMeshes, testing::ValuesIn(kMeshCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The RK4 probe against its explicit step: damped at small steps, growing
// past the limit of about 0.8/n.
TEST(Rk4Growth, MatchesTheSpectralRadiusOfTheExplicitStep) {
  const MeshCase cases[] = {
      {"N5Step002", 5, 0.02}, {"N6Step01", 6, 0.1}, {"N6Step02", 6, 0.2}, {"N8Step015", 8, 0.15}};
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun probe(c.n);
    ASSERT_EQ(probe.status, 0);
    const double reference = probe.reference_rk4_growth(c.stept);
    const GrowthEstimate e = rk4_growth(probe.run, c.stept, kDefaultGrowthProbe);
    EXPECT_TRUE(e.converged);
    EXPECT_NEAR(e.g - 1.0, reference - 1.0, std::fmax(0.01 * std::fabs(reference - 1.0), 1e-9))
        << "g " << e.g << " reference " << reference;
  }
}

// The estimate is bit for bit the same on one thread and with every parallel
// loop split over five (the 49 interior rows' chunks end inside groups of four).
TEST(Growth, SameBitsWhenEveryParallelLoopSplits) {
  TestSwitches switches(1);
  ProbeRun probe(9);
  ASSERT_EQ(probe.status, 0);
  const GrowthEstimate whole = euler_growth(probe.run, 0.01, kDefaultGrowthProbe);
  switches.threads(5).split_every_loop(true);
  const GrowthEstimate split = euler_growth(probe.run, 0.01, kDefaultGrowthProbe);
  EXPECT_EQ(bits_of(whole.g), bits_of(split.g));
  EXPECT_EQ(whole.steps, split.steps);
}

int solves_counted = 0;
void counting_solve(const double* const* a, int n, const int* p, double* b) {
  ++solves_counted;
  Solve(a, n, p, b);
}

// The step solves through the run's hook, so an opt-in solve applies too.
TEST(Growth, StepSolvesThroughTheRunsSolve) {
  ProbeRun probe(5);
  ASSERT_EQ(probe.status, 0);
  probe.run.solve = counting_solve;
  solves_counted = 0;
  const GrowthEstimate e = euler_growth(probe.run, 0.01, kDefaultGrowthProbe);
  EXPECT_EQ(solves_counted, e.steps);
}

// A step with known eigenvalues: 2 × 2 rotation-scaling blocks (complex pairs
// r·e^{±iθ}) and 1 × 1 blocks on the diagonal.
struct BlockStep {
  std::vector<double> modulus;  // per block
  std::vector<double> angle;    // NaN for a 1 × 1 block
};

void advance_blocks(void* context, double* state) {
  const BlockStep& s = *static_cast<const BlockStep*>(context);
  int k = 0;
  for (size_t b = 0; b < s.modulus.size(); ++b) {
    if (std::isnan(s.angle[b])) {
      state[k] *= s.modulus[b];
      k += 1;
    } else {
      const double c = s.modulus[b] * std::cos(s.angle[b]);
      const double d = s.modulus[b] * std::sin(s.angle[b]);
      const double x = state[k];
      const double y = state[k + 1];
      state[k] = c * x - d * y;
      state[k + 1] = d * x + c * y;
      k += 2;
    }
  }
}

int block_size(const BlockStep& s) {
  int size = 0;
  for (double a : s.angle) size += std::isnan(a) ? 1 : 2;
  return size;
}

// Many pairs with moduli spread below the dominant one, as in the collocation
// step, where the ratio of successive norms oscillates.
BlockStep many_pairs(double dominant_modulus, double dominant_angle, int pairs) {
  BlockStep s;
  unsigned long long state = 99;
  for (int k = 0; k < pairs; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) * 0x1.0p-53;
    s.modulus.push_back(0.8 + 0.2 * u);
    s.angle.push_back(3.0 * u + 0.05);
  }
  s.modulus.push_back(dominant_modulus);
  s.angle.push_back(dominant_angle);
  return s;
}

struct BlockCase {
  const char* name;
  BlockStep step;
  double expected;
};

TEST(Growth, KnownSpectra) {
  BlockStep real_dominates = many_pairs(0.99, 0.4, 150);
  real_dominates.modulus.push_back(-1.02);  // a real eigenvalue, negative
  real_dominates.angle.push_back(NAN);
  BlockStep shrinking;
  for (int k = 0; k < 30; ++k) {
    shrinking.modulus.push_back(0.5 + 0.01 * k);
    shrinking.angle.push_back(k % 2 == 0 ? NAN : 0.1 * k);
  }
  BlockStep zero;
  zero.modulus.assign(5, 0.0);
  zero.angle.assign(5, NAN);
  const BlockCase cases[] = {
      {"PairDominatesManyPairs", many_pairs(1.03, 0.3, 200), 1.03},
      {"SlowPairDominates", many_pairs(1.0005, 0.01, 200), 1.0005},
      {"RealDominates", real_dominates, 1.02},
      {"EverythingShrinks", shrinking, 0.79},
      {"ZeroStep", zero, 0.0},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    BlockStep step = c.step;
    const HomogeneousStep homogeneous{advance_blocks, &step, block_size(step)};
    const GrowthEstimate e = estimate_growth(homogeneous, kDefaultGrowthProbe);
    EXPECT_TRUE(e.converged);
    EXPECT_NEAR(e.g, c.expected, 1e-3 * std::fmax(std::fabs(c.expected - 1.0), 1e-4));
  }
}

// A probe that cannot settle within its cap says so.
TEST(Growth, StopsUnconvergedAtTheCap) {
  BlockStep step = many_pairs(1.03, 0.3, 200);
  const HomogeneousStep homogeneous{advance_blocks, &step, block_size(step)};
  GrowthProbeSettings settings = kDefaultGrowthProbe;
  settings.max_steps = 12;
  settings.min_steps = 10;
  settings.tolerance = 1e-12;
  const GrowthEstimate e = estimate_growth(homogeneous, settings);
  EXPECT_FALSE(e.converged);
  EXPECT_EQ(e.steps, settings.max_steps);
  EXPECT_GT(e.spread, 0.0);
}

// The search asks the scheme it is given for every growth it needs.
GrowthEstimate known_growth(Run&, double stept, const GrowthProbeSettings&) {
  // ln g = h·(h·ω²/2) with ω = 100: the rate per unit time is 5000·h.
  return GrowthEstimate{std::exp(5000.0 * stept * stept), 0.0, 1, true};
}

TEST(RecommendedStep, SearchesWithTheGivenScheme) {
  ::Run run{};
  const StabilityReport r = assess_stability(run, 0.001, 1.0, {"known", known_growth, true});
  EXPECT_TRUE(std::isnan(assess_stability(run, 0.001, 1.0, {"rk4-like", known_growth, false})
                             .recommended_step));
  // Amplification 1e6 over t = 1 at rate 5000·h = ln(1e6): h = 0.00276.
  const double largest = std::log(kAmplificationLimit) / 5000.0;
  EXPECT_LE(r.recommended_step, largest);
  EXPECT_GE(r.recommended_step, 0.85 * largest);
  EXPECT_GE(r.probes, 2);
}

struct RecommendCase {
  const char* name;
  int n;
  double stept;
  double tmax;
  bool at_largest_searched;  // the limit is not reached up to 1/omega
};

// The recommended step, checked with the brute-force growth: its
// amplification over tmax stays under the limit, and a step a quarter larger
// exceeds it (the recommendation is close to the largest), unless no step up
// to 1/omega reaches the limit.
TEST(RecommendedStep, KeepsTheAmplificationUnderTheLimit) {
  const RecommendCase cases[] = {
      {"FromAGrowingStep", 8, 0.01, 20.0, false},
      {"FromABarelyGrowingStep", 6, 0.001, 50.0, false},
      {"FromALargeStep", 7, 0.05, 30.0, false},
      {"ShortRunNeverReachesTheLimit", 8, 0.03, 1.0, true},
  };
  const double limit = std::log10(kAmplificationLimit);
  for (const RecommendCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun probe(c.n);
    ASSERT_EQ(probe.status, 0);
    const StabilityReport r = assess_stability(probe.run, c.stept, c.tmax);
    ASSERT_FALSE(std::isnan(r.recommended_step));
    EXPECT_LE(r.probes, 4);
    const double h = r.recommended_step;
    EXPECT_LE(std::ceil(c.tmax / h) * std::log10(probe.reference_growth(h)), limit) << h;
    if (c.at_largest_searched) {
      EXPECT_GE(h, 0.9 * r.largest_searched);
      EXPECT_LE(h, r.largest_searched);
    } else {
      const double larger = 1.25 * h;
      EXPECT_GT(std::ceil(c.tmax / larger) * std::log10(probe.reference_growth(larger)), limit)
          << larger;
    }
  }
}

// --stability through the executable: the report, its exit status, no files.
TEST(StabilityOption, ReportsGrowthAndStepAndWritesNoFile) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--stability", "8", "0.01", "0.03", "1"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0],
            "stability of the forward-Euler step: n = 8 (N = 64), stept = 0.03, tmax = 1");
  EXPECT_EQ(lines[1].rfind("growth per step g = 1.", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find(" steps)"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("amplification over the run g^34 = ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("largest frequency omega = ", 0), 0u) << lines[3];
  EXPECT_EQ(
      lines[4].rfind("largest step with an amplification over tmax = 1 under 1e+06: stept = ", 0),
      0u)
      << lines[4];
  for (const char* file : kDataFiles) EXPECT_FALSE(file_exists(dir.file(file))) << file;
  EXPECT_FALSE(file_exists(dir.file("logs.txt")));
}

TEST(StabilityOption, WithRk4ProbesTheRk4Step) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--stability", "--rk4", "8", "0.01", "0.05", "1"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0],
            "stability of the fourth-order Runge-Kutta step: n = 8 (N = 64), stept = 0.05, "
            "tmax = 1");
  EXPECT_EQ(lines[1].rfind("growth per step g = ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("amplification over the run g^20 = ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "largest frequency omega and largest step: not searched for this scheme");
  EXPECT_FALSE(file_exists(dir.file("numerica")));
}

TEST(StabilityOption, RefusalsKeepTheirStreams) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* out;
    const char* err_holds;
  };
  const Case cases[] = {
      {"NoStepToAmplify", {"--stability", "8", "0.01", "0.01", "0"}, "", "needs tmax > 0"},
      {"OutOfRange",
       {"--stability", "2", "0.01", "0.01", "1"},
       "ERROR:  <n> = 2 fuera de rango, se requiere 3 <= n <= 215\n\n",
       ""},
      {"WrongCount",
       {"--stability", "8", "0.01"},
       "ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ChildResult r = run_program(kProgram, c.args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    if (*c.err_holds == '\0') {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
      EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
    }
    EXPECT_FALSE(file_exists(dir.file("numerica")));
  }
}

// Runs that blew up (huge, then not finite) warn on stderr; a sound one does
// not. Transcripts and files stay the recorded ones.
TEST(BlowUpWarning, OnlyWhereTheRunBlewUpAndOutputUnchanged) {
  struct Case {
    std::vector<std::string> args;
    bool warns;
  };
  const Case cases[] = {
      {{"20", "0.01", "0.005", "5"}, true},
      {{"8", "0.01", "0.05", "100"}, true},
      {{"20", "0.01", "0.001", "0.01"}, false},
      {{"4", "0.01", "0.1", "1"}, false},
  };
  for (const Case& c : cases) {
    std::string name = c.args[0];
    for (size_t k = 1; k < c.args.size(); ++k) name += "_" + c.args[k];
    SCOPED_TRACE(name);
    TempDir dir;
    // One thread: small steps gain nothing from more, on a busy machine they lose.
    const ChildResult r = run_program(kProgram, c.args, dir.path(), 120, {"OMP_NUM_THREADS=1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, read_file(kGolden + name + "/transcript"));
    for (const char* file : kDataFiles) {
      EXPECT_EQ(read_file(dir.file(file)), read_file(kGolden + name + "/" + file)) << file;
    }
    if (c.warns) {
      EXPECT_EQ(r.err.rfind("ad_exp_tps: warning: ", 0), 0u) << r.err;
      EXPECT_EQ(r.err.find("--rk4"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("--stability " + c.args[0] + " " + c.args[1] + " " + c.args[2] + " " +
                           c.args[3]),
                std::string::npos)
          << r.err;
      EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// An RK4 run that blew up points at the RK4 probe.
TEST(BlowUpWarning, AfterRk4StepsSuggestsTheRk4Probe) {
  TempDir dir;
  const ChildResult r = run_program(kProgram, {"--rk4", "12", "0.01", "0.1", "2"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("see ad_exp_tps --rk4 --stability 12 0.01 0.1 2 and try"),
            std::string::npos)
      << r.err;
}

// The threshold itself, on a small mesh with hand-set final values. The
// narrow pulse falls between the nodes, so the crest sets the data's scale.
TEST(BlowUpWarning, ThresholdIsTwiceTheLargestData) {
  MeshOwner mesh(3);
  const int N = mesh.mesh.n_total;
  DVector exact(N);
  DVector numerical(N);
  ::Run run{};
  run.mesh = mesh.mesh;
  run.exact = exact.data;
  run.numerical = numerical.data;
  struct Case {
    const char* name;
    double sigma;
    double value;  // at the last node; 0 elsewhere
    bool blew_up;
  };
  const Case cases[] = {
      {"Zero", 0.01, 0.0, false},
      {"UnderTwiceTheCrest", 0.01, 1.9, false},
      {"OverTwiceTheCrestNegative", 0.01, -2.1, true},
      {"NaN", 0.01, NAN, true},
      {"Infinite", 0.01, INFINITY, true},
      // sigma < 0: the data grows away from the centre, its largest value at
      // the far corner (1, 1).
      {"UnderTwiceTheCorner", -0.5, 1.9 * std::exp(0.98 / 0.5), false},
      {"OverTwiceTheCorner", -0.5, 2.1 * std::exp(0.98 / 0.5), true},
      // sigma = 0: NaN at the crest, the data says nothing about growth.
      {"DataNotFinite", 0.0, NAN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SIGMA = c.sigma;
    for (int k = 0; k < N; ++k) exact[k] = u_t(mesh.mesh.x[k], mesh.mesh.y[k], 0.0);
    fill(numerical.data, N, 0.0);
    numerical[N - 1] = c.value;
    EXPECT_EQ(run_blew_up(run), c.blew_up);
  }
  SIGMA = 0.01;
}

}  // namespace
