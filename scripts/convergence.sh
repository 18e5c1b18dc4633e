#!/usr/bin/env bash
# A convergence study: runs the solver for a list of n (and optionally of
# stept), each in its own directory under the output directory, several at
# once (GNU parallel where installed, which also spreads the runs over
# machines given in PARALLEL_SSHLOGINFILE; xargs -P otherwise), each run with
# its share of the cores as OMP_NUM_THREADS. Prints a table of e_rms and
# e_inf at the final time with the observed order between successive rows,
# log(e_prev / e) / log(h_prev / h) with h = 1/(n - 1), and writes
# convergence.png (errors against h, log-log, one colour per time step, with
# h² and h⁴ reference slopes through the first point).
#
# The errors are recomputed from each run's error file "realnumericat"
# (seven significant digits) rather than read from the summary, whose six
# decimals round small errors to 0.000000; a run whose summary reports nan
# or inf shows that instead, and a run that failed shows "failed".
#
# The program is $AD_EXP_TPS if set, else the ad_exp_tps installed beside
# this script, else the repository's, built by scripts/build.sh.
set -euo pipefail
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_sizes="10 15 20 25 30" default_steps="0.0005" default_sigma="0.01" default_tmax="0.1"
sizes=$default_sizes steps=$default_steps sigma=$default_sigma tmax=$default_tmax program_options=""
if [ -f "$here/build.sh" ]; then default_out="$(dirname "$here")/run/convergence"; else default_out="convergence"; fi
out=$default_out

usage() {
  cat <<TEXT
usage: $me [-n sizes] [-s steps] [-g sigma] [-t tmax] [-a "program options"] [-o dir]

  -n sizes    n of the runs                     (default: "$default_sizes")
  -s steps    stept of the runs                 (default: "$default_steps")
  -g sigma    pulse width of every run          (default: $default_sigma)
  -t tmax     end time of every run             (default: $default_tmax)
  -a options  program options put before the four numbers of every run,
              e.g. -a "--fast"                  (default: none)
  -o dir      output directory, one subdirectory per run
                                                (default: $default_out)
TEXT
}
case ${1:-} in --help) usage; exit 0 ;; esac
while getopts "n:s:g:t:a:o:h" opt; do
  case $opt in
    n) sizes=$OPTARG ;;
    s) steps=$OPTARG ;;
    g) sigma=$OPTARG ;;
    t) tmax=$OPTARG ;;
    a) program_options=$OPTARG ;;
    o) out=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

program=${AD_EXP_TPS:-}
if [ -z "$program" ] && [ -x "$here/ad_exp_tps" ]; then program=$here/ad_exp_tps; fi
if [ -z "$program" ]; then program=$("$here/build.sh"); fi
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")  # the runs change directory
mkdir -p "$out"
out=$(cd "$out" && pwd)

# One line per run: n stept. The runs that go at once share the cores.
jobs="$out/jobs.txt"
: > "$jobs"
for s in $steps; do
  for n in $sizes; do echo "$n $s" >> "$jobs"; done
done
cores=$(nproc)
runs=$(wc -l < "$jobs")
at_once=$((runs < cores ? runs : cores))
threads=$((cores / (at_once > 0 ? at_once : 1)))
threads=$((threads > 0 ? threads : 1))
# The program options travel in the environment (an empty word would be
# lost on a command line that GNU parallel re-reads).
export RUN_PROGRAM_OPTIONS=$program_options
run_one() {  # program out sigma tmax threads n stept
  local dir="$2/n$6_dt$7" options
  read -ra options <<< "$RUN_PROGRAM_OPTIONS"
  mkdir -p "$dir"
  (cd "$dir" && OMP_NUM_THREADS=$5 "$1" "${options[@]}" "$6" "$3" "$7" "$4" > transcript.txt 2> messages.txt) ||
    echo "exit $?" >> "$dir/transcript.txt"
}
export -f run_one
if command -v parallel >/dev/null; then
  parallel --colsep ' ' ${PARALLEL_SSHLOGINFILE:+--sshloginfile "$PARALLEL_SSHLOGINFILE" --env run_one --env RUN_PROGRAM_OPTIONS} \
    -j "$at_once" run_one "$program" "$out" "$sigma" "$tmax" "$threads" {1} {2} :::: "$jobs"
