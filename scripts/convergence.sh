#!/usr/bin/env bash
# A convergence study: runs the solver for a list of n (and optionally of
# stept), each in its own directory under the output directory, in parallel
# up to the number of cores (GNU parallel where installed, which also spreads
# the runs over machines given in PARALLEL_SSHLOGINFILE; xargs -P otherwise).
# Prints a table of e_rms and e_inf at the final time with the observed order
# between successive rows, log(e_prev / e) / log(h_prev / h) with
# h = 1/(n - 1), and writes convergence.png (errors against h, log-log).
#
# The errors are recomputed from each run's error file "realnumericat"
# (seven significant digits) rather than read from the summary, whose six
# decimals round small errors to 0.000000; a run whose summary reports nan
# or inf shows that instead, and a run that failed shows "failed".
#
# Usage: scripts/convergence.sh [-n "10 15 20 25 30"] [-s "0.0005"]
#                               [-g sigma] [-t tmax] [-o output directory]
# Defaults: sigma 0.01, tmax 0.1, output in run/convergence.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes="10 15 20 25 30"
steps="0.0005"
sigma="0.01"
tmax="0.1"
out="$root/run/convergence"
while getopts "n:s:g:t:o:" opt; do
  case $opt in
    n) sizes=$OPTARG ;;
    s) steps=$OPTARG ;;
    g) sigma=$OPTARG ;;
    t) tmax=$OPTARG ;;
    o) out=$OPTARG ;;
    *) echo "usage: scripts/convergence.sh [-n sizes] [-s steps] [-g sigma] [-t tmax] [-o dir]" >&2; exit 2 ;;
  esac
done

# The program: $AD_EXP_TPS if set, else built into build/.
program=${AD_EXP_TPS:-}
if [ -z "$program" ]; then
  "$root/scripts/setup.sh"
  cmake -S "$root" -B "$root/build" >/dev/null
  cmake --build "$root/build" --target ad_exp_tps -j "$(nproc)" >/dev/null
  program="$root/build/ad_exp_tps"
fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")  # the runs change directory
mkdir -p "$out"
out=$(cd "$out" && pwd)
mkdir -p "$out"

# One line per run: n stept; each run gets one thread, the runs share the cores.
jobs="$out/jobs.txt"
: > "$jobs"
for s in $steps; do
  for n in $sizes; do echo "$n $s" >> "$jobs"; done
done
run_one() {  # program out sigma tmax n stept
  local dir="$2/n$5_dt$6"
  mkdir -p "$dir"
  (cd "$dir" && OMP_NUM_THREADS=1 "$1" "$5" "$3" "$6" "$4" > transcript.txt 2>&1) || echo "exit $?" >> "$dir/transcript.txt"
}
export -f run_one
if command -v parallel >/dev/null; then
  parallel --colsep ' ' ${PARALLEL_SSHLOGINFILE:+--sshloginfile "$PARALLEL_SSHLOGINFILE"} -j "$(nproc)" \
    run_one "$program" "$out" "$sigma" "$tmax" {1} {2} :::: "$jobs"
else
  xargs -P "$(nproc)" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3" "$4" "$5"' "$program" "$out" "$sigma" "$tmax" < "$jobs"
fi

# errors of one run: "e_rms e_inf", or "nan nan", "inf inf", "failed failed"
errors() {
  local dir=$1
  local summary; summary=$(grep 'e_rms' "$dir/transcript.txt" 2>/dev/null | tail -1 || true)
  if ! grep -q 'Advection - Explicit - TPS' "$dir/transcript.txt" 2>/dev/null || [ ! -s "$dir/realnumericat" ]; then
    echo "failed failed"
  elif echo "$summary" | grep -qi 'nan'; then
    echo "nan nan"
  elif echo "$summary" | grep -qi 'inf'; then
    echo "inf inf"
  else
    awk '{v = $3 + 0; s += v * v; a = v < 0 ? -v : v; if (a > m) m = a; k++} END {printf "%.6e %.6e\n", sqrt(s / k), m}' "$dir/realnumericat"
  fi
}

table="$out/convergence.txt"
{
  printf "%6s %10s %12s %14s %8s %14s %8s\n" n stept h e_rms order e_inf order
  for s in $steps; do
    prev_h="" prev_rms="" prev_inf=""
    for n in $sizes; do
      read -r rms inf < <(errors "$out/n${n}_dt$s")
      h=$(awk -v n="$n" 'BEGIN {printf "%.6e", 1 / (n - 1)}')
      order() {  # e_prev e
        awk -v a="$1" -v b="$2" -v ha="$prev_h" -v hb="$h" 'BEGIN {
          if (a == "" || a + 0 <= 0 || b + 0 <= 0 || a !~ /^[0-9.e+-]+$/ || b !~ /^[0-9.e+-]+$/) print "-";
          else printf "%.2f", log(a / b) / log(ha / hb) }'
      }
      o_rms=$(order "$prev_rms" "$rms")
      o_inf=$(order "$prev_inf" "$inf")
      printf "%6s %10s %12s %14s %8s %14s %8s\n" "$n" "$s" "$h" "$rms" "$o_rms" "$inf" "$o_inf"
      prev_h=$h prev_rms=$rms prev_inf=$inf
    done
  done
} | tee "$table"

command -v gnuplot >/dev/null || "$root/scripts/setup.sh" gnuplot-nox
# One series per time step: blocks separated by two blank lines, for gnuplot's index.
awk 'NR > 1 && $4 ~ /^[0-9]/ {if (seen && $2 != last) print "\n"; print $3, $4, $6; last = $2; seen = 1}' \
  "$table" > "$out/points.txt"
series=""
i=0
for s in $steps; do
  if awk -v s="$s" 'NR > 1 && $2 == s && $4 ~ /^[0-9]/ {found = 1} END {exit !found}' "$table"; then
    series+="${series:+, }\"$out/points.txt\" index $i using 1:2 with linespoints pt 7 title \"e_rms, stept $s\""
    series+=", \"$out/points.txt\" index $i using 1:3 with linespoints pt 5 dt 2 title \"e_inf, stept $s\""
    i=$((i + 1))
  fi
done
if [ -n "$series" ]; then
  gnuplot <<GP
set terminal pngcairo size 800,560 font "sans,11" noenhanced
set output "$out/convergence.png"
set title "Convergence at t = $tmax (sigma = $sigma)"
set logscale xy
set xlabel "h = 1/(n - 1)"; set ylabel "error at the final time"
set grid; set key bottom right
plot $series
GP
  echo "wrote $table and $out/convergence.png"
else
  echo "wrote $table (no finite errors to plot)"
fi
