#!/usr/bin/env bash
# The multiquadric's shape parameter c against accuracy and conditioning:
# for one n, sigma, stept and tmax, runs the solver with --kernel mq --shape c
# for every c of a list, and once with each thin-plate kernel (tps4, tps6,
# tps8) for reference, each run in its own directory under the output
# directory, several at once (GNU parallel where installed, xargs -P
# otherwise), each with its share of the cores as OMP_NUM_THREADS. Prints a
# table of c, the condition estimate and e_rms and e_inf at the final time,
# then the thin-plate rows; writes shape.png and shape.pdf (e_rms and e_inf
# against c, log-log, the condition estimate on the right-hand axis, the
# thin-plate e_rms as horizontal lines, blown-up runs marked).
#
# The errors are recomputed from each run's error file "realnumericat", as
# the convergence sweep does. A run is "blown-up" when its standard error
# (messages.txt) holds the program's blow-up warning; a run whose summary
# reports nan or inf shows that instead, and a run that failed shows
# "failed".
#
# The program is $AD_EXP_TPS if set, else the ad_exp_tps installed beside
# this script, else the repository's, built by scripts/build.sh.
set -euo pipefail
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_n=30 default_sigma=0.01 default_step=0.005 default_tmax=0.4 default_options="--rk4"
n=$default_n sigma=$default_sigma step=$default_step tmax=$default_tmax
program_options=$default_options shapes=""
if [ -f "$here/build.sh" ]; then default_out="$(dirname "$here")/run/shape"; else default_out="shape"; fi
out=$default_out
blow_up_prefix="ad_exp_tps: warning: blown up at t = "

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
case ${1:-} in --help) usage; exit 0 ;; esac
while getopts "n:g:s:t:c:a:o:h" opt; do
  case $opt in
    n) n=$OPTARG ;;
    g) sigma=$OPTARG ;;
    s) step=$OPTARG ;;
    t) tmax=$OPTARG ;;
    c) shapes=$OPTARG ;;
    a) program_options=$OPTARG ;;
    o) out=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if [ "$#" -ge "$OPTIND" ]; then usage >&2; exit 2; fi
