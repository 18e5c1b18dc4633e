// The growth probe against brute force, the recommended step, the --stability
// mode and the blow-up warning through the executable.
#include "advection/stability.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "advection/assembly.h"
#include "ad_exp_tps/blow_up_warning.h"
#include "ad_exp_tps/pulse.h"
#include "advection/schemes.h"
#include "advection/stability_eigenvalues.h"
#include "libs/nup_cond.h"
#include "libs/parallel/parallel.h"
#include "libs/rbf.h"
#include "tests/test_support.h"
#include "varios1/vector_ops.h"

using namespace adv;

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
  ~ProbeRun() { release_run(run); }
  ProbeRun(const ProbeRun&) = delete;
  ProbeRun& operator=(const ProbeRun&) = delete;

  // The step as an explicit matrix, built plainly from the evolution matrix
  // and Solve: column j is the step of unit vector j (solve, then the
  // interior rows of the product, every other row 0). Its spectral radius.
  double reference_growth(double stept) {
    fill_evolution_matrix(run.mesh, stept, run.step_matrix, run.basis);
    Matrix g(size, std::vector<double>(size, 0.0));
    std::vector<double> coef(size);
    for (int j = 0; j < size; ++j) {
      for (int i = 0; i < size; ++i) coef[i] = i == j ? 1.0 : 0.0;
      Solve(run.factors.lu, size, run.factors.pivot, coef.data());
      for (int i = 0; i < run.mesh.n_interior; ++i) {
        double sum = 0.0;
        for (int m = 0; m < size; ++m) sum += run.step_matrix[i][m] * coef[m];
        g[i][j] = sum;
      }
    }
    return brute_force_spectral_radius(g);
  }

  // The semi-discrete operator on the N nodal values as an explicit matrix:
  // column j holds the interior rows of -(D·fit(e_j)) for an interior unit
  // vector e_j (boundary rows and columns 0), built plainly with Solve.
  Matrix formed_operator() {
    fill_derivative_matrix(run.mesh, run.step_matrix, run.basis);
    const int nodes = run.mesh.n_total;
    const int interior = run.mesh.n_interior;
    Matrix l(nodes, std::vector<double>(nodes, 0.0));
    std::vector<double> coef(size);
    for (int j = 0; j < interior; ++j) {
      for (int i = 0; i < size; ++i) coef[i] = i == j ? 1.0 : 0.0;
      Solve(run.factors.lu, size, run.factors.pivot, coef.data());
      for (int i = 0; i < interior; ++i) {
        double sum = 0.0;
        for (int m = 0; m < size; ++m) sum += run.step_matrix[i][m] * coef[m];
        l[i][j] = -sum;
      }
    }
    return l;
  }

  // The RK4 step on the N nodal values as an explicit matrix, the Taylor
  // polynomial I + hL(I + hL/2(I + hL/3(I + hL/4))) of the formed operator.
  // Its spectral radius.
  double reference_rk4_growth(double stept) {
    const int nodes = run.mesh.n_total;
    Matrix hl = formed_operator();
    for (auto& row : hl)
      for (double& v : row) v *= stept;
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

// The operator's radius omega against the formed operator, and the RK4
// probe against its formed step a fifth below and a quarter above the limit
// 2√2/omega: at most about 1 below (where slow modes with a small positive
// real part may sit just above 1), growing above.
TEST(Rk4Growth, StepLimitFromTheOperatorsRadius) {
  for (int n : {6, 8, 10}) {
    SCOPED_TRACE(n);
    ProbeRun probe(n);
    ASSERT_EQ(probe.status, 0);
    const double reference_omega = brute_force_spectral_radius(probe.formed_operator());
    const GrowthEstimate radius = operator_radius(probe.run, kOperatorProbe);
    EXPECT_TRUE(radius.converged);
    EXPECT_NEAR(radius.g, reference_omega, 1e-5 * reference_omega);
    const double limit = kRk4ImaginaryReach / radius.g;
    for (double factor : {0.8, 1.25}) {
      SCOPED_TRACE(factor);
      const double stept = factor * limit;
      const double reference = probe.reference_rk4_growth(stept);
      const GrowthEstimate e = rk4_growth(probe.run, stept, kDefaultGrowthProbe);
      EXPECT_TRUE(e.converged);
      EXPECT_NEAR(e.g - 1.0, reference - 1.0, std::fmax(0.01 * std::fabs(reference - 1.0), 1e-9));
      if (factor < 1.0) {
        EXPECT_LT(reference, 1.001);
      } else {
        EXPECT_GT(reference, 1.05);
      }
    }
  }
}

// The estimate is bit for bit the same on one thread and with every parallel
// loop split over five (the 49 interior rows' chunks end inside groups of four).
TEST(Growth, SameBitsWhenEveryParallelLoopSplits) {
  TestSwitches switches(1);
  ProbeRun probe(9);
  ASSERT_EQ(probe.status, 0);
  const GrowthEstimate whole = euler_growth(probe.run, 0.01, kDefaultGrowthProbe);
  const GrowthEstimate whole_radius = operator_radius(probe.run, kOperatorProbe);
  switches.threads(5).split_every_loop(true);
  const GrowthEstimate split = euler_growth(probe.run, 0.01, kDefaultGrowthProbe);
  const GrowthEstimate split_radius = operator_radius(probe.run, kOperatorProbe);
  EXPECT_EQ(bits_of(whole.g), bits_of(split.g));
  EXPECT_EQ(whole.steps, split.steps);
  EXPECT_EQ(bits_of(whole_radius.g), bits_of(split_radius.g));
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
  probe.run.factors.solve = counting_solve;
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

// Where no step up to 1/omega reaches the limit, every start of the search
// ends at 1/omega itself (n = 10 to t = 1: 1/omega = 0.0353), not at
// whichever step within a tenth below it a start happens to land on.
TEST(RecommendedStep, EveryStartEndsAtTheLargestSearched) {
  ProbeRun probe(10);
  ASSERT_EQ(probe.status, 0);
  for (const double stept : {0.00025, 0.0005, 0.001, 0.002, 0.004}) {
    SCOPED_TRACE(stept);
    const StabilityReport r = assess_stability(probe.run, stept, 1.0);
    EXPECT_EQ(r.recommended_step, r.largest_searched);
    EXPECT_LE(r.probes, 4);
  }
}

// --stability through the executable: the report, its exit status, no files.
TEST(StabilityOption, ReportsGrowthAndStepAndWritesNoFile) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--stability", "8", "0.01", "0.03", "1"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ad_exp_tps: scheme forward Euler, solve exact, kernel tps4\n");
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0],
            "stability of the forward-Euler step: n = 8 (N = 64), stept = 0.03, tmax = 1");
  EXPECT_EQ(lines[1].rfind("growth per step g = 1.", 0), 0u) << lines[1];
  // Up to n = 50 the claim is checked: the distance from the eigenvalues' g.
  EXPECT_NE(lines[1].find(" steps, "), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" from the eigenvalues' 1.18260"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind("amplification over the run g^34 = ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("largest frequency omega = ", 0), 0u) << lines[3];
  EXPECT_EQ(
      lines[4].rfind("largest step with an amplification over tmax = 1 under 1e+06: stept = ", 0),
      0u)
      << lines[4];
  EXPECT_EQ(lines[5].rfind("eigenvalues of L (36, dense): ", 0), 0u) << lines[5];
  // n = 8 does not resolve the pulse to t = 1 at any step: the trial runs say so.
  EXPECT_EQ(lines[6].rfind("no step found that runs sound to tmax = 1: ", 0), 0u) << lines[6];
  EXPECT_NE(lines[6].find("try more nodes"), std::string::npos) << lines[6];
  for (const char* file : kDataFiles) EXPECT_FALSE(file_exists(dir.file(file))) << file;
  EXPECT_FALSE(file_exists(dir.file("logs.txt")));
}

TEST(StabilityOption, WithRk4ProbesTheRk4Step) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--stability", "--rk4", "8", "0.01", "0.05", "1"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "ad_exp_tps: scheme RK4, solve exact, kernel tps4\n");
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0],
            "stability of the fourth-order Runge-Kutta step: n = 8 (N = 64), stept = 0.05, "
            "tmax = 1");
  EXPECT_EQ(lines[1].rfind("growth per step g = ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("amplification over the run g^20 = ", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("largest frequency omega = 21.04 (the operator's spectral radius, ", 0),
            0u)
      << lines[3];
  EXPECT_EQ(lines[4], "step limit 2 sqrt(2) / omega = 0.1344, stept = 0.05 is below it");
  EXPECT_FALSE(file_exists(dir.file("numerica")));
}

// Below its step limit the RK4 step's slow modes crowd at |R| = 1 and the
// probe does not converge on them (n = 30: its estimate creeps up to
// 0.99993): the report then shows no g and no amplification below 1. Every
// g printed as a number below 1 comes from an exact probe.
TEST(StabilityOption, Rk4BelowItsLimitClaimsNoDampingItDidNotMeasure) {
  TempDir dir;
  const ChildResult r =
      run_program(kProgram, {"--rk4", "--stability", "30", "0.01", "0.02", "1"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[1].rfind("growth per step g: about 1, not resolved (estimate 0.9999", 0), 0u)
      << lines[1];
  EXPECT_NE(lines[1].find("not converged"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "amplification over the run g^50: not known, g is not resolved");
  EXPECT_EQ(lines[4].rfind("step limit 2 sqrt(2) / omega = 0.0", 0), 0u) << lines[4];
  EXPECT_NE(lines[4].find(", stept = 0.02 is below it"), std::string::npos) << lines[4];
  // What the iteration cannot resolve, the eigenvalues do: g = 1 to eight
  // digits at this step.
  EXPECT_EQ(lines[5].rfind("eigenvalues of L (784, dense): real parts up to 0.0335", 0), 0u)
      << lines[5];
  EXPECT_NE(lines[5].find("from them g = 1.00000000,"), std::string::npos) << lines[5];
}

// Forward Euler, where RK4's limit is far beyond the step it can take: the
// report's last line points at --rk4 with the command to probe it.
TEST(StabilityOption, EulerSuggestsRk4WhereItsLimitIsFarLarger) {
  TempDir dir;
  const ChildResult r = run_program(kProgram, {"--stability", "20", "0.01", "0.001", "1"}, dir.path());
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_EQ(lines.size(), 8u) << r.out;
  EXPECT_EQ(lines[4].rfind("largest step with an amplification over tmax = 1 under 1e+06: stept = "
                           "0.0071 ",
                           0),
            0u)
      << lines[4];
  EXPECT_EQ(lines[5],
            "--rk4 is stable up to about 2 sqrt(2) / omega = 0.044, 6 times that step: see "
            "ad_exp_tps --rk4 --stability 20 0.01 0.044 1");
}

// Steps far outside the working range: the report is right (a huge step
// grows by about stept·omega, omega the same as at sane steps) or the probe
// refuses with one line on stderr, exit status 1 and nothing on stdout: a
// step whose growth is rounding, or that overflows on a unit perturbation.
TEST(StabilityOption, ExtremeStepsAreRightOrRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> line_starts;  // of the report; none for a refusal
    const char* err_holds;
  };
  const Case cases[] = {
      {"HugeStep",
       {"--stability", "10", "0.01", "1e200", "1e200"},
       {"stability of the forward-Euler step: n = 10 (N = 100), stept = 1e+200, tmax = 1e+200",
        "growth per step g = 2.832e+201 (converged", "amplification over the run g^1 = 2.8e+201",
        "largest frequency omega = 28.32 ("},
       ""},
      {"TinyStepAndTmax", {"--stability", "10", "0.01", "1e-300", "1e-290"}, {}, "steps, at most"},
      {"TinyStep", {"--stability", "10", "0.01", "1e-13", "1e-5"}, {}, "rounding"},
      {"TinyRk4Step", {"--rk4", "--stability", "10", "0.01", "1e-13", "1e-5"}, {}, "rounding"},
      {"Rk4StepOverflows", {"--rk4", "--stability", "10", "0.01", "1e200", "1e200"}, {}, "overflows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ChildResult r = run_program(kProgram, c.args, dir.path());
    const std::vector<std::string> lines = split_lines(r.out);
    if (c.line_starts.empty() && std::string(c.err_holds) == "steps, at most") {
      // More steps than any run finishes: refused like the run itself,
      // before the run note.
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("ad_exp_tps: <stept> = 1e-300 is too small", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.err_holds), std::string::npos) << r.err;
      EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
      continue;
    }
    // The run note comes first: the options were given.
    std::vector<std::string> err = split_lines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err[0].rfind("ad_exp_tps: scheme ", 0), 0u) << r.err;
    err.erase(err.begin());
    if (c.line_starts.empty()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      ASSERT_EQ(err.size(), 1u) << r.err;
      EXPECT_EQ(err[0].rfind("ad_exp_tps: --stability: at stept = ", 0), 0u) << r.err;
      EXPECT_NE(err[0].find(c.err_holds), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(err.empty()) << r.err;
    ASSERT_GE(lines.size(), c.line_starts.size()) << r.out;
    for (size_t k = 0; k < c.line_starts.size(); ++k)
      EXPECT_EQ(lines[k].rfind(c.line_starts[k], 0), 0u) << lines[k];
  }
}

TEST(StabilityOption, RefusalsKeepTheirStreams) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* out;
    const char* err_holds;
    size_t err_lines;  // with err_holds: the run note and the refusal, or the refusal alone
  };
  const Case cases[] = {
      {"NoStepToAmplify", {"--stability", "8", "0.01", "0.01", "0"}, "", "needs tmax > 0", 2},
      {"OutOfRange",
       {"--stability", "2", "0.01", "0.01", "1"},
       "",
       "ad_exp_tps: <n> = 2 is out of range: 3 <= n <= 215 is needed\n", 1},
      {"WrongCount",
       {"--stability", "8", "0.01"},
       "ERROR:  requiere  <n> <sigma> <stept> <tmax>\n\n",
       "", 0},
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
      EXPECT_EQ(split_lines(r.err).size(), c.err_lines) << r.err;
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
      {{"4", "0.01", "0.1", "1"}, true},  // e_inf 1.46: more than the pulse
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
    // Blown-up runs pass the inaccuracy rule first; that warning is tested apart.
    const std::string err = without_inaccuracy_warning(r.err);
    if (c.warns) {
      EXPECT_EQ(err.rfind(kBlownUpPrefix, 0), 0u) << r.err;
      EXPECT_NE(err.find("try a smaller stept or --rk4\n"), std::string::npos) << r.err;
      EXPECT_NE(err.find("--stability " + c.args[0] + " " + c.args[1] + " " + c.args[2] + " " +
                         c.args[3]),
                std::string::npos)
          << r.err;
      EXPECT_EQ(split_lines(err).size(), 1u) << r.err;
    } else {
      EXPECT_EQ(err, "");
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

// Just on either side of the rule at n = 20 up to t = 1: stept 0.003 ends
// with an error of 0.81 and never warns; 0.0034 outgrows the pulse near
// t = 0.69. With the streams merged, the warning follows the progress line
// where the rule first fails, with the same time, before the later lines
// and the summary; the transcript is what it is without the warning.
TEST(BlowUpWarning, AtTheFirstProgressLineThatFailsWhileTheRunGoesOn) {
  struct Case {
    const char* stept;
    bool warns;
  };
  for (const Case& c : {Case{"0.003", false}, Case{"0.0034", true}}) {
    SCOPED_TRACE(c.stept);
    TempDir dir;
    const std::string command =
        "exec '" + kProgram + "' 20 0.01 " + std::string(c.stept) + " 1 2>&1";
    const ChildResult merged = run_program("/bin/sh", {"-c", command}, dir.path());
    const ChildResult plain = run_program(kProgram, {"20", "0.01", c.stept, "1"}, dir.path());
    EXPECT_EQ(merged.status, 0);
    std::vector<std::string> lines = split_lines(without_inaccuracy_warning(merged.out));
    size_t warning = lines.size();
    for (size_t k = 0; k < lines.size(); ++k) {
      if (lines[k].rfind(kBlownUpPrefix, 0) == 0) {
        EXPECT_EQ(warning, lines.size()) << "warned twice";
        warning = k;
      }
    }
    if (!c.warns) {
      EXPECT_EQ(warning, lines.size()) << merged.out;
      EXPECT_EQ(without_inaccuracy_warning(plain.err), "");
      continue;
    }
    ASSERT_LT(warning, lines.size()) << merged.out;
    EXPECT_EQ(without_inaccuracy_warning(plain.err), lines[warning] + "\n");
    // The line before: the progress line of the time the warning names.
    ASSERT_GT(warning, 0u);
    const std::string t = lines[warning - 1];
    EXPECT_EQ(lines[warning].rfind(std::string(kBlownUpPrefix) + t + ": ", 0), 0u)
        << lines[warning - 1] << " / " << lines[warning];
    EXPECT_LT(std::stod(t), 0.9);
    // Later progress lines follow, then the empty line and the summary.
    EXPECT_GT(std::stod(lines[warning + 1]), std::stod(t));
    lines.erase(lines.begin() + static_cast<long>(warning));
    EXPECT_EQ(lines, split_lines(plain.out));
  }
}

// One step, so the only progress line is t = 0: the final state is checked
// too, after the last step and its empty line, before the summary. 8 0.01
// 0.2 0.2 ends with an error of 1.24, 6 0.01 0.3 0.3 just under (0.99): not
// blown up, but inaccurate, said in its own words at the same place.
TEST(BlowUpWarning, FinalStateCheckedWhenNoProgressLineCaughtIt) {
  struct Case {
    std::vector<std::string> args;
    bool warns;
  };
  const Case cases[] = {{{"8", "0.01", "0.2", "0.2"}, true}, {{"6", "0.01", "0.3", "0.3"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    std::string command = "exec '" + kProgram + "'";
    for (const std::string& a : c.args) command += " " + a;
    const ChildResult merged = run_program("/bin/sh", {"-c", command + " 2>&1"}, dir.path());
    EXPECT_EQ(merged.status, 0);
    const std::vector<std::string> lines = split_lines(merged.out);
    // Header (5), condition and t = 0 lines (3), the progress line, the empty line.
    ASSERT_GT(lines.size(), 11u) << merged.out;
    EXPECT_EQ(lines[8], "0.000000");
    EXPECT_EQ(lines[9], "");
    if (c.warns) {
      EXPECT_EQ(lines[10].rfind(std::string(kBlownUpPrefix) + "0.200000: the largest error 1.24 ",
                                0),
                0u)
          << lines[10];
      EXPECT_EQ(lines[11], "-----------------------------------------------------");
    } else {
      EXPECT_EQ(merged.out.find(kBlownUpPrefix), std::string::npos) << merged.out;
      EXPECT_EQ(lines[10].rfind(std::string(kInaccuratePrefix) + "0.300000: the largest error 0.99", 0),
                0u)
          << lines[10];
      EXPECT_EQ(lines[11], "-----------------------------------------------------");
    }
  }
}

// The rule itself, on a small mesh with hand-set values: 0 everywhere but at
// the last node (the corner (1, 1)); the narrow pulse falls between the
// nodes, so the height is 1 unless the pulse is larger there.
TEST(BlowUpRule, ErrorAgainstThePulsesHeight) {
  MeshOwner mesh(3);
  const int N = mesh.mesh.n_total;
  DVector values(N);
  struct Case {
    const char* name;
    double sigma;
    double t;
    double value;  // at the last node
    bool blown_up;
  };
  const double corner = std::exp(0.98 / 0.5);  // the pulse at (1, 1) for sigma -0.5
  const Case cases[] = {
      {"Zero", 0.01, 0.0, 0.0, false},
      {"ErrorJustUnderOne", 0.01, 0.0, 0.999, false},
      {"ErrorJustOverOneNegative", 0.01, 0.0, -1.001, true},
      // An error of exactly the height is not yet growth.
      {"ErrorExactlyOne", 0.01, 0.0, 1.0, false},
      {"ErrorExactlyOneNegative", 0.01, 0.0, -1.0, false},
      {"NaN", 0.01, 0.0, NAN, true},
      {"Infinite", 0.01, 0.0, -INFINITY, true},
      // sigma < 0: the data grows away from the centre, its largest value
      // at the far corner.
      {"UnderTheCorner", -0.5, 0.0, 0.01 * corner, false},
      {"OverTheCorner", -0.5, 0.0, -1.01 * corner, true},
      {"ExactlyTheCorner", -0.5, 0.0, 0.0, false},
      {"DataNotFinite", NAN, 0.0, NAN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SIGMA = c.sigma;
    Problem problem{};
    problem.sigma = c.sigma;
    fill(values.data, N, 0.0);
    for (int k = 0; k < N - 1; ++k) values[k] = u_t(mesh.mesh.x[k], mesh.mesh.y[k], c.t);
    values[N - 1] = c.value;
    const StateSize size = measure_state(mesh.mesh, c.t, values.data, problem);
    EXPECT_EQ(blown_up(size), c.blown_up) << size.largest_error << " " << size.height;
    EXPECT_EQ(size.exact_finite, !std::isnan(c.sigma));
  }
  SIGMA = 0.01;
}

}  // namespace

// The eigenvalues of L, formed and solved densely, against the formed
// matrices of the tests: the radius, and the growth of both schemes from
// them against the spectral radius of the formed step.
TEST(Spectrum, GrowthFromTheEigenvaluesIsTheFormedStepsRadius) {
  struct Case {
    const char* name;
    int n;
    double stept;
  };
  const Case cases[] = {{"Small", 6, 0.02}, {"Medium", 8, 0.05}, {"AtTen", 10, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRun probe(c.n);
    ASSERT_EQ(probe.status, 0);
    const double radius = brute_force_spectral_radius(probe.formed_operator());
    OperatorSpectrum s = operator_spectrum(probe.run);
    ASSERT_EQ(s.info, 0);
    EXPECT_EQ(s.count, (c.n - 2) * (c.n - 2));
    EXPECT_NEAR(s.radius, radius, 1e-9 * radius);
    const double euler = growth_from_spectrum(s, c.stept, euler_factor);
    const double rk4 = growth_from_spectrum(s, c.stept, rk4_factor);
    EXPECT_NEAR(euler, probe.reference_growth(c.stept), 1e-9);
    EXPECT_NEAR(rk4, probe.reference_rk4_growth(c.stept), 1e-9);
    free_operator_spectrum(s);
  }
}

// The recommendation from the trial runs holds where the amplification rule
// did not (small n, where the data itself lies in the growing modes) and
// above: a run at the recommended step ends sound, at twice it does not.
TEST(RecommendedStep, TrialRunsHoldAtOnceAndFailAtTwice) {
  struct Case {
    const char* name;
    int n;
    bool rk4;
  };
  const Case cases[] = {{"EulerAt15", 15, false}, {"EulerAt25", 25, false},
                        {"EulerAt40", 40, false}, {"Rk4At20", 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TimeScheme& scheme = choose_scheme(c.rk4, false);
    StabilityReport r{};
    {
      ProbeRun probe(c.n);
      ASSERT_EQ(probe.status, 0);
      r = assess_stability(probe.run, 0.001, 0.5, *scheme.probed);
    }
    const TrialSetup setup{c.n, kTps4Basis, Problem{}, false, &scheme, NodeChoice{}};
    recommend_by_trial(r, setup, 0.001, 0.5);
    ASSERT_TRUE(r.trial.found);
    EXPECT_FALSE(r.no_step_cures);
    const double h = r.trial.recommended;
    EXPECT_TRUE(trial_run(setup, h, 0.5).sound) << h;
    EXPECT_FALSE(trial_run(setup, 2.0 * h, 0.5).sound) << 2.0 * h;
  }
}

// A large multiquadric shape on a small mesh: the eigenvalues of L lie well
// in the right half-plane, the growth stays whatever the step, and the
// report says so, names the basis and recommends no step.
TEST(StabilityOption, GrowthFromTheBasisRecommendsNoStep) {
  TempDir dir;
  const ChildResult r = run_program(
      kProgram, {"--rk4", "--kernel", "mq", "--shape", "1", "--stability", "12", "0.01", "0.001", "0.4"},
      dir.path());
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_FALSE(lines.empty());
  const std::string& last = lines.back();
  EXPECT_EQ(last.rfind("no step cures this growth: L has eigenvalues with real part up to ", 0), 0u)
      << last;
  EXPECT_NE(last.find("it comes from the basis (mq, shape 1, condition "), std::string::npos) << last;
  EXPECT_NE(last.find("no step is recommended"), std::string::npos) << last;
  EXPECT_EQ(r.out.find("recommended stept = "), std::string::npos) << r.out;
  // The run itself blows up, and its warning puts the basis before the step.
  const ChildResult run = run_program(
      kProgram, {"--rk4", "--kernel", "mq", "--shape", "1", "12", "0.01", "0.001", "0.4"}, dir.path());
  EXPECT_NE(run.err.find(std::string(kBlownUpPrefix) + "0.120000: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("see ad_exp_tps --rk4 --kernel mq --shape 1 --stability 12 0.01 0.001 0.4 "
                         "and try a smaller shape, another kernel or fewer nodes before a smaller "
                         "stept\n"),
            std::string::npos)
      << run.err;
}

// The inaccuracy warning: on a multiquadric run whose crest grows to 1.9
// (not blown up), at the progress line where the error passes the fraction;
// never on a sound run.
TEST(InaccuracyWarning, OnAnInaccurateRunOnlyAndWordedApart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* warning;  // the start of stderr's last line; null: none
  };
  const Case cases[] = {
      {"MultiquadricCrest",
       {"--kernel", "mq", "--shape", "0.2", "30", "0.01", "0.005", "0.4"},
       "ad_exp_tps: warning: inaccurate at t = 0.280000: the largest error 0.447 passes 0.4 "},
      {"SoundEuler", {"20", "0.01", "0.001", "0.5"}, nullptr},
      {"SoundRk4", {"--rk4", "30", "0.01", "0.005", "0.5"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const ChildResult r = run_program(kProgram, c.args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.find(kBlownUpPrefix), std::string::npos) << r.err;
    if (c.warning == nullptr) {
      EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    } else {
      const std::vector<std::string> err = split_lines(r.err);
      ASSERT_FALSE(err.empty());
      EXPECT_EQ(err.back().rfind(c.warning, 0), 0u) << r.err;
    }
  }
}

// Steps are rounded down to two digits and print as they read; a step that
// is two digits already stays.
TEST(RecommendedStep, RoundsDownToTwoDigitsThatPrintAsTheyRead) {
  struct Case {
    const char* name;
    double h;
    const char* printed;
  };
  const Case cases[] = {{"AlreadyTwoDigits", 0.0058, "0.0058"},
                        {"StepLimit", 0.017188, "0.017"},
                        {"JustUnderADecade", 0.0999999, "0.099"},
                        {"AboveOne", 12.7, "12"},
                        {"TinyStep", 3.14159e-7, "3.1e-07"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double r = round_down_to_two_digits(c.h);
    EXPECT_LE(r, c.h);
    // The double nearest the decimal, so that %g and Python print that.
    EXPECT_EQ(r, std::strtod(c.printed, nullptr)) << r;
  }
}
