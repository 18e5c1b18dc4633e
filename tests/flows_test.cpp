// The flows' velocities and exact solutions, and the initial data they carry.
#include "advection/flows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "advection/problem.h"
#include "ad_exp_tps/pulse.h"

using namespace adv;

namespace {

// The flows as a run carries them.
Problem with_flow(const Flow* flow) {
  Problem p{};
  p.flow = flow;
  if (flow == &kConstantFlow) {
    p.velocity_a = -0.7;
    p.velocity_b = 0.4;
  }
  return p;
}

const Flow* const kEveryFlow[] = {&kDiagonalFlow, &kConstantFlow, &kRotationFlow, &kSwirlFlow};

// The default problem is the pulse of pulse.h, bit for bit, at any point and time.
TEST(ExactSolution, DefaultProblemIsThePulse) {
  const Problem p{};
  for (double x : {0.0, 0.13, 0.3, 0.71, 1.0}) {
    for (double y : {0.0, 0.29, 0.5, 1.0}) {
      for (double t : {0.0, 0.001, 0.27, 0.5}) {
        EXPECT_EQ(exact_value(p, x, y, t), u_t(x, y, t)) << x << " " << y << " " << t;
      }
    }
  }
}

// A quarter turn of the rotation takes the initial data's centre to the
// point a quarter turn on, counter-clockwise; a whole turn brings every
// point back.
TEST(ExactSolution, RotationTurnsTheDataAboutTheCentre) {
  struct Case {
    const char* name;
    double cx, cy;  // the initial centre
    double x, y;    // where it is after a quarter turn
  };
  const Case cases[] = {{"top to left", 0.5, 0.75, 0.25, 0.5},
                        {"right to top", 0.8, 0.5, 0.5, 0.8},
                        {"corner", 0.9, 0.9, 0.1, 0.9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problem p = with_flow(&kRotationFlow);
    p.center_x = c.cx;
    p.center_y = c.cy;
    double dx = 1.0;
    double dy = 1.0;
    kRotationFlow.foot_offset(p, c.x, c.y, 0.25, &dx, &dy);
    EXPECT_NEAR(dx, 0.0, 4e-16);
    EXPECT_NEAR(dy, 0.0, 4e-16);
    EXPECT_NEAR(exact_value(p, c.x, c.y, 0.25), 1.0, 1e-15);
    kRotationFlow.foot_offset(p, 0.3, 0.6, 1.0, &dx, &dy);
    EXPECT_NEAR(dx, 0.3 - c.cx, 2e-15);
    EXPECT_NEAR(dy, 0.6 - c.cy, 2e-15);
  }
}

// A constant velocity shifts the data by (A t, B t).
TEST(ExactSolution, ConstantVelocityShiftsTheData) {
  Problem p = with_flow(&kConstantFlow);
  p.center_x = 0.6;
  p.center_y = 0.2;
  const double t = 0.5;
  EXPECT_NEAR(exact_value(p, 0.6 - 0.35, 0.2 + 0.2, t), 1.0, 1e-15);
  EXPECT_NEAR(exact_value(p, 0.6 - 0.35, 0.2 + 0.2 + 0.1, t), std::exp(-(0.1 * 0.1) / SIGMA),
              1e-14);
}

// The swirl's traced foot has converged: with half the integrator's step it
// moves by less than 1e-12 (measured: 7e-14), for short and long
// traces and through the whole square.
TEST(SwirlTrace, FootAgreesWithHalfTheStep) {
  double largest = 0.0;
  for (double tau : {0.05, 0.2, 1.5 / M_PI, -0.3}) {
    for (double x : {0.1, 0.25, 0.5, 0.63, 0.9}) {
      for (double y : {0.05, 0.3, 0.5, 0.77}) {
        const int steps = swirl_trace_steps(tau);
        double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
        swirl_trace(x, y, tau, steps, &x1, &y1);
        swirl_trace(x, y, tau, 2 * steps, &x2, &y2);
        largest = std::fmax(largest, std::fmax(std::fabs(x1 - x2), std::fabs(y1 - y2)));
      }
    }
  }
  EXPECT_LT(largest, 1e-12);
  std::printf("largest change of the swirl's foot with half the step: %.1e\n", largest);
}

// Tracing back and then forward again returns to the start, and the
// stream function sin²(πx) sin²(πy) is kept along the path, both to the
// 1e-12 the exact solution is held to.
TEST(SwirlTrace, ReturnsAndKeepsTheStreamFunction) {
  const auto stream = [](double x, double y) {
    return std::pow(std::sin(M_PI * x), 2) * std::pow(std::sin(M_PI * y), 2);
  };
  for (double x : {0.2, 0.5, 0.7}) {
    for (double y : {0.3, 0.6}) {
      const double tau = 1.5 / M_PI;
      double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
      swirl_trace(x, y, tau, swirl_trace_steps(tau), &x0, &y0);
      swirl_trace(x0, y0, -tau, swirl_trace_steps(tau), &x1, &y1);
      EXPECT_NEAR(x1, x, 1e-12);
      EXPECT_NEAR(y1, y, 1e-12);
      EXPECT_NEAR(stream(x0, y0), stream(x, y), 1e-12);
      EXPECT_GT(std::hypot(x0 - x, y0 - y), 0.01);  // it did move
    }
  }
}

// At t = T the swirl's pseudo-time is back at 0: every point is its own foot.
TEST(SwirlTrace, FullPeriodReturnsEveryPoint) {
  Problem p = with_flow(&kSwirlFlow);
  EXPECT_NEAR(swirl_pseudo_time(p.period, p.period), 0.0, 1e-15);
  double dx = 1.0, dy = 1.0;
  kSwirlFlow.foot_offset(p, 0.41, 0.66, p.period, &dx, &dy);
  EXPECT_NEAR(dx, 0.41 - p.center_x, 1e-15);
  EXPECT_NEAR(dy, 0.66 - p.center_y, 1e-15);
}

// Every flow is divergence free: central differences of the velocity cancel
// to their truncation error.
TEST(FlowVelocity, DivergenceIsZero) {
  const double h = 1e-5;
  for (const Flow* flow : kEveryFlow) {
    SCOPED_TRACE(flow->name);
    const Problem p = with_flow(flow);
    for (double x : {0.1, 0.37, 0.5, 0.82}) {
      for (double y : {0.05, 0.44, 0.91}) {
        for (double t : {0.0, 0.4}) {
          double a1, b1, a2, b2, a3, b3, a4, b4;
          velocity_at(p, x + h, y, t, &a1, &b1);
          velocity_at(p, x - h, y, t, &a2, &b2);
          velocity_at(p, x, y + h, t, &a3, &b3);
          velocity_at(p, x, y - h, t, &a4, &b4);
          EXPECT_NEAR((a1 - a2) / (2 * h) + (b3 - b4) / (2 * h), 0.0, 1e-8);
        }
      }
    }
  }
}

// The velocities at known points, and the swirl's time factor.
TEST(FlowVelocity, KnownValues) {
  struct Case {
    const char* name;
    const Flow* flow;
    double x, y, t;
    double a, b;
  };
  const Case cases[] = {
      {"diagonal", &kDiagonalFlow, 0.2, 0.9, 3.0, 1.0, 1.0},
      {"constant", &kConstantFlow, 0.2, 0.9, 3.0, -0.7, 0.4},
      {"rotation at the top", &kRotationFlow, 0.5, 1.0, 0.0, -M_PI, 0.0},
      {"rotation at the right", &kRotationFlow, 1.0, 0.5, 0.7, 0.0, M_PI},
      {"swirl at t = 0", &kSwirlFlow, 0.25, 0.25, 0.0, 0.5, -0.5},
      {"swirl at T/2", &kSwirlFlow, 0.25, 0.25, 0.75, 0.0, 0.0},
      {"swirl at T", &kSwirlFlow, 0.25, 0.25, 1.5, -0.5, 0.5},
      {"swirl on the boundary", &kSwirlFlow, 0.0, 0.4, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double a = NAN, b = NAN;
    velocity_at(with_flow(c.flow), c.x, c.y, c.t, &a, &b);
    EXPECT_NEAR(a, c.a, 1e-15);
    EXPECT_NEAR(b, c.b, 1e-15);
  }
}

// The initial data's profiles: the Gaussian, the bell's value and support,
// the cylinder's disc and slot.
TEST(InitialData, Profiles) {
  Problem p{};
  p.radius = 0.15;
  struct Case {
    const char* name;
    const char* data;
    double dx, dy;
    double value;
  };
  const Case cases[] = {
      {"gaussian centre", "gaussian", 0.0, 0.0, 1.0},
      {"bell centre", "cosine-bell", 0.0, 0.0, 1.0},
      {"bell half way", "cosine-bell", 0.075, 0.0, 0.5},
      {"bell edge", "cosine-bell", 0.0, 0.15, 0.0},
      {"bell outside", "cosine-bell", 0.2, 0.0, 0.0},
      {"cylinder centre left of slot", "slotted-cylinder", -0.05, 0.0, 1.0},
      {"cylinder in the slot", "slotted-cylinder", 0.0, 0.0, 0.0},
      {"cylinder slot's bottom", "slotted-cylinder", 0.02, -0.14, 0.0},
      {"cylinder above the slot", "slotted-cylinder", 0.0, 0.11, 1.0},
      {"cylinder beside the slot", "slotted-cylinder", 0.03, 0.05, 1.0},
      {"cylinder outside", "slotted-cylinder", 0.16, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InitialData* data = find_initial_data(c.data);
    ASSERT_NE(data, nullptr);
    EXPECT_NEAR(data->profile(p, c.dx, c.dy), c.value, 1e-15);
  }
  EXPECT_EQ(find_initial_data("square"), nullptr);
  EXPECT_EQ(find_flow("spiral"), nullptr);
}

}  // namespace
