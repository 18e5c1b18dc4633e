#!/usr/bin/env bash
# The multiquadric's shape parameter c against accuracy and conditioning:
# for one n, sigma, stept and tmax, runs the solver with --kernel mq --shape c
# for every c of a list, and once with each thin-plate kernel (tps4, tps6,
# tps8) for reference, each run in its own directory under the output
# directory, several at once (GNU parallel where installed, xargs -P
# otherwise), each with its share of the cores as OMP_NUM_THREADS. Prints a
# table of c, the condition estimate and e_rms and e_inf at the final time,
# then the thin-plate rows; draws shape.pdf and shape.png with the gnuplot
# script shape.gp (e_rms and e_inf against c, log-log, the condition
# estimate on the right-hand axis, the thin-plate e_rms as horizontal lines,
# blown-up runs marked). The header and the title name the scheme and solve
# from the runs' note, and the program options.
#
# The errors are recomputed from each run's error file "realnumericat", as
# the convergence sweep does. A run is "blown up" when its standard error
# (messages.txt) holds the program's blow-up warning; a run whose summary
# reports nan or inf shows that instead, and a run that failed shows
# "failed", its reason goes to the standard error stream and the sweep
# ends with status 1.
#
# The program is $AD_EXP_TPS if set, else the ad_exp_tps installed beside
# this script, else the repository's, built by scripts/build.sh.
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_n=30 default_sigma=0.01 default_step=0.005 default_tmax=0.4 default_options="--rk4"
n=$default_n sigma=$default_sigma step=$default_step tmax=$default_tmax
program_options=$default_options shapes=""
usage() {
  cat <<TEXT
usage: $me [-n n] [-g sigma] [-s stept] [-t tmax] [-c shapes] [-a "program options"] [-o dir]

  -n n        nodes per side                    (default: $default_n)
  -g sigma    pulse width                       (default: $default_sigma)
  -s stept    time step                         (default: $default_step)
  -t tmax     end time                          (default: $default_tmax)
  -c shapes   the multiquadric's c values       (default: 20 values spaced
              logarithmically from h/2 to 20 h, h = 1/(n - 1): from an
              accurate fit to past the blow-up)
  -a options  program options put before the kernel of every run
              (default: "$default_options"; -a "" for forward Euler)
  -o dir      output directory, one subdirectory per run
                                                (default: $default_out)
