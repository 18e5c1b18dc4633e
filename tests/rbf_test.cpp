/*
 * Checks the radial kernels first against closed-form numbers, then against properties such as
 * symmetry, finite differences and behaviour at the centre, and finally checks the sums built from
 * them. Tables of function pointers let one test body run over several kernels, with a trace
 * naming the kernel and code that failed. Results are compared bit for bit where the arithmetic
 * must be identical, and within a tolerance where only the mathematics agrees. The expansion tests
 * share one coefficient layout, n kernel weights followed by kPolynomialTerms polynomial weights,
 * and put sentinel values past the output to catch stray writes.
 */
#include "libs/rbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "libs/parallel/parallel.h"
#include "tests/test_support.h"

using namespace adv;

namespace {

using Kernel2 = double (*)(double, double, double, int);
using Kernel1 = double (*)(double, double, int);

const double kLn2 = std::log(2.0);
// These codes also serve as indexes into ValueCase::expected, so their values must stay 0 to 5.
const int kCodes[] = {kValue, kDx, kDxx, kDy, kDyy, kLaplacian};

struct NamedKernel {
  const char* name;
  Kernel2 f;
};
// Kept apart from kAllKernels because a zero centre and an ignored c hold for the thin-plate
// kernels but not for phimq2, which gives 1 at the centre when c is 1.
const NamedKernel kThinPlate[] = {{"tps42", phitps42}, {"tps62", phitps62}, {"tps82", phitps82}};
const NamedKernel kAllKernels[] = {
    {"tps42", phitps42}, {"tps62", phitps62}, {"tps82", phitps82}, {"mq2", phimq2}};

// Values the kernels must give, exactly or to the stated tolerance.
struct ValueCase {
  const char* name;
  Kernel2 f;
  double dx, dy, c;
  // Indexed by derivative code: value, x, xx, y, yy, Laplacian. The last entry is therefore the
  // sum of entries 2 and 4.
  double expected[6];
  double tolerance;  // 0 for exact
};

// At (1,0) the logarithm is exactly 0, so the thin-plate results are whole numbers and can be
// compared exactly. At (1,1) r² is 2 and log r is half of ln 2, so tps42 gives 4 · ln 2 / 2 = 2 ln
// 2. For mq2 at (3,4) with c = 0, r is 5, the xx entry is 16/125 = 0.128 and the yy entry 9/125 =
// 0.072.
const ValueCase kValueCases[] = {
    {"tps42 at (1,0)", phitps42, 1, 0, 0, {0, 1, 7, 0, 1, 8}, 0},
    {"tps62 at (1,0)", phitps62, 1, 0, 0, {0, 1, 11, 0, 1, 12}, 0},
    {"tps82 at (1,0)", phitps82, 1, 0, 0, {0, 1, 15, 0, 1, 16}, 0},
    {"tps42 at (1,1)",
     phitps42,
     1,
     1,
     0,
     {2 * kLn2, 2 + 4 * kLn2, 8 + 8 * kLn2, 2 + 4 * kLn2, 8 + 8 * kLn2, 16 + 16 * kLn2},
     1e-14},
    {"tps62 at (1,1)",
     phitps62,
     1,
     1,
     0,
     {4 * kLn2, 12 * kLn2 + 4, 36 * kLn2 + 24, 12 * kLn2 + 4, 36 * kLn2 + 24, 72 * kLn2 + 48},
     1e-13},
    {"tps82 at (1,1)",
     phitps82,
     1,
     1,
     0,
     {8 * kLn2, 32 * kLn2 + 8, 128 * kLn2 + 64, 32 * kLn2 + 8, 128 * kLn2 + 64, 256 * kLn2 + 128},
     1e-12},
    {"mq2 at (3,4) c=0", phimq2, 3, 4, 0, {5, 0.6, 0.128, 0.8, 0.072, 0.2}, 1e-15},
    {"mq2 at centre c=1", phimq2, 0, 0, 1, {1, 0, 1, 0, 1, 2}, 0},
    {"mq2 at (1,0) c=1",
     phimq2,
     1,
     0,
     1,
     {std::sqrt(2.0), 1 / std::sqrt(2.0), 1 / std::pow(2.0, 1.5), 0, 2 / std::pow(2.0, 1.5),
      3 / std::pow(2.0, 1.5)},
     1e-15},
};

TEST(Kernels, TabulatedValues) {
  for (const ValueCase& v : kValueCases) {
    for (int code : kCodes) {
      SCOPED_TRACE(std::string(v.name) + " code " + std::to_string(code));
      const double got = v.f(v.dx, v.dy, v.c, code);
      if (v.tolerance == 0) {
        EXPECT_EQ(got, v.expected[code]);
      } else {
        // The tolerance is relative to the expected value; the tiny added term keeps the allowance
        // above zero where that value is 0, as for kDy of mq2 at (1,0).
        EXPECT_NEAR(got, v.expected[code], v.tolerance * std::fabs(v.expected[code]) + 1e-300);
      }
    }
  }
  // Below r = 1 the logarithm is negative, a range the table does not reach: 0.5⁴ · ln 0.5 =
  // 0.0625 · -0.693147 = -0.0433217. The tolerance is half a unit in the seventh decimal.
  EXPECT_NEAR(phitps42(0.5, 0, 0, kValue), -0.0433217, 5e-8);
  EXPECT_NEAR(phitps42(0.5, 0, 0, kLaplacian), -0.7725887, 5e-8);
}

TEST(Kernels, ThinPlateCentreIsZeroAndShapeParameterIsIgnored) {
  for (const NamedKernel& k : kThinPlate) {
    for (int code : kCodes) {
      SCOPED_TRACE(std::string(k.name) + " code " + std::to_string(code));
      // 1e300 is in the list because its square overflows to infinity, so a kernel that let c into
      // its arithmetic could not pass.
      for (double c : {0.0, 1.0, -3.5, 1e300}) {
        // Comparing bits tells 0.0 from -0.0, which == treats as equal.
        EXPECT_EQ(bits_of(k.f(0.0, 0.0, c, code)), bits_of(0.0));
        EXPECT_EQ(bits_of(k.f(1e-200, -1e-200, c, code)), bits_of(0.0));  // s underflows
        EXPECT_EQ(bits_of(k.f(0.37, -1.9, c, code)), bits_of(k.f(0.37, -1.9, 0.0, code)));
      }
    }
  }
}

// Codes 0 and 5 even in dx and dy, code 1 odd in dx, code 3 odd in dy: exact,
// since a sign change of an offset changes no rounding. Code 2 at (dx, dy)
// equals code 4 at (dy, dx) up to the order of the sums.
TEST(Kernels, Symmetries) {
  const double offsets[][2] = {{0.3, 0.7}, {1.5, -0.2}, {-2.0, 3.0}, {0.01, 0.02}};
  for (const NamedKernel& k : kAllKernels) {
    for (const auto& o : offsets) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(o[0]) + "," +
                   std::to_string(o[1]));
      const double dx = o[0];
      const double dy = o[1];
      // The multiquadric gets a non-zero shape so that c takes part in the check; the thin-plate
      // kernels ignore it.
      const double c = k.f == phimq2 ? 0.8 : 0.0;
      for (int code : {kValue, kLaplacian, kDxx, kDyy}) {
        EXPECT_EQ(k.f(-dx, dy, c, code), k.f(dx, dy, c, code));
        EXPECT_EQ(k.f(dx, -dy, c, code), k.f(dx, dy, c, code));
      }
      EXPECT_EQ(k.f(-dx, dy, c, kDx), -k.f(dx, dy, c, kDx));
      EXPECT_EQ(k.f(dx, -dy, c, kDx), k.f(dx, dy, c, kDx));
      EXPECT_EQ(k.f(dx, -dy, c, kDy), -k.f(dx, dy, c, kDy));
      EXPECT_EQ(k.f(-dx, dy, c, kDy), k.f(dx, dy, c, kDy));
      const double xx = k.f(dx, dy, c, kDxx);
      // Swapping the offsets changes the order in which the squares are added, so the last bits
      // may differ and a relative tolerance replaces equality.
      EXPECT_NEAR(k.f(dy, dx, c, kDyy), xx, 1e-13 * std::fabs(xx));
    }
  }
}

