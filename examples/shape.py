#!/usr/bin/python3
"""Shape study: the multiquadric's accuracy and conditioning against its
shape c, with the thin-plate kernels as reference, drawn to shape.pdf in the
figures' shared style.

For n nodes per side (RK4, stept 0.005, to t = 0.4) every c gives e_rms and
e_inf (left axis) and the condition estimate (right axis); the thin-plate
kernels' e_rms are horizontal lines, and blown-up runs are marked along the
top instead of drawn. Errors fall as c grows until the condition passes
about 1e14; past that the run is no longer to be trusted.

Usage: shape.py [output.pdf] [n [c ...]]   (default: n = 30, 20 values of c
spaced logarithmically from h/2 to 20 h, h = 1/(n - 1))
"""
import sys
import warnings

import matplotlib
matplotlib.use("Agg")
import matplotlib.ticker
import numpy as np

import ad_exp_tps
import figure_style

SIGMA, STEPT, TMAX, SCHEME = 0.01, 0.005, 0.4, "rk4"
# The study runs into ill-conditioned and blown-up fits on purpose and shows
# them itself (the condition axis, the marks): the module's warnings of them
# would only repeat that.
warnings.simplefilter("ignore", ad_exp_tps.SolverWarning)

output = sys.argv[1] if len(sys.argv) > 1 else "shape.pdf"
n = int(sys.argv[2]) if len(sys.argv) > 2 else 30
h = 1.0 / (n - 1)
shapes = np.array([float(word) for word in sys.argv[3:]] or np.geomspace(h / 2, 20 * h, 20))


def solve(**basis):
    return ad_exp_tps.run(n, SIGMA, STEPT, TMAX, scheme=SCHEME, **basis)


runs = [solve(kernel="mq", shape=c) for c in shapes]
references = {kernel: solve(kernel=kernel) for kernel in ("tps4", "tps6", "tps8")}
print(f"{'':>6} {'condition':>10} {'e_rms':>10} {'e_inf':>10}")
for label, r in [*((f"{c:.3g}", r) for c, r in zip(shapes, runs)), *references.items()]:
    print(f"{label:>6} {r.cond:10.2e} {r.e_rms:10.3e} {r.e_inf:10.3e}"
          f"{'  blown up' if r.blown_up else ''}")

blown_up = np.array([r.blown_up for r in runs])
sound = ~blown_up
STYLE = figure_style.STYLE
figure, errors = figure_style.figure(9.5)
errors.loglog(shapes[sound], [r.e_rms for r in runs if not r.blown_up], "o-",
              color=figure_style.SERIES[0], label=r"e$_\mathrm{rms}$")
errors.loglog(shapes[sound], [r.e_inf for r in runs if not r.blown_up], "o--", fillstyle="none",
              color=figure_style.SERIES[0], label=r"e$_\infty$")
along = np.geomspace(shapes.min() / 1.1, shapes.max() * 1.1, 24)
for k, ((kernel, r), style, marker) in enumerate(zip(references.items(), ("--", "-.", ":"), "s^D")):
    if not r.blown_up:
        # Marks at places of their own: tps6 and tps8 often coincide.
        errors.plot(along, np.full(along.size, r.e_rms), color=STYLE["reference"], linestyle=style,
                    linewidth=STYLE["thin_pt"], marker=marker, fillstyle="none",
                    markevery=(2 + 2 * k, 6), label=rf"{kernel} e$_\mathrm{{rms}}$")
if blown_up.any():
    bottom, top = errors.get_ylim()
    errors.set_ylim(bottom, top)
    errors.plot(shapes[blown_up], np.full(blown_up.sum(), top), "x", color=STYLE["warning"],
                clip_on=False, label="blown up")
errors.set_xlabel("multiquadric shape c")
errors.set_ylabel(f"error at t = {TMAX:g}")
errors.grid(True, which="both", alpha=0.3)

condition = errors.twinx()
condition.grid(False)
right = STYLE["right_axis"]
condition.loglog(shapes, [r.cond for r in runs], "s-", color=right, fillstyle="none",
                 label="condition")
# 10^14 belongs to the condition's axis: in its colour, plainly visible.
condition.axhline(1e14, color=right, linewidth=STYLE["line_pt"], linestyle=(0, (4, 2, 1, 2)),
                  label=r"condition $10^{14}$: most digits lost")
condition.set_ylabel("condition estimate", color=right)
condition.tick_params(axis="y", colors=right)
# c as plain numbers (after both axes are logarithmic).
errors.set_xticks([t for t in (0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5)
                   if shapes.min() / 1.2 <= t <= shapes.max() * 1.2])
errors.xaxis.set_major_formatter(matplotlib.ticker.FormatStrFormatter("%g"))
errors.xaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())

handles = [h for axes in (errors, condition) for h in axes.get_legend_handles_labels()[0]]
figure.legend(handles, [h.get_label() for h in handles], ncol=2, loc="lower center")
errors.set_title(f"n = {n}, σ = {SIGMA:g}, Δt = {STEPT:g}, t = {TMAX:g}\n"
                 f"{'RK4' if SCHEME == 'rk4' else 'forward Euler'}, exact solve, kernel mq")
figure.tight_layout(rect=(0, 0.22, 1, 1))
figure.savefig(output)
print(f"figure: {output}")
