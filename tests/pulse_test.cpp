/*
 * Checks a Gaussian pulse, exp(-(dx² + dy²) / SIGMA), whose centre starts at (0.3, 0.3) and moves
 * by t along both axes, and then the boundary routine that stores its values into a range of an
 * array.
 */
#include "ad_exp_tps/pulse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// SIGMA is the program's one global; each test sets it and restores it.
class Pulse : public testing::Test {
 protected:
  void SetUp() override { SIGMA = 0.01; }
  void TearDown() override { SIGMA = 0.01; }
};

TEST_F(Pulse, CentreAndKnownValues) {
  EXPECT_EQ(u_t0(0.3, 0.3), 1.0);
  EXPECT_EQ(u_t(0.8, 0.8, 0.5), 1.0);
  EXPECT_NEAR(u_t0(0.4, 0.3), std::exp(-1.0), 1e-15);
  EXPECT_NEAR(u_t0(0.4, 0.4), std::exp(-2.0), 1e-15);
  // Both offsets are -0.3, so the exponent is -(0.09 + 0.09) / 0.01 = -18.
  EXPECT_NEAR(u_t0(0.0, 0.0), 1.522998e-8, 1e-14);
  // SIGMA divides the squared distance directly.
  SIGMA = 0.5;
  EXPECT_NEAR(u_t0(1.3, 0.3), std::exp(-2.0), 1e-15);
}

TEST_F(Pulse, FollowsTheStatedOrderOfOperations) {
  const double x = 0.71;
  const double y = 0.13;
  const double t = 0.27;
  // The comparison below is exact, so 0.3 must come off before t: another grouping may round
  // differently in the last bit.
  const double dx = (x - 0.3) - t;
  const double dy = (y - 0.3) - t;
  EXPECT_EQ(u_t(x, y, t), std::exp(-(dx * dx + dy * dy) / SIGMA));
  EXPECT_EQ(u_t0(x, y), u_t(x, y, 0.0));
}

TEST_F(Pulse, ZeroWidth) {
  SIGMA = 0.0;
  // Off centre the exponent is minus infinity and exp gives 0; at the centre 0 / 0 gives NaN.
  EXPECT_EQ(u_t0(0.5, 0.5), 0.0);
  EXPECT_TRUE(std::isnan(u_t0(0.3, 0.3)));
}

TEST_F(Pulse, CorrigeBcWritesExactlyTheGivenRange) {
  const std::vector<double> x = {0.1, 0.2, 0.3, 0.4, 0.5};
  const std::vector<double> y = {0.5, 0.4, 0.3, 0.2, 0.1};
  std::vector<double> out(6, -1.0);
  // The two integers are a half-open range: 2,2 is empty and 3,2 is reversed, so neither call may
  // write.
  corrige_bc(x.data(), y.data(), 2, 2, 0.1, out.data());
  EXPECT_EQ(out, std::vector<double>(6, -1.0));
  corrige_bc(x.data(), y.data(), 3, 2, 0.1, out.data());
  EXPECT_EQ(out, std::vector<double>(6, -1.0));
  corrige_bc(x.data(), y.data(), 2, 5, 0.1, out.data());
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], i >= 2 && i < 5 ? u_t(x[i], y[i], 0.1) : -1.0) << i;
  corrige_bc(x.data(), y.data(), 0, 5, 0.2, out.data());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], u_t(x[i], y[i], 0.2)) << i;
  EXPECT_EQ(out[5], -1.0);
}

}  // namespace