// Each derivative code against central differences of the code below it, and
// the Laplacian against the sum of codes 2 and 4.
TEST(Kernels, DerivativesMatchCentralDifferences) {
  const double points[][2] = {{0.3, 0.7}, {1.2, -0.4}, {-0.8, 0.9}, {0.05, 0.6}};
  for (const NamedKernel& k : kAllKernels) {
    const double c = k.f == phimq2 ? 0.5 : 0.0;
    for (const auto& p : points) {
      SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(p[0]) + "," +
                   std::to_string(p[1]));
      const double x = p[0];
      const double y = p[1];
      // The truncation error of a central difference shrinks with h² (about 1e-10) while rounding
      // error grows as 1/h (about 1e-11). Both stay far below the 1e-6 allowed in near.
      const double h = 1e-5;
      const auto dfdx = [&](int code) {
        return (k.f(x + h, y, c, code) - k.f(x - h, y, c, code)) / (2 * h);
      };
      const auto dfdy = [&](int code) {
        return (k.f(x, y + h, c, code) - k.f(x, y - h, c, code)) / (2 * h);
      };
      // Adding 1 makes the bound absolute for small derivatives and relative for large ones.
      const auto near = [](double a, double b) {
        return std::fabs(a - b) <= 1e-6 * (1 + std::fabs(b));
      };
      EXPECT_PRED2(near, k.f(x, y, c, kDx), dfdx(kValue));
      EXPECT_PRED2(near, k.f(x, y, c, kDy), dfdy(kValue));
      // Second derivatives are differenced from the analytic first derivative, not from the value,
      // since dividing by h twice would magnify the rounding error too much.
      EXPECT_PRED2(near, k.f(x, y, c, kDxx), dfdx(kDx));
      EXPECT_PRED2(near, k.f(x, y, c, kDyy), dfdy(kDy));
      const double lap = k.f(x, y, c, kDxx) + k.f(x, y, c, kDyy);
      EXPECT_NEAR(k.f(x, y, c, kLaplacian), lap, 1e-13 * (1 + std::fabs(lap)));
    }
  }
}

