#!/usr/bin/python3
"""Convergence study: the error at t = 0.4 against the node spacing, for
forward Euler (at a tenth of RK4's step) and RK4, drawn to convergence.pdf in
the figures' shared style, with h², h⁴ and h⁶ slopes from the coarsest point
(where the error in space dominates), drawn below it and named beside them.

Usage: convergence.py [output.pdf] [n ...]
"""
import sys

import matplotlib
matplotlib.use("Agg")
import matplotlib.ticker
import numpy as np

import ad_exp_tps
import figure_style

SIGMA, TMAX = 0.01, 0.4
STEPS = {"euler": 0.0005, "rk4": 0.005}
NAMES = {"euler": "forward Euler", "rk4": "RK4"}

output = sys.argv[1] if len(sys.argv) > 1 else "convergence.pdf"
sizes = [int(word) for word in sys.argv[2:]] or [10, 15, 20, 25, 30, 35]
spacing = np.array([1.0 / (n - 1) for n in sizes])

figure, axes = figure_style.figure(8.0)
anchor = None
for (scheme, stept), colour in zip(STEPS.items(), figure_style.SERIES):
    runs = [ad_exp_tps.run(n, SIGMA, stept, TMAX, scheme=scheme) for n in sizes]
    errors = np.array([r.e_rms for r in runs])
    shown = ~np.array([r.blown_up for r in runs])
    axes.loglog(spacing[shown], errors[shown], "o-", color=colour,
                label=f"{NAMES[scheme]}, Δt = {stept:g}")
    if anchor is None and shown.any():
        coarsest = np.argmax(np.where(shown, spacing, 0))
        anchor = (spacing[coarsest], errors[coarsest] / 2.5)
    for r, n in zip(runs, sizes):
        print(f"{scheme:5} n = {n:3}  e_rms = {r.e_rms:.3e}  e_inf = {r.e_inf:.3e}"
              f"{'  blown up' if r.blown_up else ''}")
if anchor is not None:
    h0, e0 = anchor
    fine = np.geomspace(spacing.min(), h0, 20)
    for power, dash in zip((2, 4, 6), (":", "--", "-.")):
        axes.loglog(fine, e0 * (fine / h0) ** power, dash, color=figure_style.STYLE["reference"],
                    linewidth=figure_style.STYLE["thin_pt"])
        middle = np.sqrt(fine[0] * h0)
        axes.annotate(f"$h^{power}$", (middle, e0 * (middle / h0) ** power / 1.8),
                      color=figure_style.STYLE["reference"], ha="center")
axes.set_xlabel("h = 1/(n − 1)")
axes.set_ylabel(r"e$_\mathrm{rms}$")
axes.set_title(f"e$_\\mathrm{{rms}}$ at t = {TMAX:g}, σ = {SIGMA:g}, kernel tps4\n"
               f"slopes from n = {sizes[int(np.argmax(spacing))]}, below it")
# h as plain numbers (after the axes are logarithmic).
axes.xaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
axes.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
axes.set_xticks([t for t in (0.02, 0.03, 0.05, 0.07, 0.1, 0.15)
                 if spacing.min() / 1.1 <= t <= spacing.max() * 1.1])
axes.legend(loc="lower right")
figure.tight_layout()
figure.savefig(output)
print(f"figure: {output}")
