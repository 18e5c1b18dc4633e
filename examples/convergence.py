#!/usr/bin/python3
"""Convergence study: the error at t = 0.4 against the node spacing, for
forward Euler (at a tenth of RK4's step) and RK4, drawn to convergence.pdf.

Usage: convergence.py [output.pdf] [n ...]
"""
import sys

import matplotlib
matplotlib.use("Agg")
import matplotlib.pyplot as plt
import numpy as np

import ad_exp_tps

SIGMA, TMAX = 0.01, 0.4
STEPS = {"euler": 0.0005, "rk4": 0.005}

output = sys.argv[1] if len(sys.argv) > 1 else "convergence.pdf"
sizes = [int(word) for word in sys.argv[2:]] or [10, 15, 20, 25, 30, 35]
spacing = np.array([1.0 / (n - 1) for n in sizes])

figure, axes = plt.subplots(figsize=(5, 4))
for (scheme, stept), marker in zip(STEPS.items(), "os"):
    runs = [ad_exp_tps.run(n, SIGMA, stept, TMAX, scheme=scheme) for n in sizes]
    errors = np.array([r.e_rms for r in runs])
    shown = ~np.array([r.blown_up for r in runs])
    axes.loglog(spacing[shown], errors[shown], marker=marker, label=f"{scheme}, stept = {stept}")
    for r, n in zip(runs, sizes):
        print(f"{scheme:5} n = {n:3}  e_rms = {r.e_rms:.3e}  e_inf = {r.e_inf:.3e}"
              f"{'  blown up' if r.blown_up else ''}")
axes.set_xlabel("node spacing h")
axes.set_ylabel(f"e_rms at t = {TMAX}")
axes.set_title(f"sigma = {SIGMA}")
axes.grid(True, which="both", alpha=0.3)
axes.legend()
figure.tight_layout()
figure.savefig(output)
print(f"figure: {output}")