TEST(Kernels, ValueAndGradientTogetherMatchSingleCodes) {
  // The zero offset and 1e-200 reach the centre case, the latter by underflow. The -0.0 entry
  // requires both routes to give a zero derivative the same sign.
  const double offsets[][2] = {{0, 0},      {0.3, -0.7}, {-1.5, 0.25},
                               {1e-200, 0}, {2.0, 3.0},  {-0.0, 0.5}};
  for (const auto& o : offsets) {
    // Starting from 1 exposes an output left unwritten at the centre, where all three results are
    // 0.
    double value = 1;
    double ddx = 1;
    double ddy = 1;
    phitps42_value_and_gradient(o[0], o[1], &value, &ddx, &ddy);
    EXPECT_EQ(bits_of(value), bits_of(phitps42(o[0], o[1], 0.0, kValue)));
    EXPECT_EQ(bits_of(ddx), bits_of(phitps42(o[0], o[1], 0.0, kDx)));
    EXPECT_EQ(bits_of(ddy), bits_of(phitps42(o[0], o[1], 0.0, kDy)));
  }
}

TEST(Kernels, CodesOutsideTheTableGiveNaN) {
  for (const NamedKernel& k : kAllKernels) {
    for (int code : {-1, 6, 100}) {
      SCOPED_TRACE(std::string(k.name) + " code " + std::to_string(code));
      EXPECT_TRUE(std::isnan(k.f(0.5, 0.5, 1.0, code)));
      // At the centre an unknown code must still give NaN, so a thin-plate kernel may not return
      // its zero there before the code has been checked.
      EXPECT_TRUE(std::isnan(k.f(0.0, 0.0, 1.0, code)));
    }
  }
  EXPECT_TRUE(std::isnan(phimq(1.0, 1.0, 3)));
  EXPECT_TRUE(std::isnan(phimq(1.0, 1.0, -1)));
}

// A centre test written as !(s > 0) would also catch NaN and turn a bad coordinate into 0.0; this
// keeps the NaN visible.
TEST(Kernels, NaNOffsetGivesNaN) {
  for (const NamedKernel& k : kAllKernels) {
    for (int code : kCodes) EXPECT_TRUE(std::isnan(k.f(std::nan(""), 0.5, 1.0, code))) << k.name;
  }
}

// With r and c both 0 the square root is 0, a valid value, but the derivatives divide by it and
// have no limit there.
TEST(Kernels, MultiquadricWithoutShapeAtTheCentre) {
  EXPECT_EQ(phimq2(0, 0, 0, kValue), 0.0);
  for (int code : {kDx, kDxx, kDy, kDyy, kLaplacian})
    EXPECT_TRUE(std::isnan(phimq2(0, 0, 0, code)));
  // Only the magnitude of c may matter, since it enters through its square.
  for (int code : kCodes)
    EXPECT_EQ(bits_of(phimq2(0.3, -0.6, 2.0, code)), bits_of(phimq2(0.3, -0.6, -2.0, code)));
}

