#!/usr/bin/env bash
# The global and the local method side by side on the same problem: RK4
# runs of the global collocation (one dense system over all n·n nodes) and
# of the local stencils (--stencil K), each over its own list of n, with the
# same σ, tmax and step rule stept = c/n. The runs go one after the other,
# each with every thread, so that their wall times compare; each is timed
# from start to end, setup included. Prints the table (method, n, N, stept,
# wall time, e_rms, e_inf) and draws compare.pdf and compare.png: e_rms
# against wall time and against N, both methods in each panel, with the
# table beside them (compare.gp draws them again).
#
# The errors are recomputed from each run's realnumericat as the other
# sweeps do; a run that blew up is marked and not drawn; a run that failed
# (the global method refuses n past what memory holds) is named, and the
# comparison exits 1.
#
# The program is $AD_EXP_TPS if set, else the ad_exp_tps installed beside
# this script, else the repository's, built by scripts/build.sh.
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_global="10 20 30 50 70 100" default_local="20 50 100 200 400 700"
default_stencil=29 default_courant=0.2 default_sigma=0.01 default_tmax=0.4
global_sizes=$default_global local_sizes=$default_local stencil=$default_stencil
courant=$default_courant sigma=$default_sigma tmax=$default_tmax
usage() {
  cat <<TEXT
usage: $me [-G sizes] [-L sizes] [-k K] [-c c] [-g sigma] [-t tmax] [-o dir]

  -G sizes    n of the global method's runs     (default: "$default_global")
  -L sizes    n of the local method's runs      (default: "$default_local")
  -k K        the local method's stencil        (default: $default_stencil)
  -c c        stept = c/n in every run          (default: $default_courant)
  -g sigma    pulse width                       (default: $default_sigma)
  -t tmax     end time                          (default: $default_tmax)
  -o dir      output directory, one subdirectory per run
                                                (default: $default_out)
TEXT
}
for common in "$here/sweep_common.sh" "$here/../share/ad_exp_tps/sweep_common.sh"; do [ ! -f "$common" ] || break; done
# shellcheck source=sweep_common.sh
. "$common"
sweep_start compare "G:global_sizes L:local_sizes k:stencil c:courant g:sigma t:tmax o:out" "$@"
sweep_plain_words G "$global_sizes"
sweep_plain_words L "$local_sizes"
for word in k:"$stencil" c:"$courant" g:"$sigma" t:"$tmax"; do sweep_plain_words "${word%%:*}" "${word#*:}"; done
sweep_prepare results.txt compare.txt table.txt points.txt compare.gp compare.pdf compare.png

# One line per run: its directory, the method and the four numbers.
step_of() { awk -v c="$courant" -v n="$1" 'BEGIN {printf "%.6g", c / n}'; }
{
  for n in $global_sizes; do echo "global_n$n $n $sigma $(step_of "$n") $tmax"; done
  for n in $local_sizes; do echo "local_n$n $n $sigma $(step_of "$n") $tmax"; done
} > "$stage/jobs.txt"
sweep_jobs

# One run at a time, every thread, timed from start to end.
threads=${OMP_NUM_THREADS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
results="$stage/results.txt"
: > "$results"
failures=""
while read -r dir n _ stept _; do
  method=${dir%%_*}
  options="--rk4"
  [ "$method" = global ] || options="--rk4 --stencil $stencil"
  export SWEEP_PROGRAM_OPTIONS=$options
  start=$EPOCHREALTIME
  sweep_run_one "$program" "$out" "$threads" "$dir $n $sigma $stept $tmax"
  wall=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4g", b - a}')
  if sweep_complete "$out/$dir"; then
    read -r rms inf state < <(sweep_result "$out/$dir")
  else
    rms=failed inf=failed state=failed
    failures+="$me: the $method run n = $n failed: $(sweep_failure "$out/$dir")"$'\n'
  fi
  echo "$method $n $((n * n)) $stept $wall $rms $inf ${state// /_}" >> "$results"
done < "$jobs"

table="$out/compare.txt"
{
  echo "# RK4, sigma = $sigma, tmax = $tmax, stept = $courant/n; local: stencil $stencil, degree 4, r^3; $threads threads"
  printf "%-7s %5s %8s %10s %9s %13s %13s\n" method n N stept wall_s e_rms e_inf
  awk '{printf "%-7s %5s %8s %10s %9s %13s %13s%s\n", $1, $2, $3, $4, $5, $6, $7, ($8 == "ok" ? "" : "  " $8)}' "$results"
} | tee "$stage/compare.txt"
sweep_have_gnuplot "compare.pdf or .png" || sweep_finish "$table"

# The sound runs, one block per method (global, then local): N wall e_rms.
points="$stage/points.txt"
awk '$8 == "ok" && $1 == "global" {print $3, $5, $6}' "$results" > "$points"
printf '\n\n' >> "$points"
awk '$8 == "ok" && $1 == "local" {print $3, $5, $6}' "$results" >> "$points"
[ -n "$(awk 'NF == 3' "$points")" ] || sweep_finish "$table (no sound run to plot)"
# The table beside the panels, as gnuplot reads it: one row a line.
awk '{printf "\"%-6s %4s %8.3g %10s%s\"\n", $1, $2, $5, ($6 + 0 > 0 ? sprintf("%.3e", $6) : $6), ($8 == "ok" ? "" : " *")}' "$results" > "$stage/table.txt"
rows=$(wc -l < "$stage/table.txt")
title="\"e_{rms} at t = $tmax, σ = $sigma, RK4, Δt = $courant/n: global collocation against local stencils of $stencil\""
# In the figures' shared style (figure_common.sh), two columns wide.
figure_draw compare style_page_cm 8 <<GP
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set multiplot
set logscale xy
set format x "10^{%L}"; set format y "10^{%L}"
set grid
set key bottom left samplen 2
set label 12 "e_{rms}" at screen 0.25 / W, graph 0.5 center rotate by 90
set lmargin at screen 1.7 / W; set rmargin at screen 0.345; set tmargin at screen 0.86; set bmargin at screen 0.17
set xlabel "wall time [s], setup included" offset 0, 0.4
plot "points.txt" index 0 using 2:3 with linespoints ls 2 pt 7 title "global", \\
     "points.txt" index 1 using 2:3 with linespoints ls 1 pt 5 title "local"
unset label 10
set lmargin at screen 0.425; set rmargin at screen 0.69
set xlabel "N = n^2 nodes" offset 0, 0.4
unset label 12
plot "points.txt" index 0 using 1:3 with linespoints ls 2 pt 7 title "global", \\
     "points.txt" index 1 using 1:3 with linespoints ls 1 pt 5 title "local"
# The table: read as data, each row a label in a fixed-width font.
unset logscale; unset grid; unset key; unset xlabel
set lmargin at screen 0.715; set rmargin at screen 0.99
set xrange [0:1]; set yrange [0:$rows + 1.5]
unset xtics; unset ytics; unset border
set label 1 "method    n   wall s      e_rms" at 0, $rows + 1 left font "mono,5" noenhanced
plot "table.txt" using (0):($rows - \$0):1 with labels left font "mono,5" noenhanced
unset label 1
set border; set xtics; set ytics; set autoscale
unset multiplot
GP
sweep_finish "$table, $out/compare.pdf and $out/compare.png"
