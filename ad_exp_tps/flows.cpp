#include "ad_exp_tps/flows.h"

#include <cmath>
#include <cstring>

#include "ad_exp_tps/problem.h"

namespace adv {

namespace {

void swirl_velocity_at_rest_time(double x, double y, double* a, double* b);  // defined below

void constant_velocity(const Problem& p, double, double, double, double* a, double* b) {
  *a = p.velocity_a;
  *b = p.velocity_b;
}

// (x - cx) - A·t: for (1, 1) and the centre (0.3, 0.3) the pulse's own
// (x - 0.3) - t, bit for bit (1·t is t).
void constant_foot(const Problem& p, double x, double y, double t, double* dx, double* dy) {
  *dx = (x - p.center_x) - p.velocity_a * t;
  *dy = (y - p.center_y) - p.velocity_b * t;
}

double constant_speed(const Problem& p) { return std::hypot(p.velocity_a, p.velocity_b); }

void rotation_velocity(const Problem&, double x, double y, double, double* a, double* b) {
  *a = -2.0 * M_PI * (y - 0.5);
  *b = 2.0 * M_PI * (x - 0.5);
}

// The point rotated back by 2πt about (½, ½).
void rotation_foot(const Problem& p, double x, double y, double t, double* dx, double* dy) {
  const double angle = 2.0 * M_PI * t;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double X = x - 0.5;
  const double Y = y - 0.5;
  *dx = (0.5 + (c * X + s * Y)) - p.center_x;
  *dy = (0.5 + (c * Y - s * X)) - p.center_y;
}

// At the corners: 2π·√2/2.
double rotation_speed(const Problem&) { return M_PI * std::sqrt(2.0); }

double swirl_factor(const Problem& p, double t) { return std::cos(M_PI * t / p.period); }

void swirl_velocity(const Problem& p, double x, double y, double t, double* a, double* b) {
  swirl_velocity_at_rest_time(x, y, a, b);
  const double c = swirl_factor(p, t);
  *a = *a * c;
  *b = *b * c;
}

void swirl_foot(const Problem& p, double x, double y, double t, double* dx, double* dy) {
  const double tau = swirl_pseudo_time(p.period, t);
  double x0 = x;
  double y0 = y;
  swirl_trace(x, y, tau, swirl_trace_steps(tau), &x0, &y0);
  *dx = x0 - p.center_x;
  *dy = y0 - p.center_y;
}

double swirl_speed(const Problem&) { return 1.0; }

// The three-stage Gauss-Legendre method: nodes ½ ∓ √15/10, ½.
const double kSqrt15 = std::sqrt(15.0);
const double kGaussA[3][3] = {
    {5.0 / 36.0, 2.0 / 9.0 - kSqrt15 / 15.0, 5.0 / 36.0 - kSqrt15 / 30.0},
    {5.0 / 36.0 + kSqrt15 / 24.0, 2.0 / 9.0, 5.0 / 36.0 - kSqrt15 / 24.0},
    {5.0 / 36.0 + kSqrt15 / 30.0, 2.0 / 9.0 + kSqrt15 / 15.0, 5.0 / 36.0}};
constexpr double kGaussB[3] = {5.0 / 18.0, 4.0 / 9.0, 5.0 / 18.0};
// The stage slopes change by less than this (|v0| <= 1) when the iteration
// has reached rounding; each sweep shrinks the change by about h·2π (0.06 at
// the step kSwirlTraceStep), and kMaxSweeps bounds it for larger steps.
constexpr double kStageSettled = 1e-16;
constexpr int kMaxSweeps = 50;

// One Gauss-Legendre step of h along v0 from (*x, *y).
void gauss_step(double h, double* x, double* y) {
  double ka[3];
  double kb[3];
  double a0 = 0.0;
  double b0 = 0.0;
  swirl_velocity_at_rest_time(*x, *y, &a0, &b0);
  for (int i = 0; i < 3; ++i) {
    ka[i] = a0;
    kb[i] = b0;
  }
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double change = 0.0;
    double na[3];
    double nb[3];
    for (int i = 0; i < 3; ++i) {
      double sx = 0.0;
      double sy = 0.0;
      for (int j = 0; j < 3; ++j) {
        sx = sx + kGaussA[i][j] * ka[j];
        sy = sy + kGaussA[i][j] * kb[j];
      }
      swirl_velocity_at_rest_time(*x + h * sx, *y + h * sy, &na[i], &nb[i]);
      change = std::fmax(change, std::fmax(std::fabs(na[i] - ka[i]), std::fabs(nb[i] - kb[i])));
    }
    for (int i = 0; i < 3; ++i) {
      ka[i] = na[i];
      kb[i] = nb[i];
    }
    if (!(change > kStageSettled)) break;
  }
  double sx = 0.0;
  double sy = 0.0;
  for (int i = 0; i < 3; ++i) {
    sx = sx + kGaussB[i] * ka[i];
    sy = sy + kGaussB[i] * kb[i];
  }
  *x = *x + h * sx;
  *y = *y + h * sy;
}

}  // namespace

// name, velocity, foot, time factor, largest speed, reads (A, B), reads T,
// velocity (1, 1)
const Flow kDiagonalFlow = {
    "diagonal", constant_velocity, constant_foot, nullptr, constant_speed, false, false, true};
const Flow kConstantFlow = {
    "velocity", constant_velocity, constant_foot, nullptr, constant_speed, true, false, false};
const Flow kRotationFlow = {
    "rotation", rotation_velocity, rotation_foot, nullptr, rotation_speed, false, false, false};
const Flow kSwirlFlow = {"swirl",     swirl_velocity, swirl_foot, swirl_factor,
                         swirl_speed, false,          true,       false};

const Flow* const kFlowRows[3] = {&kDiagonalFlow, &kRotationFlow, &kSwirlFlow};

const Flow* find_flow(const char* name) {
  for (const Flow* row : kFlowRows) {
    if (std::strcmp(row->name, name) == 0) return row;
  }
  return nullptr;
}

namespace {

// v0(x, y) of the swirl: sin²(πx) sin(2πy), -sin²(πy) sin(2πx).
void swirl_velocity_at_rest_time(double x, double y, double* a, double* b) {
  const double sx = std::sin(M_PI * x);
  const double sy = std::sin(M_PI * y);
  *a = sx * sx * std::sin(2.0 * M_PI * y);
  *b = -(sy * sy * std::sin(2.0 * M_PI * x));
}

}  // namespace

double swirl_pseudo_time(double period, double t) {
  return period / M_PI * std::sin(M_PI * t / period);
}

int swirl_trace_steps(double tau) {
  const double steps = std::ceil(std::fabs(tau) / kSwirlTraceStep);
  if (!(steps >= 1.0)) return 1;
  return steps < 2147483647.0 ? static_cast<int>(steps) : 2147483647;
}

void swirl_trace(double x, double y, double tau, int steps, double* x0, double* y0) {
  const double h = -tau / steps;  // backwards along the path
  double px = x;
  double py = y;
  for (int k = 0; k < steps; ++k) gauss_step(h, &px, &py);
  *x0 = px;
  *y0 = py;
}

}  // namespace adv
