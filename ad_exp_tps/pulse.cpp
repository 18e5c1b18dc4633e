/*
 * Evaluates the travelling pulse at a point or over an index range; its peak moves diagonally,
 * reaching (0.5, 0.5) at t = 0.2.
 */
#include "ad_exp_tps/pulse.h"

#include <cmath>

double SIGMA = 0.01;

double u_t(double x, double y, double t) {
  const double dx = (x - 0.3) - t;
  const double dy = (y - 0.3) - t;
  const double s = dx * dx + dy * dy;
  return std::exp(-s / SIGMA);
}

double u_t0(double x, double y) { return u_t(x, y, 0.0); }

void corrige_bc(const double* x, const double* y, int first, int end, double t, double* out) {
  for (int i = first; i < end; ++i) out[i] = u_t(x[i], y[i], t);
}
