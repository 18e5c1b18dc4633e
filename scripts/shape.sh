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
sweep_prepare shape.txt points.txt conditions.txt marks.txt shape.gp shape.pdf shape.png

# One line per run: its directory, its kernel options and the four numbers.
{
  for c in $shapes; do echo "mq_c$c --kernel mq --shape $c $n $sigma $step $tmax"; done
  for kernel in tps4 tps6 tps8; do echo "$kernel --kernel $kernel $n $sigma $step $tmax"; done
} > "$stage/jobs.txt"
sweep_jobs
sweep_run "$program" "$out" "$program_options" "$jobs"

# One run's "condition e_rms e_inf state": state finite, blown up, nan, inf
# or failed.
measures() {
  local dir=$1 condition rms inf state
  condition=$(awk '/^num.condi/ {print $3}' "$dir/transcript.txt" 2>/dev/null || true)
  if ! sweep_complete "$dir"; then
    echo "${condition:--} - - failed"
    return
  fi
  read -r rms inf state < <(sweep_result "$dir")
  echo "$condition $rms $inf ${state/#ok/finite}"
}

# What ran, from the runs' note: the scheme and solve of the first run that
# wrote one; the basis is the multiquadric, c in the table.
ran=$(sweep_ran "$out" "$jobs")
ran="${ran%%, kernel *}, kernel mq"

table="$stage/shape.txt"
{
  echo "# multiquadric shape sweep: n = $n, sigma = $sigma, stept = $step, tmax = $tmax: $ran; program options: ${program_options:-none}"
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
awk '/^ *[0-9]/ && $5 == "finite" {print $1, $2, $3, $4}' "$table" > "$points"
awk '/^ *[0-9]/ && $2 ~ /^[0-9]/ {print $1, $2}' "$table" > "$conditions"
awk '/^ *[0-9]/ && $5 != "finite" {print $1}' "$table" > "$marks"
[ -s "$points" ] || sweep_finish "$out/shape.txt (no finite errors to plot)"
# Ranges fitted to the plotted errors (up to 10: larger errors than the
# pulse itself lie off the picture) and the thin-plate lines, with a margin.
read -r c_lo c_hi e_lo e_hi k_lo k_hi < <(awk '
  /^ *[0-9]/ {c = $1 + 0; if (!nc++ || c < cl) cl = c; if (nc == 1 || c > ch) ch = c}
  /^ *[0-9]/ && $5 == "finite" || /^ *tps/ && $5 == "finite" {
    for (i = 3; i <= 4; i++) if ($i + 0 > 0) {v = $i + 0; if (!ne++ || v < el) el = v; if (ne == 1 || v > eh) eh = v}
  }
  (/^ *[0-9]/ || /^ *tps/) && $2 ~ /^[0-9]/ && $2 + 0 > 0 {k = $2 + 0; if (!nk++ || k < kl) kl = k; if (nk == 1 || k > kh) kh = k}
  END {if (eh > 10) eh = 10; if (kh < 1e14) kh = 1e14
       printf "%g %g %g %g %g %g\n", cl / 1.15, ch * 1.15, el / 2, eh * 2, kl / 10, kh * 10}' "$table")
# A minor tic at every decade of the right-hand axis, labelled every fourth.
y2_decades=$(awk 'BEGIN {for (k = -5; k <= 30; k++) printf "%s\"\" 1e%d 1", (k > -5 ? ", " : ""), k}')
references=""
colours=("#1b9e77" "#7570b3" "#e7298a") dashes=("2" "(6,3)" "(1.5,2.5)")
i=0
for kernel in tps4 tps6 tps8; do
  rms=$(awk -v k="$kernel" '$1 == k && $5 == "finite" {print $3}' "$table")
  if [ -n "$rms" ]; then
    references+=", $rms with lines lc rgb \"${colours[$i]}\" dt ${dashes[$i]} lw 1.5 title \"$kernel e_{rms}\""
  fi
  i=$((i + 1))
done
mark_series=""
if [ -s "$marks" ]; then
  mark_series=", \"marks.txt\" using 1:($e_hi / 1.4) with points lc rgb \"red\" pt 2 ps 0.8 title \"blown up\""
fi
# The note and the program options go to gnuplot as data (script_guard.sh).
title="\"n = $n, {/Symbol s} = $sigma, {/Symbol D}t = $step, t = $tmax\\n\" . $(gp_string "$ran; options: ${program_options:-none}")"
# 8.5 cm wide at 8 pt: the frame, the two-line title and the key (two
# columns below the frame) placed on the canvas.
plot_commands() {
  cat <<GP
set lmargin at screen 0.19; set rmargin at screen 0.79
set tmargin at screen 0.88; set bmargin at screen 0.38
set logscale xy
set logscale y2
set xrange [$c_lo:$c_hi]; set yrange [$e_lo:$e_hi]; set y2range [$k_lo:$k_hi]
set format y "10^{%L}"; set format y2 "10^{%L}"; set format x "%g"
set xtics (0.001, 0.003, 0.01, 0.03, 0.1, 0.3, 1, 3, 10) nomirror
set mxtics 10
set ytics 10 nomirror; set mytics 1
set y2tics 10000; set my2tics 1; set y2tics add ($y2_decades)
set xlabel "multiquadric shape parameter c" offset 0,0.6
set ylabel "error at the final time" offset 1.2,0
set y2label "condition estimate" offset -0.6,0
set label 1 $title at screen 0.49,0.975 center
set grid xtics ytics lc rgb "gray85"
set key at screen 0.47,0.01 center bottom vertical maxrows 4 samplen 1.5 spacing 1 width -3
plot "points.txt" using 1:3 with linespoints lc rgb "black" lw 1.5 pt 7 ps 0.45 title "e_{rms}", \\
     "points.txt" using 1:4 with linespoints lc rgb "black" lw 1 dt 3 pt 6 ps 0.45 title "e_{inf}", \\
     "conditions.txt" using 1:2 axes x1y2 with linespoints lc rgb "#d95f02" lw 1 pt 4 ps 0.45 title "condition", \\
     1e14 axes x1y2 with lines lc rgb "#d95f02" dt 4 lw 1 title "condition 10^{14}"$references$mark_series
GP
}
{
  echo "# shape.pdf and shape.png; run in this directory: gnuplot shape.gp"
  # The PDF terminal halves fonts and lines unless told otherwise.
  echo "set terminal pdfcairo enhanced color size 8.5cm,8cm font \"Sans,8\" fontscale 1 linewidth 1.7"
  echo "set output \"shape.pdf\""
  plot_commands
  # 8.5 cm at 300 dpi; the PNG terminal sizes fonts and lines at 72 dpi.
  echo "set terminal pngcairo enhanced color size 1004,945 font \"Sans,8\" fontscale 4.17 linewidth 4.17 pointscale 4.17"
  echo "set output \"shape.png\""
  echo "replot"
  echo "set output"
} > "$stage/shape.gp"
(cd "$stage" && gnuplot shape.gp)
sweep_finish "$out/shape.txt, $out/shape.png and $out/shape.pdf"
