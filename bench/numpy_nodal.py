#!/usr/bin/python3
"""The nodal step in NumPy + SciPy, as a yardstick for --nodal.

Usage: numpy_nodal.py n sigma stept steps

Builds the matrices as numpy_step.py does, factors the collocation matrix
with lu_factor, forms G = E_int A^-1[:, :N] from the transposed system
(lu_solve with trans=1 on the interior rows of E, transposed), then takes
`steps` forward-Euler steps both ways: the implicit step (E @ c, boundary
values, lu_solve) and the nodal one (G @ u, boundary values). Prints one line:
  form_G_s implicit_ms nodal_ms e_rms_implicit e_rms_nodal e_inf_implicit e_inf_nodal max_diff
"""
import sys
import time

import numpy as np
from scipy.linalg import lu_factor, lu_solve

from numpy_step import implicit_steps, mesh, pulse


def matrices(n, stept):
    x, y, interior = mesh(n)
    N = x.size
    dx = x[:, None] - x[None, :]
    dy = y[:, None] - y[None, :]
    s = dx * dx + dy * dy
    with np.errstate(divide="ignore", invalid="ignore"):
        L = np.where(s > 0.0, np.log(np.where(s > 0.0, s, 1.0)), 0.0)
    poly = np.stack([np.ones(N), x, y, x * y, x * x, y * y], axis=1)
    phi = 0.5 * (s * s) * L
    A = np.zeros((N + 6, N + 6))
    A[:N, :N] = phi
    A[:N, N:] = poly
    A[N:, :N] = poly.T
    E = np.empty((N, N + 6))
    E[:, :N] = 0.5 * (s * s) * L - stept * ((2.0 * dx * s * L + dx * s) + (2.0 * dy * s * L + dy * s))
    E[:, N:] = np.stack([np.ones(N), x - stept, y - stept, x * y - stept * y - stept * x,
                         x * x - 2.0 * stept * x, y * y - 2.0 * stept * y], axis=1)
    return x, y, interior, A, E, phi, poly


def main():
    n, sigma, stept, steps = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    x, y, interior, A, E, phi, poly = matrices(n, stept)
    N = x.size
    factors = lu_factor(A, overwrite_a=True, check_finite=False)
    del A
    start = time.perf_counter()
    G = np.ascontiguousarray(lu_solve(factors, E[:interior].T, trans=1, check_finite=False)[:N].T)
    form = time.perf_counter() - start

    rhs = np.zeros(N + 6)
    rhs[:N] = pulse(x, y, 0.0, sigma)
    c = lu_solve(factors, rhs, check_finite=False)
    c, _, implicit = implicit_steps(factors, E, c, x, y, interior, sigma, stept, steps)
    u_implicit = phi @ c[:N] + poly @ c[N:]

    u = pulse(x, y, 0.0, sigma)
    start = time.perf_counter()
    t = 0.0
    for _ in range(steps):
        u[:interior] = G @ u
        u[interior:] = pulse(x[interior:], y[interior:], t + stept, sigma)
        t = t + stept
    nodal = (time.perf_counter() - start) / max(steps, 1)
    rhs[:N] = u
    rhs[N:] = 0.0
    c = lu_solve(factors, rhs, check_finite=False)
    u_nodal = phi @ c[:N] + poly @ c[N:]

    exact = pulse(x, y, t, sigma)
    e = [np.sqrt(np.mean((exact - v) ** 2)) for v in (u_implicit, u_nodal)]
    m = [np.max(np.abs(exact - v)) for v in (u_implicit, u_nodal)]
    diff = np.max(np.abs(u_implicit - u_nodal))
    print(f"{form:.3f} {implicit * 1e3:.3f} {nodal * 1e3:.3f} {e[0]:.4e} {e[1]:.4e} {m[0]:.4e} {m[1]:.4e} {diff:.1e}")


if __name__ == "__main__":
    main()
