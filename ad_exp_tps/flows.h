// The velocity fields a run carries (--flow, --velocity): each a row of one
// table with its velocity a(x, y, t), b(x, y, t) and its exact solution, the
// foot at time 0 of the characteristic through each point. Every flow here
// is divergence free, so the solution is the initial data carried along.
#pragma once

namespace adv {

struct Problem;

struct Flow {
  const char* name;  // as --flow takes it ("velocity" for --velocity A,B)
  // (*a, *b) = the velocity at (x, y) and time t.
  void (*velocity)(const Problem& problem, double x, double y, double t, double* a, double* b);
  // (*dx, *dy) = the offset from the initial data's centre of the foot at
  // time 0 of the characteristic through (x, y) at time t.
  void (*foot_offset)(const Problem& problem, double x, double y, double t, double* dx,
                      double* dy);
  // Null for a steady flow; else the velocity is time_factor(t) times the
  // velocity at t = 0, and the run's matrices are those of t = 0, scaled.
  double (*time_factor)(const Problem& problem, double t);
  // The largest speed over the square: the scale below which a normal
  // velocity counts as tangent (inflow.h).
  double (*largest_speed)(const Problem& problem);
  bool reads_velocity;  // takes the problem's (A, B) (--velocity)
  bool reads_period;    // takes the problem's T (--period)
  // Velocity (1, 1) at every node: the matrices are filled without it.
  bool unit_velocity;
};

// Velocity (1, 1): the default, today's flow.
extern const Flow kDiagonalFlow;
// Any constant velocity (A, B), the problem's velocity (--velocity A,B).
extern const Flow kConstantFlow;
// Solid-body rotation about (½, ½), counter-clockwise, one turn per unit
// time: a = -2π(y - ½), b = 2π(x - ½).
extern const Flow kRotationFlow;
// The swirling deformation flow of period T:
// a = sin²(πx) sin(2πy) cos(πt/T), b = -sin²(πy) sin(2πx) cos(πt/T).
extern const Flow kSwirlFlow;

// The rows --flow takes, in the order the usage text names them.
extern const Flow* const kFlowRows[3];

// The row of that --flow name; null for an unknown name.
[[nodiscard]] const Flow* find_flow(const char* name);

// The swirl's foot. Its velocity is cos(πt/T)·v0(x, y) with v0 steady, so
// the characteristic through (x, y) at t is the path of v0 through (x, y)
// at the pseudo-time tau(t) = (T/π) sin(πt/T); its foot is that path traced
// back by tau. swirl_trace does so with `steps` equal steps of the
// three-stage Gauss-Legendre method (order 6, each stage system solved by
// fixed-point iteration to rounding).
void swirl_trace(double x, double y, double tau, int steps, double* x0, double* y0);

// The pseudo-time step the swirl's exact solution takes at most: its foot is
// then within about 1e-13 of the limit (measured; doc/benchmarks.md).
constexpr double kSwirlTraceStep = 0.01;

// Steps of at most kSwirlTraceStep over |tau|; at least 1.
[[nodiscard]] int swirl_trace_steps(double tau);

// tau(t) = (T/π)·sin(πt/T).
[[nodiscard]] double swirl_pseudo_time(double period, double t);

}  // namespace adv
