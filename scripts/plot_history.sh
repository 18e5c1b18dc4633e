#!/usr/bin/env bash
# Draws a run's history (history.txt, written by ad_exp_tps --history) as
# history.pdf and history.png, with its gnuplot script (history.gp) beside
# them: (a) e_rms and e_inf against t on a log scale, (b) the mass drift, the
# mean of the numerical values less that of the exact pulse at the nodes.
# Lines the program marked blown up are drawn as red crosses in both
# panels, and lines it marked inaccurate as orange circles. scripts/plot.sh calls this when the
# run directory holds a history.
#
# Usage: plot_history.sh [run directory]   (default: the current directory)
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
for guard in "$here/script_guard.sh" "$here/../share/ad_exp_tps/script_guard.sh"; do [ ! -f "$guard" ] || break; done
# shellcheck source=script_guard.sh
. "$guard"
# shellcheck source=figure_common.sh
. "$(dirname "$guard")/figure_common.sh"
case ${1:-} in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
fail() { echo "$me: $*" >&2; exit 1; }
dir=$(guard_path "${1:-.}")
[ -d "$dir" ] || fail "no directory '$dir'"
dir=$(cd "$dir" && pwd)
history=$dir/history.txt
[ -f "$history" ] && [ ! -L "$history" ] || fail "no history file (history.txt) in $dir"
command -v gnuplot >/dev/null || fail "gnuplot is not installed (on Debian: apt-get install gnuplot-nox)"

# Staged in the run directory and renamed into place when complete (no
# lock: plot.sh, which calls this, holds the directory's).
guard_stage "$dir"
work=$stage
# Only rows of nine words whose first seven are numbers reach gnuplot; the
# words of the last two columns are mapped to numbers here (state: 1 blown
# up, 2 inaccurate, 0 otherwise; line: 1 final).
number='^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$|^[-+]?(nan|inf)$'
awk -v number="$number" '
  /^#/ || NF != 9 {next}
  {for (k = 1; k <= 7; k++) if ($k !~ number) next
   state = $8 == "blown-up" ? 1 : $8 == "inaccurate" ? 2 : 0
   print $1, $2, $3, $6 - $7, state, ($9 == "final")}' "$history" > "$work/history.dat"
[ -s "$work/history.dat" ] || fail "$history holds no rows"

# Numbers only go into the script: the time axis' tick step, and which
# markers have rows to show.
read -r tmax step drift_step blown inaccurate < <(awk '
  function nice(r,   k, f) {
    if (!(r > 0)) return 1
    r /= 4; k = int(log(r) / log(10)); if (r < 10 ^ k) k--; f = r / 10 ^ k
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * 10 ^ k }
  NR == 1 {lo = $4; hi = $4}
  {if ($1 > t) t = $1; if ($5 == 1) b++; if ($5 == 2) i++
   if ($4 == $4 + 0 && $4 - $4 == 0) {if ($4 < lo) lo = $4; if ($4 > hi) hi = $4}}
  END {printf "%.17g %.6g %.6g %d %d\n", (t > 0 ? t : 1), nice(t), nice(hi - lo), b, i}' \
  "$work/history.dat")
# The drift in units of 10^k (named on its axis) where it lies outside 10^-2 … 10^3.
read -r k_drift unit_drift < <(awk "$figure_awk"' $4 == $4 + 0 {v = $4 < 0 ? -$4 : $4; if (v > m) m = v}
  END {k = 0; if (m > 0) {k = int(log(m) / log(10)); if (10 ^ k > m) k--; if (k >= -2 && k <= 2) k = 0}
       printf "%d %s\n", k, (k ? "(×" decade(k) ")" : "")}' "$work/history.dat")
drift_step=$(awk -v s="$drift_step" -v k="$k_drift" 'BEGIN {printf "%.6g", s / 10 ^ k}')
# In the figures' shared style (figure_common.sh): two panels, one column wide.
figure_draw history style_column_cm 11 2> "$work/gnuplot.err" <<GP || fail "gnuplot failed: $(cat "$work/gnuplot.err")"
# history.dat: t e_rms e_inf drift state final
pos(v) = v > 0 ? v : NaN
blown = $blown; inaccurate = $inaccurate
set multiplot layout 2,1
set lmargin at screen 1.7 / W; set rmargin at screen 1 - 0.35 / W
set key bottom right Left reverse samplen 1.5 spacing 0.9
set grid
set xlabel "t" offset 0, 0.5; set xrange [0:$tmax]; set xtics $step; set format x "%g"
set logscale y; set ytics autofreq; set format y "10^{%L}"; set ylabel "error" offset 1, 0
set title "(a) errors at the progress lines" offset 0, -0.5
plot "history.dat" using 1:(pos(\$2)) with linespoints ls 1 pt 7 title "e_{rms}", \\
     "" using 1:(pos(\$3)) with linespoints ls 3 pt 5 title "e_{∞}", \\
     "" using 1:(\$5 == 1 ? pos(\$3) : NaN) with points ls 11 pt 2 ps 2 title (blown ? "blown up" : ""), \\
     "" using 1:(\$5 == 2 ? pos(\$3) : NaN) with points ls 5 pt 6 ps 2 title (inaccurate ? "inaccurate" : "")
unset logscale y; set format y "%g"; set ytics $drift_step; set ylabel "drift ${unit_drift}" offset 1, 0
set title "(b) mean value − exact mean" offset 0, -0.5
plot "history.dat" using 1:(\$4 / 1e$k_drift) with linespoints ls 1 pt 7 notitle, \\
     "" using 1:(\$5 == 1 ? \$4 / 1e$k_drift : NaN) with points ls 11 pt 2 ps 2 notitle, \\
     "" using 1:(\$5 == 2 ? \$4 / 1e$k_drift : NaN) with points ls 5 pt 6 ps 2 notitle
unset multiplot
GP
rm -f -- "$work/gnuplot.err"
# Into place by rename: a link or a pipe under a name is replaced, not followed.
guard_publish "$dir" history.dat history.gp history.pdf history.png figure_style.gp figure_setup.gp
echo "wrote $dir/history.pdf $dir/history.png"