TEST(RadialProfiles, ThinPlate) {
  // With φ = r⁴ ln r, the derivatives are r³(4 ln r + 1) and r²(12 ln r + 7). At r = 2 these give
  // 8(4 ln 2 + 1) = 32 ln 2 + 8 and 4(12 ln 2 + 7) = 48 ln 2 + 28.
  EXPECT_NEAR(phitps4(2, 0, kRadialValue), 16 * kLn2, 1e-14);
  EXPECT_NEAR(phitps4(2, 0, kRadialD1), 32 * kLn2 + 8, 1e-13);
  EXPECT_NEAR(phitps4(2, 0, kRadialD2), 48 * kLn2 + 28, 1e-13);
  EXPECT_EQ(phitps4(-2, 0, kRadialValue), phitps4(2, 0, kRadialValue));
  EXPECT_EQ(phitps4(-2, 0, kRadialD1), -phitps4(2, 0, kRadialD1));
  EXPECT_EQ(phitps4(-2, 0, kRadialD2), phitps4(2, 0, kRadialD2));
  const double at_one[] = {0, 1, 7};
  for (int code = 0; code < 3; ++code) {
    EXPECT_EQ(phitps4(1, 5.0, code), at_one[code]);
    EXPECT_EQ(bits_of(phitps4(0.0, 0, code)), bits_of(0.0));
    EXPECT_EQ(bits_of(phitps4(-0.0, 0, code)), bits_of(0.0));
    // r·r underflows: the limit 0.0 at the centre, not log(0)·0 = NaN.
    EXPECT_EQ(bits_of(phitps4(1e-200, 0, code)), bits_of(0.0));
    EXPECT_EQ(bits_of(phitps4(-1e-170, 0, code)), bits_of(0.0));
  }
  // Unlike phimq and the two-dimensional kernels, phitps4 answers an unknown code with 0.0, even
  // when r is NaN.
  for (double r : {0.0, 1.0, -3.0, std::nan("")}) {
    EXPECT_EQ(phitps4(r, 0, 3), 0.0);
    EXPECT_EQ(phitps4(r, 0, -1), 0.0);
  }
}

TEST(RadialProfiles, AgreeWithTwoDimensionalForms) {
  for (double r : {0.25, 0.9, 1.7, 3.0}) {
    EXPECT_NEAR(phitps42(r, 0, 0, kValue), phitps4(r, 0, kRadialValue),
                1e-14 * (1 + r * r * r * r));
    // The factors 0.6 and 0.8 put the point at distance r up to rounding. The distance is then
    // recomputed as rr so both sides use the same rounded point.
    const double dx = 0.6 * r;
    const double dy = 0.8 * r;
    const double rr = std::sqrt(dx * dx + dy * dy);
    // Chain rule: the x derivative of a radial function is its radial derivative times dx / r.
    EXPECT_NEAR(phitps42(dx, dy, 0, kDx), dx / rr * phitps4(rr, 0, kRadialD1),
                1e-13 * (1 + r * r * r));
    // With dy = 0 the extra square adds nothing, so the two forms must round alike and are
    // compared exactly.
    EXPECT_EQ(phimq(r, 0.7, kRadialValue), phimq2(r, 0, 0.7, kValue));
    EXPECT_EQ(phimq(r, 0.7, kRadialD1), phimq2(r, 0, 0.7, kDx));
  }
}

TEST(RadialProfiles, Multiquadric) {
  EXPECT_EQ(phimq(3, 4, kRadialValue), 5.0);
  // For r = 3 and c = 4 the root is 5, so the slope is 3/5 = 0.6 and the second derivative c²/5³ =
  // 16/125 = 0.128.
  EXPECT_NEAR(phimq(3, 4, kRadialD1), 0.6, 1e-16);
  EXPECT_NEAR(phimq(3, 4, kRadialD2), 0.128, 1e-16);
  EXPECT_NEAR(phimq(-3, 4, kRadialD1), -0.6, 1e-16);
  EXPECT_EQ(phimq(0, 1, kRadialValue), 1.0);
  EXPECT_EQ(phimq(0, 1, kRadialD1), 0.0);
  EXPECT_EQ(phimq(0, 1, kRadialD2), 1.0);
  EXPECT_TRUE(std::isnan(phimq(0, 0, kRadialD1)));
  EXPECT_TRUE(std::isnan(phimq(0, 0, kRadialD2)));
}

// --- the augmented expansion -------------------------------------------------

