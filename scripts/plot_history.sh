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
cat > "$work/history.gp" <<GP
# history.pdf and history.png from history.dat (t e_rms e_inf drift state final);
# run in this directory: gnuplot history.gp
pos(v) = v > 0 ? v : NaN
blown = $blown; inaccurate = $inaccurate
do for [format in "pdf png"] {
  if (format eq "pdf") {
    set terminal pdfcairo enhanced size 8.5cm,11cm font "sans,8" linewidth 2
    set pointsize 0.5
  } else {
    set terminal pngcairo enhanced size 723,935 font "sans,8" fontscale 3 linewidth 3
    set pointsize 1.2
  }
  set output "history.".format
  set multiplot layout 2,1
  set key top left Left reverse samplen 1.5 spacing 0.9 font ",7"
  set grid lc rgb "#c8c8c8"
  set xlabel "t" offset 0, 0.5; set xrange [0:$tmax]; set xtics $step; set format x "%g"
  set logscale y; set ytics autofreq; set format y "10^{%L}"; set ylabel "error" offset 1, 0
  set title "(a) errors at the progress lines" offset 0, -0.5
  plot "history.dat" using 1:(pos(\$2)) with linespoints pt 7 lc rgb "#31688e" title "e_{rms}", \\
       "" using 1:(pos(\$3)) with linespoints pt 5 lc rgb "#35b779" title "e_{∞}", \\
       "" using 1:(\$5 == 1 ? pos(\$3) : NaN) with points pt 2 ps 2 lc rgb "#b2182b" \\
          title (blown ? "blown up" : ""), \\
       "" using 1:(\$5 == 2 ? pos(\$3) : NaN) with points pt 6 ps 2 lc rgb "#e08214" \\
          title (inaccurate ? "inaccurate" : "")
  unset logscale y; set format y "%.1e"; set ytics $drift_step; set ylabel "mass drift" offset 0, 0
  set title "(b) mean of numerical − mean of exact values" offset 0, -0.5
  plot "history.dat" using 1:4 with linespoints pt 7 lc rgb "#31688e" notitle, \\
       "" using 1:(\$5 == 1 ? \$4 : NaN) with points pt 2 ps 2 lc rgb "#b2182b" notitle, \\
       "" using 1:(\$5 == 2 ? \$4 : NaN) with points pt 6 ps 2 lc rgb "#e08214" notitle
  unset multiplot
}
set output
GP
(cd "$work" && gnuplot history.gp 2> gnuplot.err) || fail "gnuplot failed: $(cat "$work/gnuplot.err")"
rm -f -- "$work/gnuplot.err"
# Into place by rename: a link or a pipe under a name is replaced, not followed.
guard_publish "$dir" history.dat history.gp history.pdf history.png
echo "wrote $dir/history.pdf $dir/history.png"
