#!/usr/bin/python3
"""The same method in NumPy + SciPy, as a yardstick for the program's time step.

Usage: numpy_step.py n sigma stept steps

Builds the same collocation and evolution matrices (thin-plate spline r^4 ln r
on the n x n grid, interior nodes first, quadratic polynomial), factors the
collocation matrix once with lu_factor, then takes `steps` forward-Euler steps
(E @ c, boundary values, lu_solve). Prints one line:
  setup_s per_step_ms e_inf peak_MB
"""
import resource
import sys
import time

import numpy as np
from scipy.linalg import lu_factor, lu_solve


def mesh(n):
    h = 1.0 / (n - 1)
    i, j = np.meshgrid(np.arange(n), np.arange(n), indexing="ij")
    x = (i * h).ravel()
    y = (j * h).ravel()
    edge = ((i == 0) | (j == 0) | (i == n - 1) | (j == n - 1)).ravel()
    order = np.argsort(edge, kind="stable")
    return x[order], y[order], int((~edge).sum())


def pulse(x, y, t, sigma):
    return np.exp(-(((x - 0.3) - t) ** 2 + ((y - 0.3) - t) ** 2) / sigma)


def implicit_steps(factors, E, c, x, y, interior, sigma, stept, steps):
    """Forward-Euler steps of the coefficients c (a product and a solve each,
    the boundary rows the exact pulse); returns c, the final time and the seconds per step."""
    N = x.size
    rhs = np.zeros(N + 6)
    start = time.perf_counter()
    t = 0.0
    for _ in range(steps):
        rhs[:N] = E @ c
        rhs[interior:N] = pulse(x[interior:], y[interior:], t + stept, sigma)
        c = lu_solve(factors, rhs, check_finite=False)
        t = t + stept
    return c, t, (time.perf_counter() - start) / max(steps, 1)


def main():
    n, sigma, stept, steps = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    start = time.perf_counter()
    x, y, interior = mesh(n)
    N = x.size
    dx = x[:, None] - x[None, :]
    dy = y[:, None] - y[None, :]
    s = dx * dx + dy * dy
    with np.errstate(divide="ignore", invalid="ignore"):
        L = np.where(s > 0.0, np.log(np.where(s > 0.0, s, 1.0)), 0.0)
    poly = np.stack([np.ones(N), x, y, x * y, x * x, y * y], axis=1)
    A = np.zeros((N + 6, N + 6))
    A[:N, :N] = 0.5 * (s * s) * L
    A[:N, N:] = poly
    A[N:, :N] = poly.T
    E = np.empty((N, N + 6))
    E[:, :N] = 0.5 * (s * s) * L - stept * ((2.0 * dx * s * L + dx * s) + (2.0 * dy * s * L + dy * s))
    del dx, dy, s, L
    E[:, N:] = np.stack([np.ones(N), x - stept, y - stept, x * y - stept * y - stept * x,
                         x * x - 2.0 * stept * x, y * y - 2.0 * stept * y], axis=1)
    rhs = np.zeros(N + 6)
    rhs[:N] = pulse(x, y, 0.0, sigma)
    factors = lu_factor(A, overwrite_a=True, check_finite=False)
    del A
    c = lu_solve(factors, rhs, check_finite=False)
    setup = time.perf_counter() - start

    c, t, per_step = implicit_steps(factors, E, c, x, y, interior, sigma, stept, steps)

    dxn = x[:, None] - x[None, :]
    dyn = y[:, None] - y[None, :]
    s = dxn * dxn + dyn * dyn
    with np.errstate(divide="ignore", invalid="ignore"):
        phi = np.where(s > 0.0, 0.5 * (s * s) * np.log(np.where(s > 0.0, s, 1.0)), 0.0)
    u = phi @ c[:N] + poly @ c[N:]
    e_inf = np.max(np.abs(pulse(x, y, t, sigma) - u))
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print(f"{setup:.3f} {per_step * 1e3:.3f} {e_inf:.6e} {peak:.0f}")


if __name__ == "__main__":
    main()