else
  xargs -P "$at_once" -L 1 bash -c 'run_one "$0" "$1" "$2" "$3" "$4" "$5" "$6"' \
    "$program" "$out" "$sigma" "$tmax" "$threads" < "$jobs"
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
  echo "# errors at the final time (tmax = $tmax), sigma = $sigma, program options: ${program_options:-none}"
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

if ! command -v gnuplot >/dev/null; then
  if [ -f "$here/setup.sh" ]; then how="scripts/setup.sh gnuplot-nox installs it"; else how="on Debian: apt-get install gnuplot-nox"; fi
  echo "$me: gnuplot is not installed, so no convergence.png ($how)" >&2
  echo "wrote $table"
  exit 0
fi
# The finite rows, one block per time step (two blank lines apart, for
# gnuplot's index): h e_rms e_inf.
points="$out/points.txt"
awk '/^ *[0-9]/ && $4 ~ /^[0-9]/ {if (seen && $2 != last) print "\n"; print $3, $4, $6; last = $2; seen = 1}' \
  "$table" > "$points"
if [ ! -s "$points" ]; then
  echo "wrote $table (no finite errors to plot)"
  exit 0
fi
# Ranges fitted to the data and to the reference slopes over the data's h,
# with a margin; a tic at every h, with its n on the top axis.
read -r h_lo h_hi e_lo e_hi h0 e0 < <(awk 'NF == 3 {
    if (!k++) {h0 = $1; e0 = $2; hl = hh = $1; el = eh = $2}
    if ($1 < hl) hl = $1; if ($1 > hh) hh = $1
    for (i = 2; i <= 3; i++) {if ($i < el) el = $i; if ($i > eh) eh = $i} }
  END {r4 = e0 * (hl / h0) ^ 4; if (r4 < el) el = r4
       printf "%g %g %g %g %s %s\n", hl / 1.12, hh * 1.12, el / 1.6, eh * 1.6, h0, e0}' "$points")
xtics=$(awk '/^ *[0-9]/ && !seen[$1]++ {printf "%s\"%.3g\" %s", k++ ? ", " : "", $3, $3}' "$table")
x2tics=$(awk '/^ *[0-9]/ && !seen[$1]++ {printf "%s\"%s\" %s", k++ ? ", " : "", $1, $3}' "$table")
series="" i=0
for s in $steps; do
  if awk -v s="$s" '/^ *[0-9]/ && $2 == s && $4 ~ /^[0-9]/ {found = 1} END {exit !found}' "$table"; then
    colour=$((i + 1))
    series+="${series:+, }\"$points\" index $i using 1:2 with linespoints lc $colour lw 2 pt 7 title \"e_rms, stept $s\""
    series+=", \"$points\" index $i using 1:3 with linespoints lc $colour lw 2 pt 5 dt 2 title \"e_inf, stept $s\""
    i=$((i + 1))
  fi
done
gnuplot <<GP
set terminal pngcairo size 820,660 font "sans,11" noenhanced
set output "$out/convergence.png"
set title "Errors at the final time: tmax = $tmax, sigma = $sigma${program_options:+, options $program_options}"
set logscale xy
set xrange [$h_lo:$h_hi]; set yrange [$e_lo:$e_hi]
set xtics ($xtics) nomirror
set logscale x2; set x2range [$h_lo:$h_hi]; set x2tics ($x2tics); set x2label "n"
set format y "%.0e"
set xlabel "h = 1/(n - 1)"; set ylabel "error"
set grid; set key below Left reverse
h2(h) = $e0 * (h / $h0) ** 2
h4(h) = $e0 * (h / $h0) ** 4
plot $series, \
     h2(x) with lines lc rgb "gray40" dt 3 title "h² through the first e_rms point", \
     h4(x) with lines lc rgb "gray60" dt 4 title "h⁴ through the first e_rms point"
GP
echo "wrote $table and $out/convergence.png"
