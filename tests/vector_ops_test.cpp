/*
 * Checks the array functions on small inputs whose results can be worked out by hand. Each test
 * builds its own arrays and passes the element count separately, so counts shorter than the array,
 * zero or negative can be tried. Expected values are compared exactly, without a tolerance, and
 * NaN results go through std::isnan.
 */
#include "varios1/vector_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(VectorOps, DotCopyFillAdd) {
  const double a[] = {1, 2, 3};
  const double b[] = {4, 5, 6};
  EXPECT_EQ(dot(a, b, 3), 32.0);
  EXPECT_EQ(dot(a, b, 0), 0.0);

  // One entry longer than the source, so the last 9 shows that copy stops at its count.
  double target[4] = {9, 9, 9, 9};
  copy(a, 3, target);
  EXPECT_EQ(std::vector<double>(target, target + 4), (std::vector<double>{1, 2, 3, 9}));
  copy(b, 0, target);
  EXPECT_EQ(target[0], 1.0);

  fill(target, 2, -0.5);
  EXPECT_EQ(std::vector<double>(target, target + 4), (std::vector<double>{-0.5, -0.5, 3, 9}));

  double sum[3];
  add_vector(a, b, 3, sum);
  EXPECT_EQ(std::vector<double>(sum, sum + 3), (std::vector<double>{5, 7, 9}));
  double in_place[3] = {1, 2, 3};
  // The output is also the first input, and the sums must match those written to a separate array.
  add_vector(in_place, b, 3, in_place);
  EXPECT_EQ(std::vector<double>(in_place, in_place + 3), (std::vector<double>{5, 7, 9}));
}

// maximo, minimo, calc_einf: strict comparisons, so only a NaN start value
// survives; NaN elsewhere is passed over.
TEST(VectorOps, ExtremaAndTheirNaNRules) {
  struct Case {
    const char* name;
    std::vector<double> a;
    double max;
    double min;
  };
  const Case cases[] = {
      {"last element counts", {3, 1, 7}, 7, 1},
      {"min last", {3, 5, 1}, 5, 1},
      {"single", {5}, 5, 5},
      {"NaN first", {kNaN, 5}, kNaN, kNaN},
      {"NaN inside", {5, kNaN, 7}, 7, 5},
      {"NaN inside min", {2, kNaN, 1}, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.a.size());
    // NaN compares unequal even to itself, so EXPECT_EQ could not confirm it.
    if (std::isnan(c.max)) {
      EXPECT_TRUE(std::isnan(maximo(c.a.data(), n)));
      EXPECT_TRUE(std::isnan(minimo(c.a.data(), n)));
    } else {
      EXPECT_EQ(maximo(c.a.data(), n), c.max);
      EXPECT_EQ(minimo(c.a.data(), n), c.min);
    }
  }
}

TEST(VectorOps, NoElementGivesNaN) {
  const double a[] = {1};
  // The array does hold an element, so the NaN comes from the count alone.
  EXPECT_TRUE(std::isnan(maximo(a, 0)));
  EXPECT_TRUE(std::isnan(minimo(a, -1)));
  EXPECT_TRUE(std::isnan(calc_einf(a, a, 0)));
  EXPECT_TRUE(std::isnan(promedio(a, 0)));
  EXPECT_TRUE(std::isnan(calc_erms(a, a, 0)));
}

TEST(VectorOps, MeanAndErrorNorms) {
  const double v[] = {1, 2, 3, 4};
  EXPECT_EQ(promedio(v, 4), 2.5);

  const double a[] = {1, -3};
  const double zeros[] = {0, 0};
  // The differences are 1 and -3; the largest magnitude is 3, where a signed maximum would give 1.
  EXPECT_EQ(calc_einf(a, zeros, 2), 3.0);
  const double half[] = {0.5};
  const double quarter[] = {0.25};
  EXPECT_EQ(calc_einf(half, quarter, 1), 0.25);

  const double b[] = {1, 2};
  // Squared differences 1 and 4 have mean 2.5, and the result is its root.
  EXPECT_EQ(calc_erms(b, zeros, 2), std::sqrt(2.5));
  EXPECT_EQ(calc_erms(b, b, 2), 0.0);
  // Symmetric in its arguments.
  EXPECT_EQ(calc_erms(zeros, b, 2), calc_erms(b, zeros, 2));
  EXPECT_EQ(calc_einf(zeros, a, 2), calc_einf(a, zeros, 2));
}

TEST(VectorOps, NaNPropagatesThroughSums) {
  const double a[] = {1, kNaN, 3};
  const double b[] = {1, 1, 1};
  EXPECT_TRUE(std::isnan(dot(a, b, 3)));
  EXPECT_TRUE(std::isnan(promedio(a, 3)));
  EXPECT_TRUE(std::isnan(calc_erms(a, b, 3)));
  // The differences are 0, NaN and 2, so the result is 2 although the sums above turn NaN.
  EXPECT_EQ(calc_einf(a, b, 3), 2.0);
  const double first_nan[] = {kNaN, 100};
  EXPECT_TRUE(std::isnan(calc_einf(first_nan, b, 2)));
}

}  // namespace
