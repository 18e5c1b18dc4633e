"""The figures' one style for matplotlib: read as data from the style file
that the gnuplot scripts load (scripts/figure_style.gp, lines "name = value"),
so the examples' figures and the scripts' look alike.

    import figure_style
    figure, axes = figure_style.figure(7.5)   # one column wide, 7.5 cm high
    axes.plot(..., color=figure_style.SERIES[0])
    figure.savefig("out.pdf")
"""
import ast
import math
import os
import re

import matplotlib

_HERE = os.path.dirname(os.path.abspath(__file__))
# In the repository, beside the scripts; installed, in share/ad_exp_tps.
_PLACES = [os.path.join(_HERE, os.pardir, "scripts", "figure_style.gp"),
           os.path.join(_HERE, os.pardir, "share", "ad_exp_tps", "figure_style.gp")]


def read_style(path=None):
    """The style file's "name = value" lines as a dict, "style_" dropped from
    each name: numbers as numbers, quoted texts as strings."""
    path = path or next(p for p in _PLACES if os.path.exists(p))
    style = {}
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            match = re.fullmatch(r'\s*style_(\w+)\s*=\s*("[^"]*"|[-+0-9.eE]+)\s*', line.rstrip("\n"))
            if match:
                style[match.group(1)] = ast.literal_eval(match.group(2))
    return style


STYLE = read_style()
SERIES = [STYLE[f"series_{k}"] for k in range(1, 7)]
CM = 1 / 2.54  # inches


def apply():
    """Sets matplotlib's defaults from the style: type, lines, colours, grid, output."""
    matplotlib.rcParams.update({
        "font.family": "sans-serif" if STYLE["font"] == "sans" else STYLE["font"],
        "font.size": STYLE["font_pt"],
        "axes.titlesize": STYLE["font_pt"],
        "axes.labelsize": STYLE["font_pt"],
        "legend.fontsize": STYLE["font_pt"],
        "xtick.labelsize": STYLE["font_pt"],
        "ytick.labelsize": STYLE["font_pt"],
        "lines.linewidth": STYLE["line_pt"] * 1.2,
        "lines.markersize": STYLE["marker_pt"],
        "axes.linewidth": STYLE["line_pt"],
        "axes.prop_cycle": matplotlib.cycler(color=SERIES),
        "axes.grid": True,
        "grid.color": STYLE["grid"],
        "grid.linewidth": STYLE["thin_pt"] * 0.5,
        "axes.unicode_minus": True,
        "xtick.direction": "in",
        "ytick.direction": "in",
        "xtick.top": True,
        "ytick.right": True,
        "legend.frameon": False,
        "savefig.dpi": STYLE["png_dpi"],
        "pdf.fonttype": 42,
    })


def figure(height_cm, width_cm=None, **layout):
    """A figure of the style's one-column width (or width_cm) and height_cm, with its axes
    (layout: pyplot.subplots' arguments, as ncols=3, sharey=True)."""
    import matplotlib.pyplot as plt
    apply()
    return plt.subplots(figsize=((width_cm or STYLE["column_cm"]) * CM, height_cm * CM), **layout)


def sci(x):
    """x to three significant digits as m·10^k (mathtext), the scripts' notation."""
    if x == 0:
        return "0"
    k = math.floor(math.log10(abs(x)))
    m = f"{abs(x) / 10 ** k:.2f}"
    if float(m) >= 10:
        k += 1
        m = f"{abs(x) / 10 ** k:.2f}"
    sign = "\u2212" if x < 0 else ""
    return sign + m + ("" if k == 0 else rf"$\cdot 10^{{{k}}}$")
