#!/usr/bin/python3
"""The cosine bell in the swirling deformation flow: the numerical and the
exact field at T/2, where the deformation is largest, and at T, where a
linear scheme brings the bell back up to its time-stepping error alone;
drawn to swirl.pdf in the figures' shared style.

Usage: swirl.py [output.pdf] [n]
"""
import sys

import matplotlib
matplotlib.use("Agg")
import numpy as np

import ad_exp_tps
import figure_style

PERIOD, STEPT = 1.5, 0.005
output = sys.argv[1] if len(sys.argv) > 1 else "swirl.pdf"
n = int(sys.argv[2]) if len(sys.argv) > 2 else 30
problem = {"flow": "swirl", "period": PERIOD, "initial": "cosine-bell", "center": (0.5, 0.75)}

# tmax a tenth of a step short of T/2 and T: the accumulated time then ends on them.
half = ad_exp_tps.run(n, 0.01, STEPT, PERIOD / 2 - STEPT / 10, scheme="rk4", **problem)
full = ad_exp_tps.run(n, 0.01, STEPT, PERIOD - STEPT / 10, scheme="rk4", **problem)
for name, r in (("T/2", half), ("T", full)):
    print(f"t = {r.t:.4f} ({name}): e_rms = {r.e_rms:.3e}  e_inf = {r.e_inf:.3e}")

figure, axes = figure_style.figure(6.6, figure_style.STYLE["page_cm"], ncols=3, sharey=True)
panels = [(half.u, f"numerical, t = {half.t:.2f}"), (half.exact, f"exact, t = {half.t:.2f}"),
          (full.u, f"numerical, t = {full.t:.2f}")]
for ax, (values, title) in zip(axes, panels):
    # Fixed bands, one about 0: the ripples of the scheme show, rounding does not.
    shown = ax.tricontourf(half.x, half.y, values, levels=np.arange(-0.05, 1.1, 0.1),
                           cmap="viridis", extend="both")
    ax.set_title(title)
    ax.set_aspect("equal")
    ax.set_xlabel("x")
    ax.grid(False)
axes[0].set_ylabel("y")
figure.colorbar(shown, ax=axes, shrink=0.8, label="u")
figure.suptitle(f"cosine bell in the swirl (T = {PERIOD:g}), n = {n}, RK4, Δt = {STEPT:g}")
figure.savefig(output)
print(f"figure: {output}")