TEXT
}
for common in "$here/sweep_common.sh" "$here/../share/ad_exp_tps/sweep_common.sh"; do [ ! -f "$common" ] || break; done
# shellcheck source=sweep_common.sh
. "$common"
sweep_start shape "n:n g:sigma s:step t:tmax c:shapes a:program_options o:out" "$@"
[[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge 3 ] || { echo "$me: -n needs a whole number of at least 3, not '$n'" >&2; exit 2; }
if [ -z "$shapes" ]; then
  shapes=$(awk -v n="$n" 'BEGIN {h = 1 / (n - 1); lo = h / 2; hi = 20 * h
    for (k = 0; k < 20; k++) printf "%s%.3g", k ? " " : "", lo * (hi / lo) ^ (k / 19)}')
fi
sweep_plain_words c "$shapes"
sweep_plain_words g "$sigma"
sweep_plain_words s "$step"
sweep_plain_words t "$tmax"
sweep_prepare shape.txt points.txt conditions.txt marks.txt rounded.txt reference_tps4.txt reference_tps6.txt \
  reference_tps8.txt shape.gp shape.pdf shape.png

# One line per run: its directory, its kernel options and the four numbers.
{
  for c in $shapes; do echo "mq_c$c --kernel mq --shape $c $n $sigma $step $tmax"; done
  for kernel in tps4 tps6 tps8; do echo "$kernel --kernel $kernel $n $sigma $step $tmax"; done
} > "$stage/jobs.txt"
sweep_jobs
sweep_run "$program" "$out" "$program_options" "$jobs"

# Past this condition estimate a run's result is one of many that double
# precision allows: measured with --rk4, stept 0.005, tmax 0.4, the exact
# solve, --fast and --nodal agree to five digits in e_inf up to 6.2e17
# (n = 20, c = 0.42) and 3.6e17 (n = 30, c = 0.26), differ by 30 % at 2.2e18
# (n = 20, c = 0.44) and blow up apart from 2.6e19 on (n = 30, c = 0.28).
rounding_cliff=1e18

# One run's "condition e_rms e_inf state": state finite, inaccurate (the
# program's warning; drawn), blown up, nan, inf, failed, or rounding (the
# condition estimate past the cliff, whatever the run did; not drawn).
measures() {
  local dir=$1 condition rms inf state
  condition=$(awk '/^num.condi/ {print $3}' "$dir/transcript.txt" 2>/dev/null || true)
  if ! sweep_complete "$dir"; then
    echo "${condition:--} - - failed"
    return
  fi
  read -r rms inf state < <(sweep_result "$dir")
  [ "$state" != ok ] || ! sweep_inaccurate "$dir" || state=inaccurate
  if awk -v k="$condition" -v cliff="$rounding_cliff" 'BEGIN {exit !(k + 0 > cliff + 0)}'; then
    state=rounding
  fi
  echo "$condition $rms $inf ${state/#ok/finite}"
}

# What ran, from the runs' note: the scheme and solve of the first run that
# wrote one; the basis is the multiquadric, c in the table.
ran=$(sweep_ran "$out" "$jobs")
ran="${ran%%, kernel *}, kernel mq"

table="$stage/shape.txt"
{
  echo "# multiquadric shape sweep: n = $n, sigma = $sigma, stept = $step, tmax = $tmax: $ran; program options: ${program_options:-none}"
  echo "# state rounding: condition estimate above $rounding_cliff, the result is rounding-dominated"
  printf "%10s %14s %14s %14s  %s\n" c condition e_rms e_inf state
  for c in $shapes; do
    read -r condition rms inf state < <(measures "$out/mq_c$c")
    printf "%10s %14s %14s %14s  %s\n" "$c" "$condition" "$rms" "$inf" "$state"
  done
  echo "# the thin-plate kernels at the same n, sigma, stept and tmax"
  printf "%10s %14s %14s %14s  %s\n" kernel condition e_rms e_inf state
  for kernel in tps4 tps6 tps8; do
    read -r condition rms inf state < <(measures "$out/$kernel")
    printf "%10s %14s %14s %14s  %s\n" "$kernel" "$condition" "$rms" "$inf" "$state"
  done
} | tee "$table"
failures=""
for c in $shapes; do
  sweep_complete "$out/mq_c$c" || failures+="$me: the run c = $c failed: $(sweep_failure "$out/mq_c$c")"$'\n'
done
for kernel in tps4 tps6 tps8; do
  sweep_complete "$out/$kernel" || failures+="$me: the run $kernel failed: $(sweep_failure "$out/$kernel")"$'\n'
done

sweep_have_gnuplot "shape.png or .pdf" || sweep_finish "$out/shape.txt"
# The multiquadric rows whose errors are plotted (c condition e_rms e_inf),
# the conditions of every run that factored (c condition), and the
# blown-up, non-finite or failed runs (c), marked along the top.
points="$stage/points.txt" conditions="$stage/conditions.txt" marks="$stage/marks.txt"
rounded="$stage/rounded.txt"
awk '/^ *[0-9]/ && ($5 == "finite" || $5 == "inaccurate") {print $1, $2, $3, $4}' "$table" > "$points"
awk '/^ *[0-9]/ && $2 ~ /^[0-9]/ {print $1, $2}' "$table" > "$conditions"
awk '/^ *[0-9]/ && $5 != "finite" && $5 != "inaccurate" && $5 != "rounding" {print $1}' "$table" > "$marks"
awk '/^ *[0-9]/ && $5 == "rounding" {print $1}' "$table" > "$rounded"
[ -s "$points" ] || sweep_finish "$out/shape.txt (no finite errors to plot)"
# Ranges fitted to the plotted errors (up to 10: larger errors than the
# pulse itself lie off the picture) and the thin-plate lines, with a margin.
read -r c_lo c_hi e_lo e_hi k_lo k_hi < <(awk '
  /^ *[0-9]/ {c = $1 + 0; if (!nc++ || c < cl) cl = c; if (nc == 1 || c > ch) ch = c}
  /^ *[0-9]/ && ($5 == "finite" || $5 == "inaccurate") || /^ *tps/ && $5 == "finite" {
    for (i = 3; i <= 4; i++) if ($i + 0 > 0) {v = $i + 0; if (!ne++ || v < el) el = v; if (ne == 1 || v > eh) eh = v}
  }
  (/^ *[0-9]/ || /^ *tps/) && $2 ~ /^[0-9]/ && $2 + 0 > 0 {k = $2 + 0; if (!nk++ || k < kl) kl = k; if (nk == 1 || k > kh) kh = k}
  END {if (eh > 10) eh = 10; if (kh < 1e14) kh = 1e14
       printf "%g %g %g %g %g %g\n", cl / 1.15, ch * 1.15, el / 2, eh * 2, kl / 10, kh * 10}' "$table")
# The condition axis: a tick at every decade, labelled so that four to six
# labels show, 10¹⁴ always among them.
y2tics=$(awk "$figure_awk"' BEGIN {lo = int(log('"$k_lo"') / log(10)); hi = int(log('"$k_hi"') / log(10)) + 1
  d = int((hi - lo) / 5) + 1
  for (k = lo; k <= hi; k++) {l = ((k - 14) % d == 0); printf "%s\"%s\" 1e%d %d", (k > lo ? ", " : ""), (l ? decade(k) : ""), k, (l ? 0 : 1)}}')
# The c axis: round values (1, 2, 5 times the powers of 10, or 1 and 3
# times, or the powers), the densest whose labels stand a sixth of the
# axis apart; over less than a factor 3, the c values themselves.
xtics=$(awk -v lo="$c_lo" -v hi="$c_hi" -v shapes="$shapes" 'BEGIN {gap = log(hi / lo) / 6
  if (hi / lo < 3) {n = split(shapes, c, " "); for (i = 1; i <= n; i++) printf "%s\"%g\" %g", (i > 1 ? ", " : ""), c[i], c[i]; exit}
  pattern = gap <= log(2) ? "125" : gap <= log(3) ? "13" : "1"
  for (j = -6; j <= 3; j++) for (i = 1; i <= length(pattern); i++) {v = substr(pattern, i, 1) * 10 ^ j
    if (v >= lo && v <= hi) printf "%s\"%g\" %g", k++ ? ", " : "", v, v}}')
# The thin-plate kernels' e_rms: grey reference lines of three dashes, each
# with its own marks at its own places along c, so that lines that
# coincide (tps6 and tps8 often do) stay told apart.
references="" entries=("e_{rms}|1|7|1" "e_{∞}|1|6|2" "condition|12|4|1")
dashes=("2" "(6,3)" "(1.5,2.5)") points=(4 8 12)
i=0
for kernel in tps4 tps6 tps8; do
  rms=$(awk -v k="$kernel" '$1 == k && $5 == "finite" {print $3}' "$table")
  if [ -n "$rms" ]; then
    awk -v lo="$c_lo" -v hi="$c_hi" -v k="$i" -v e="$rms" 'BEGIN {for (j = 0; j < 6; j++) print lo * (hi / lo) ^ ((j + (k + 1) / 4) / 6), e}' \
      > "$stage/reference_$kernel.txt"
    references+=", $rms with lines ls 10 dt ${dashes[$i]} notitle"
    references+=", \"reference_$kernel.txt\" using 1:2 with points ls 10 pt ${points[$i]} notitle"
    entries+=("$kernel e_{rms}|10|${points[$i]}|${dashes[$i]}")
  fi
  i=$((i + 1))
done
mark_series=""
if [ -s "$marks" ]; then
  mark_series=", \"marks.txt\" using 1:($e_hi / 1.4) with points ls 11 notitle"
  entries+=("blown up|11|2|0")
fi
if [ -s "$rounded" ]; then
  mark_series+=", \"rounded.txt\" using 1:($e_hi / 2.2) with points ls 10 pt 8 notitle"
  entries+=("rounding (cond > 10^{18})|10|8|0")
fi
rows=$(( (${#entries[@]} + 1) / 2 ))
# The title: the numbers, then what ran and any option the note does not
# name, wrapped to the column (sweep_title_text); text to gnuplot as data.
other_options=$(sweep_unnamed_options "$program_options")
title="\"n = $n, σ = $sigma, Δt = $step, t = $tmax\\n\" . $(sweep_title_text "$ran")"
lines=$((1 + $(sweep_title_lines "$ran")))
if [ -n "$other_options" ]; then
  title+=" . \"\\n\" . $(sweep_title_text "options: $other_options")"
  lines=$((lines + $(sweep_title_lines "options: $other_options")))
fi
height=$(awk -v lines="$lines" -v rows="$rows" 'BEGIN {print 6.4 + 0.38 * lines + 0.4 * rows}')
figure_draw shape style_column_cm "$height" <<GP
TOP = 0.38 * $lines + 0.45
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set lmargin at screen 1.6 / W; set rmargin at screen 1 - 1.5 / W
set tmargin at screen 1 - TOP / H; set bmargin at screen (1.25 + 0.4 * $rows) / H
set logscale xy
set logscale y2
set xrange [$c_lo:$c_hi]; set yrange [$e_lo:$e_hi]; set y2range [$k_lo:$k_hi]
set format y "10^{%L}"; set format x "%g"
set xtics ($xtics) nomirror; set mxtics 10
set ytics 10 nomirror; set mytics 1
set y2tics ($y2tics) tc rgb style_right_axis; set my2tics 1
set xlabel "multiquadric shape parameter c" offset 0, 0.5
set label 12 "error at the final time" at screen 0.22 / W, graph 0.5 center rotate by 90
set label 13 "condition estimate" at screen 1 - 0.22 / W, graph 0.5 center rotate by 90 tc rgb style_right_axis
# 10¹⁴ belongs to the condition's axis: thin, in its colour, at its label.
set arrow 14 from graph 0, second 1e14 to graph 1, second 1e14 nohead ls 12 dt 4 lw 0.6
set grid xtics ytics
$(figure_legend 2 3.9 "${entries[@]}")
plot "points.txt" using 1:3 with linespoints ls 1 pt 7 notitle, \\
     "points.txt" using 1:4 with linespoints ls 1 pt 6 dt 2 notitle, \\
     "conditions.txt" using 1:2 axes x1y2 with linespoints ls 12 notitle$references$mark_series
GP
sweep_finish "$out/shape.txt, $out/shape.png and $out/shape.pdf"