TEST(Expansion, PolynomialWeightsAlone) {
  const std::vector<double> x = {0.0, 0.5, 1.0, 0.25};
  const std::vector<double> y = {0.0, 0.75, 0.5, 1.0};
  const int n = 4;
  for (int term = 0; term < kPolynomialTerms; ++term) {
    std::vector<double> coef(n + kPolynomialTerms, 0.0);
    // With the kernel weights all zero and a single polynomial weight of 1, the output must be
    // that basis function itself, which fixes the order 1, x, y, xy, x², y².
    coef[n + term] = 1.0;
    std::vector<double> out(n, -9.0);
    reconstruye(x.data(), y.data(), coef.data(), 0.0, n, out.data());
    for (int i = 0; i < n; ++i) {
      const double p[] = {1.0, x[i], y[i], x[i] * y[i], x[i] * x[i], y[i] * y[i]};
      EXPECT_EQ(out[i], p[term]) << "term " << term << " node " << i;
    }
  }
}

TEST(Expansion, SmallCases) {
  {  // One node: the kernel weight has no effect.
    const double x[] = {0.5};
    const double y[] = {2.0};
    // The weight 123 multiplies the kernel at distance 0, which is 0. The polynomial part gives 1
    // + 1 + 6 + 4 + 1.25 + 24 = 37.25, exact in binary.
    const double coef[] = {123.0, 1, 2, 3, 4, 5, 6};
    double out[2] = {0, -7};
    reconstruye(x, y, coef, 0.0, 1, out);
    EXPECT_EQ(out[0], 1 + 2 * 0.5 + 3 * 2.0 + 4 * 0.5 * 2.0 + 5 * 0.5 * 0.5 + 6 * 2.0 * 2.0);
    EXPECT_EQ(out[1], -7);
  }
  {  // Two nodes at (0,0) and (2,0).
    const double x[] = {0, 2};
    const double y[] = {0, 0};
    double out[2];
    // Only the second node carries weight, so the first sees it at distance 2 and gets 2⁴ ln 2 =
    // 16 ln 2, while the second sees only itself and gets 0.
    const double one_weight[] = {0, 1, 0, 0, 0, 0, 0, 0};
    reconstruye(x, y, one_weight, 0.0, 2, out);
    EXPECT_NEAR(out[0], 16 * kLn2, 1e-14);
    EXPECT_EQ(out[1], 0.0);
    const double two_weights[] = {1, 1, 0, 0, 0, 0, 0, 0};
    double other_c[2];
    reconstruye(x, y, two_weights, 0.0, 2, out);
    reconstruye(x, y, two_weights, 7.5, 2, other_c);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_NEAR(out[0], 16 * kLn2, 1e-14);
    EXPECT_EQ(other_c[0], out[0]);
    EXPECT_EQ(other_c[1], out[1]);
  }
}

