// The test problem: a Gaussian pulse of height 1 and width SIGMA, centred at
// (0.3, 0.3) at t = 0 and carried with velocity (1, 1) by u_t + u_x + u_y = 0.
#pragma once

// The pulse width: the program's only global. 0.01 at start; the driver
// replaces it with the second argument before anything reads it.
extern double SIGMA;

// exp(-s / SIGMA) with s = dx·dx + dy·dy, dx = (x - 0.3) - t, dy = (y - 0.3) - t.
// SIGMA divides the squared distance directly (neither squared nor doubled).
[[nodiscard]] double u_t(double x, double y, double t);

// u_t(x, y, 0.0): the initial data.
[[nodiscard]] double u_t0(double x, double y);

// out[i] = u_t(x[i], y[i], t) for first <= i < end, ascending; nothing else
// is written. The time loop passes the boundary nodes n_interior … N-1.
void corrige_bc(const double* x, const double* y, int first, int end, double t, double* out);
