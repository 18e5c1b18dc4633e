#!/usr/bin/python3
"""Node-set study: e_rms against n for the grid, Halton and jittered nodes, for
the diagonal pulse on the square and the solid-body rotation on the disc
(every node evolving: the rotation has no inflow boundary there), and the
condition estimate against the separation distance, including a sweep of
the jitter fraction. Prints the table and draws nodes.pdf (or .png) in the
figures' shared style.

Usage: nodes.py [output.pdf|output.png] [n ...]
"""
import sys

import matplotlib
matplotlib.use("Agg")

import ad_exp_tps
import figure_style

SIGMA, STEPT, TMAX = 0.01, 0.002, 0.25
PROBLEMS = {
    "diagonal pulse, square": {},
    "rotation, disc": {"flow": "rotation", "domain": "disc", "boundary": "inflow"},
}
SETS = {"grid": {}, "halton": {"nodes": "halton"}, "jitter": {"nodes": "jitter", "seed": 1}}
FRACTIONS = [0.0, 0.1, 0.2, 0.3, 0.4, 0.45, 0.49]
FRACTION_N = 20

output = sys.argv[1] if len(sys.argv) > 1 else "nodes.pdf"
sizes = [int(word) for word in sys.argv[2:]] or [10, 15, 20, 25, 30, 40, 50]

figure, (errors_axes, condition_axes) = figure_style.figure(8.5, figure_style.STYLE["page_cm"],
                                                            ncols=2)
print(f"# e_rms at t = {TMAX}, sigma = {SIGMA}, RK4, stept = {STEPT}")
print(f"{'problem':24} {'nodes':7} {'n':>4} {'N':>5} {'h':>9} {'fill':>9} {'separation':>10}"
      f" {'condition':>10} {'e_rms':>10} {'e_inf':>10}")
for (problem, keywords), line in zip(PROBLEMS.items(), ["-", "--"]):
    for (name, set_keywords), colour in zip(SETS.items(), figure_style.SERIES):
        runs = [ad_exp_tps.run(n, SIGMA, STEPT, TMAX, scheme="rk4", **keywords, **set_keywords)
                for n in sizes]
        for r, n in zip(runs, sizes):
            print(f"{problem:24} {name:7} {n:4} {len(r.x):5} {1 / (n - 1):9.3e}"
                  f" {r.fill_distance:9.3e} {r.separation:10.3e} {r.cond:10.2e}"
                  f" {r.e_rms:10.3e} {r.e_inf:10.3e}{'  blown up' if r.blown_up else ''}")
        sound = [(n, r) for n, r in zip(sizes, runs) if not r.blown_up]
        errors_axes.loglog([n for n, _ in sound], [r.e_rms for _, r in sound], line,
                           marker="o", color=colour, label=f"{name}, {problem}")
        condition_axes.loglog([r.separation for _, r in sound], [r.cond for _, r in sound],
                              marker="o" if line == "-" else "s", linestyle="none",
                              color=colour, label=f"{name}, {problem}")
jittered = [ad_exp_tps.run(FRACTION_N, SIGMA, STEPT, TMAX, scheme="rk4", nodes="jitter",
                           jitter=f, seed=1) for f in FRACTIONS]
for f, r in zip(FRACTIONS, jittered):
    print(f"{'jitter fraction ' + str(f):24} {'jitter':7} {FRACTION_N:4} {len(r.x):5}"
          f" {1 / (FRACTION_N - 1):9.3e} {r.fill_distance:9.3e} {r.separation:10.3e}"
          f" {r.cond:10.2e} {r.e_rms:10.3e} {r.e_inf:10.3e}")
condition_axes.loglog([r.separation for r in jittered], [r.cond for r in jittered], "k:",
                      marker="x", label=f"jitter 0 … 0.49, n = {FRACTION_N}, square")
errors_axes.set_xticks(sizes, [str(n) for n in sizes])
errors_axes.minorticks_off()
errors_axes.set_xlabel("n (nodes per side)")
errors_axes.set_ylabel(f"e$_\\mathrm{{rms}}$ at t = {TMAX:g}")
errors_axes.legend(fontsize=figure_style.STYLE["font_pt"] - 1)
condition_axes.set_xlabel("separation distance q")
condition_axes.set_ylabel("condition estimate")
condition_axes.legend(fontsize=figure_style.STYLE["font_pt"] - 1)
figure.suptitle(f"RK4, Δt = {STEPT:g}, σ = {SIGMA:g}, kernel tps4")
figure.tight_layout()
figure.savefig(output)
print(f"figure: {output}")