// The expansion with another kernel is the literal sum of that kernel's
// values, in the stated order, at every thread count; with phitps42 it is
// reconstruye bit for bit, and the thin-plate kernels never read c.
TEST(Expansion, WithKernelIsTheLiteralSumOfThatKernel) {
  struct KernelCase {
    const char* name;
    Kernel2 kernel;
    double c;
    bool is_reconstruye;  // the kernel reconstruye itself sums
  };
  const KernelCase kernels[] = {{"tps4", phitps42, 0.0, true},
                                {"tps6", phitps62, 0.0, false},
                                {"tps8", phitps82, 0.0, false},
                                {"mq", phimq2, 0.3, false}};
  const int n = 40;  // enough nodes for the threads to share them
  std::vector<double> x(n);
  std::vector<double> y(n);
  std::vector<double> coef(n + kPolynomialTerms);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.025 * i;
    y[i] = 0.1 * ((i * 7) % 11);
  }
  for (int m = 0; m < n + kPolynomialTerms; ++m) coef[m] = std::sin(1.0 + m);
  std::vector<double> tps4(n);
  reconstruye(x.data(), y.data(), coef.data(), 0.0, n, tps4.data());
  for (const KernelCase& k : kernels) {
    SCOPED_TRACE(k.name);
    std::vector<double> literal(n);
    for (int i = 0; i < n; ++i) {
      double sum = 0.0;
      // Floating-point addition is not associative, so the nodes must be added in ascending j, and
      // the polynomial terms after them, for the bits to match.
      for (int j = 0; j < n; ++j) sum = sum + coef[j] * k.kernel(x[i] - x[j], y[i] - y[j], k.c, 0);
      const double* b = coef.data() + n;
      sum = sum + b[0];
      sum = sum + b[1] * x[i];
      sum = sum + b[2] * y[i];
      // Evaluated left to right as (b[3] · x) · y; forming x · y first could round differently and
      // break the bitwise comparison.
      sum = sum + b[3] * x[i] * y[i];
      sum = sum + b[4] * x[i] * x[i];
      sum = sum + b[5] * y[i] * y[i];
      literal[i] = sum;
    }
    // Forty nodes do not divide evenly by three threads, so the shares are unequal, yet the bits
    // must not depend on the split.
    for (int threads : {1, 3}) {
      set_thread_count(threads);
      std::vector<double> out(n + 1, 42.0);
      reconstruye_with_kernel(x.data(), y.data(), coef.data(), k.kernel, k.c, n, out.data());
      for (int i = 0; i < n; ++i) EXPECT_EQ(bits_of(out[i]), bits_of(literal[i])) << i;
      EXPECT_EQ(out[n], 42.0);
    }
    // The loop leaves the count at 3; setting it back keeps later calls from inheriting that.
    set_thread_count(1);
    if (k.is_reconstruye) {
      for (int i = 0; i < n; ++i) EXPECT_EQ(bits_of(literal[i]), bits_of(tps4[i])) << i;
    }
  }
  // A thin-plate kernel given a shape: the same values.
  std::vector<double> without(n);
  std::vector<double> with(n);
  reconstruye_with_kernel(x.data(), y.data(), coef.data(), phitps62, 0.0, n, without.data());
  reconstruye_with_kernel(x.data(), y.data(), coef.data(), phitps62, 5.0, n, with.data());
  for (int i = 0; i < n; ++i) EXPECT_EQ(bits_of(with[i]), bits_of(without[i])) << i;
}

// A matrix whose rows are the basis functions at the nodes gives the same
// values as the expansion; rows beyond n, columns beyond n+5 and out[n…] are
// never touched (guard values: NaN in the matrix, sentinels in out).
TEST(Expansion, MatrixProductAgreesWithExpansionAndStaysInBounds) {
  const int n = 9;
  const int columns = n + kPolynomialTerms;
  std::vector<double> x(n);
  std::vector<double> y(n);
  std::vector<double> coef(columns);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.1 * i;
    y[i] = 0.3 * ((i * 7) % 5);
  }
  for (int m = 0; m < columns; ++m) coef[m] = std::sin(1.0 + m);
  DMatrix M(n + 2, columns + 3);
  for (int i = 0; i < n + 2; ++i) {
    // NaN spreads through any sum it enters, so a single read outside the n by n + 6 block would
    // spoil the result.
    for (int m = 0; m < columns + 3; ++m) M[i][m] = std::nan("");
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) M[i][j] = phitps42(x[i] - x[j], y[i] - y[j], 0.0, kValue);
    const double p[] = {1.0, x[i], y[i], x[i] * y[i], x[i] * x[i], y[i] * y[i]};
    for (int k = 0; k < kPolynomialTerms; ++k) M[i][n + k] = p[k];
  }
  std::vector<double> product(n + 4, 42.0);
  std::vector<double> expansion(n);
  mult_matrix_vec(M.data, coef.data(), n, product.data());
  reconstruye(x.data(), y.data(), coef.data(), 0.0, n, expansion.data());
  // Equality would be too strict here: the matrix stores x · y already rounded, whereas the
  // expansion multiplies the weight by x and then by y.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(product[i], expansion[i], 1e-13) << i;
  for (int i = n; i < n + 4; ++i) EXPECT_EQ(product[i], 42.0);
  // The first rows alone (the time step's interior rows): the same bits,
  // nothing written past them.
  std::vector<double> first_rows(n + 4, 42.0);
  mult_matrix_rows(M.data, coef.data(), 5, columns, first_rows.data());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bits_of(first_rows[i]), bits_of(product[i])) << i;
  for (int i = 5; i < n + 4; ++i) EXPECT_EQ(first_rows[i], 42.0);
  // No nodes: nothing read, nothing written.
  mult_matrix_vec(nullptr, nullptr, 0, product.data());
  // The output pointer is aimed at the first guard slot, still 42.0 from the checks above, so a
  // write for zero nodes would show there.
  reconstruye(nullptr, nullptr, nullptr, 0.0, 0, product.data() + n);
  EXPECT_EQ(product[n], 42.0);
}

}  // namespace
