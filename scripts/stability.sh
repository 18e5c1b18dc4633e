#!/usr/bin/env bash
# How much the time step amplifies rounding, over a grid of n and stept:
# runs "ad_exp_tps --stability n sigma stept tmax" for every pair (in
# parallel, one thread each), prints a table of the growth per step g, the
# amplification g^steps over tmax and the largest step each probe recommends,
# and writes stability.png: the amplification against stept, one curve per n,
# with the 1e6 line, so a step can be picked by looking.
#
# Usage: scripts/stability.sh [-n sizes] [-s steps] [-t tmax] [-a options] [-o dir]  (-h: defaults)
# -a passes program options to every probe: -a --rk4 probes the RK4 step.
# sigma does not enter the homogeneous step; 0.01 is passed. The program is
# $AD_EXP_TPS if set, else the ad_exp_tps installed beside this script, else
# the repository's, built by scripts/build.sh.
set -euo pipefail
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_sizes="10 20 30" default_steps="0.00025 0.0005 0.001 0.002 0.004" default_tmax="1"
sizes=$default_sizes steps=$default_steps tmax=$default_tmax options=""
if [ -f "$here/build.sh" ]; then default_out="$(dirname "$here")/run/stability"; else default_out="stability"; fi
out=$default_out

usage() {
  cat <<TEXT
usage: $me [-n sizes] [-s steps] [-t tmax] [-a options] [-o dir]

  -n sizes    n of the probes                   (default: "$default_sizes")
  -s steps    stept of the probes               (default: "$default_steps")
  -t tmax     end time the amplification is taken over (default: $default_tmax)
  -a options  program options before --stability, e.g. --rk4 (default: none)
  -o dir      output directory                  (default: $default_out)
TEXT
}
case ${1:-} in --help) usage; exit 0 ;; esac
while getopts "n:s:t:a:o:h" opt; do
  case $opt in
    n) sizes=$OPTARG ;;
    s) steps=$OPTARG ;;
    t) tmax=$OPTARG ;;
    a) options=$OPTARG ;;
    o) out=$OPTARG ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done

program=${AD_EXP_TPS:-}
if [ -z "$program" ] && [ -x "$here/ad_exp_tps" ]; then program=$here/ad_exp_tps; fi
if [ -z "$program" ]; then program=$("$here/build.sh"); fi
mkdir -p "$out"
out=$(cd "$out" && pwd)

# One probe per line "n stept"; each report in its own file.
jobs="$out/jobs.txt"
: > "$jobs"
for n in $sizes; do
  for s in $steps; do echo "$n $s" >> "$jobs"; done
done
probe_one() {  # program out tmax options n stept
  # shellcheck disable=SC2086  # the options are words
  OMP_NUM_THREADS=1 "$1" $4 --stability "$5" 0.01 "$6" "$3" > "$2/probe_n$5_dt$6.txt" 2>&1 ||
    echo "exit $?" >> "$2/probe_n$5_dt$6.txt"
}
export -f probe_one
xargs -P "$(nproc)" -L 1 bash -c 'probe_one "$0" "$1" "$2" "$3" "$4" "$5"' "$program" "$out" "$tmax" "$options" < "$jobs"

# From one report: g, log10 of the amplification g^steps (from g and the
# step count, so that it keeps g's digits), the recommended step; "-" where a
# line is missing.
fields() {
  awk '
    /^growth per step g = / {g = $6}
    /^amplification over the run g\^/ {k = substr($5, 3) + 0}
    /^largest step with an amplification/ {for (i = 1; i < NF; ++i) if ($i == "stept" && $(i + 1) == "=") r = $(i + 2)}
    END {
      la = (g == "" || k == "") ? "-" : sprintf("%.4f", k * log(g) / log(10))
      printf "%s %s %s\n", g == "" ? "-" : g, la, r == "" ? "-" : r
    }
  ' "$1"
}

table="$out/stability.txt"
{
  printf "%6s %10s %12s %16s %14s\n" n stept g amplification "largest stept"
  for n in $sizes; do
    for s in $steps; do
      read -r g la rec < <(fields "$out/probe_n${n}_dt$s.txt")
      amp=$(awk -v la="$la" 'BEGIN {if (la == "-") print "-"; else if (la < 300) printf "%.2e", 10 ^ la; else printf "10^%.0f", la}')
      printf "%6s %10s %12s %16s %14s\n" "$n" "$s" "$g" "$amp" "$rec"
    done
  done
} | tee "$table"

if ! command -v gnuplot >/dev/null; then
  if [ -f "$here/setup.sh" ]; then how="scripts/setup.sh gnuplot-nox installs it"; else how="on Debian: apt-get install gnuplot-nox"; fi
  echo "$me: gnuplot is not installed, so no stability.png ($how)" >&2
  echo "wrote $table"
  exit 0
fi
# One series per n: blocks separated by two blank lines, for gnuplot's index;
# stept and log10 of the amplification.
points="$out/points.txt"
: > "$points"
series=""
i=0
for n in $sizes; do
  rows=$(for s in $steps; do
    read -r g la rec < <(fields "$out/probe_n${n}_dt$s.txt")
    [ "$la" = "-" ] || echo "$s $la"
  done)
  [ -n "$rows" ] || continue
  [ $i -eq 0 ] || printf "\n\n" >> "$points"
  echo "$rows" >> "$points"
  series+="${series:+, }\"$points\" index $i using 1:(\$2 < 300 ? 10**\$2 : 1e300) with linespoints pt 7 title \"n = $n\""
  i=$((i + 1))
done
case " $options " in *" --rk4 "*) scheme="RK4" ;; *) scheme="forward-Euler" ;; esac
if [ -n "$series" ]; then
  gnuplot <<GP
set terminal pngcairo size 800,560 font "sans,11" noenhanced
set output "$out/stability.png"
set title "Amplification of rounding over t = $tmax by the $scheme step"
set logscale xy
set autoscale xfix
set xtics ($(echo $steps | sed 's/ /, /g'))
set format y "1e%T"
set xlabel "stept"; set ylabel "amplification g^steps"
set grid; set key top left
plot $series, 1e6 with lines dt 2 lc rgb "black" title "1e6: rounding reaches 1e-10"
GP
  echo "wrote $table and $out/stability.png"
else
  echo "wrote $table (no probe gave a result)"
fi