[[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge 3 ] || { echo "$me: -n needs a whole number of at least 3, not '$n'" >&2; exit 2; }
if [ -z "$shapes" ]; then
  shapes=$(awk -v n="$n" 'BEGIN {h = 1 / (n - 1); lo = h / 2; hi = 20 * h
    for (k = 0; k < 20; k++) printf "%s%.3g", k ? " " : "", lo * (hi / lo) ^ (k / 19)}')
fi

program=${AD_EXP_TPS:-}
if [ -z "$program" ] && [ -x "$here/ad_exp_tps" ]; then program=$here/ad_exp_tps; fi
if [ -z "$program" ]; then program=$("$here/build.sh"); fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")  # the runs change directory
mkdir -p "$out"
out=$(cd "$out" && pwd)

# One line per run: its directory name and its kernel options. The runs that
# go at once share the cores.
jobs="$out/jobs.txt"
: > "$jobs"
for c in $shapes; do echo "mq_c$c --kernel mq --shape $c" >> "$jobs"; done
for kernel in tps4 tps6 tps8; do echo "$kernel --kernel $kernel" >> "$jobs"; done
cores=$(nproc)
runs=$(wc -l < "$jobs")
at_once=$((runs < cores ? runs : cores))
threads=$((cores / (at_once > 0 ? at_once : 1)))
threads=$((threads > 0 ? threads : 1))
# The program options travel in the environment, as in the convergence sweep.
export RUN_PROGRAM_OPTIONS=$program_options
run_one() {  # program out n sigma stept tmax threads "name kernel-options"
  local options job
  read -ra options <<< "$RUN_PROGRAM_OPTIONS"
  read -ra job <<< "$8"
  local dir="$2/${job[0]}"
  mkdir -p "$dir"
  (cd "$dir" && OMP_NUM_THREADS=$7 "$1" "${options[@]}" "${job[@]:1}" "$3" "$4" "$5" "$6" > transcript.txt 2> messages.txt) ||
    echo "exit $?" >> "$dir/transcript.txt"
}
export -f run_one
if command -v parallel >/dev/null; then
  parallel -j "$at_once" run_one "$program" "$out" "$n" "$sigma" "$step" "$tmax" "$threads" {} :::: "$jobs"
else
  xargs -d '\n' -n 1 -P "$at_once" bash -c 'run_one "$0" "$1" "$2" "$3" "$4" "$5" "$6" "$7"' \
    "$program" "$out" "$n" "$sigma" "$step" "$tmax" "$threads" < "$jobs"
fi

# One run's "condition e_rms e_inf state": state finite, blown-up (the program's
# warning on its stderr), nan, inf or failed.
measures() {
  local dir=$1 condition summary
  condition=$(awk '/^num.condi/ {print $3}' "$dir/transcript.txt" 2>/dev/null || true)
  summary=$(grep 'e_rms' "$dir/transcript.txt" 2>/dev/null | tail -1 || true)
  if ! grep -q 'Advection - Explicit - TPS' "$dir/transcript.txt" 2>/dev/null || [ ! -s "$dir/realnumericat" ]; then
    echo "${condition:--} - - failed"
    return
  fi
  local state=finite
  if grep -qF "$blow_up_prefix" "$dir/messages.txt" 2>/dev/null; then state=blown-up; fi
  if echo "$summary" | grep -qi 'nan'; then
    echo "$condition nan nan ${state/finite/nan}"
  elif echo "$summary" | grep -qi 'inf'; then
    echo "$condition inf inf ${state/finite/inf}"
  else
    awk -v c="$condition" -v state="$state" '{v = $3 + 0; s += v * v; a = v < 0 ? -v : v; if (a > m) m = a; k++}
      END {printf "%s %.6e %.6e %s\n", c, sqrt(s / k), m, state}' "$dir/realnumericat"
  fi
}

table="$out/shape.txt"
{
  echo "# multiquadric shape sweep: n = $n, sigma = $sigma, stept = $step, tmax = $tmax, program options: ${program_options:-none}"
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

if ! command -v gnuplot >/dev/null; then
  if [ -f "$here/setup.sh" ]; then how="scripts/setup.sh gnuplot-nox installs it"; else how="on Debian: apt-get install gnuplot-nox"; fi
  echo "$me: gnuplot is not installed, so no shape.png ($how)" >&2
  echo "wrote $table"
  exit 0
fi
# The multiquadric rows whose errors are plotted (c condition e_rms e_inf),
# the conditions of every run that factored (c condition), and the
# blown-up, non-finite or failed runs (c), marked along the top.
points="$out/points.txt" conditions="$out/conditions.txt" marks="$out/marks.txt"
awk '/^ *[0-9]/ && $5 == "finite" {print $1, $2, $3, $4}' "$table" > "$points"
awk '/^ *[0-9]/ && $2 ~ /^[0-9]/ {print $1, $2}' "$table" > "$conditions"
awk '/^ *[0-9]/ && $5 != "finite" {print $1}' "$table" > "$marks"
if [ ! -s "$points" ]; then
  echo "wrote $table (no finite errors to plot)"
  exit 0
fi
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
  mark_series=", \"$marks\" using 1:($e_hi / 1.4) with points lc rgb \"red\" pt 2 ps 0.8 title \"blown up\""
fi
title="n = $n, {/Symbol s} = $sigma, {/Symbol D}t = $step, t = $tmax${program_options:+, $program_options}"
# 8.5 cm wide at 8 pt: the frame and the key (two columns below it) placed
# on the canvas.
plot_commands() {
  cat <<GP
set lmargin at screen 0.19; set rmargin at screen 0.79
set tmargin at screen 0.93; set bmargin at screen 0.40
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
set label 1 "$title" at screen 0.49,0.97 center
set grid xtics ytics lc rgb "gray85"
set key at screen 0.47,0.01 center bottom vertical maxrows 4 samplen 1.5 spacing 1 width -3
plot "$points" using 1:3 with linespoints lc rgb "black" lw 1.5 pt 7 ps 0.45 title "e_{rms}", \
     "$points" using 1:4 with linespoints lc rgb "black" lw 1 dt 3 pt 6 ps 0.45 title "e_{inf}", \
     "$conditions" using 1:2 axes x1y2 with linespoints lc rgb "#d95f02" lw 1 pt 4 ps 0.45 title "condition", \
     1e14 axes x1y2 with lines lc rgb "#d95f02" dt 4 lw 1 title "condition 10^{14}"$references$mark_series
GP
}
{
  # The PDF terminal halves fonts and lines unless told otherwise.
  echo "set terminal pdfcairo enhanced color size 8.5cm,8cm font \"Sans,8\" fontscale 1 linewidth 1.7"
  echo "set output \"$out/shape.pdf\""
  plot_commands
  # 8.5 cm at 300 dpi; the PNG terminal sizes fonts and lines at 72 dpi.
  echo "set terminal pngcairo enhanced color size 1004,945 font \"Sans,8\" fontscale 4.17 linewidth 4.17 pointscale 4.17"
  echo "set output \"$out/shape.png\""
  echo "replot"
} | gnuplot
echo "wrote $table, $out/shape.png and $out/shape.pdf"
