#!/usr/bin/env bash
# Turns the six data files of a run into PNG images:
#   fields_t0.png     numerical, exact and error fields at t = 0
#   fields_final.png  the same at the final time
#   diagonal_final.png  numerical against exact along the diagonal x = y at
#                       the final time, where the pulse travels
# Numerical and exact share one colour range per time; the error's range is
# symmetric about 0. The files list the nodes in the solver's order, not in
# grid order, so the points are first sorted onto the grid.
#
# Usage: scripts/plot.sh [run directory (default run/)] [transcript file]
# The transcript (the program's standard output saved to a file; default
# transcript.txt in the run directory, if present) puts the run's
# parameters and errors into the titles. Images go into the run directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/run}
transcript=${2:-$dir/transcript.txt}

command -v gnuplot >/dev/null || "$root/scripts/setup.sh" gnuplot-nox
for f in numerica real realnumerica numericat realt realnumericat; do
  [ -s "$dir/$f" ] || { echo "plot.sh: no data file '$f' in $dir" >&2; exit 1; }
done

# Run parameters for the titles.
params="" final=""
if [ -f "$transcript" ]; then
  n=$(awk -F'= *' '/^n /{split($2, a, " "); print a[1]; exit}' "$transcript")
  sigma=$(awk -F'= *' '/^sigma /{print $2; exit}' "$transcript")
  stept=$(awk -F'= *' '/^stept /{print $2; exit}' "$transcript")
  tmax=$(awk -F'= *' '/^tmax /{print $2; exit}' "$transcript")
  params="n = $n, sigma = $sigma, stept = $stept, tmax = $tmax"
  final=$(awk '/e_rms/ {line = $0} END {sub(/,.*/, "", line); print line}' "$transcript")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Grid order (x, then y) with a blank line between columns of constant x.
for f in numerica real realnumerica numericat realt realnumericat; do
  sort -k1,1g -k2,2g "$dir/$f" | awk 'NR > 1 && $1 != x {print ""} {x = $1; print}' > "$work/$f"
done
# Ranges: shared for numerical and exact, symmetric for the error.
range() { awk '$3 == $3+0 {if (min == "" || $3 < min) min = $3; if (max == "" || $3 > max) max = $3}
               END {if (min == "") {min = -1; max = 1} if (min == max) {min -= 1; max += 1} print min, max}' "$@"; }
symmetric() { awk '$3 == $3+0 {v = $3 < 0 ? -$3 : $3; if (v > m) m = v} END {if (m == 0) m = 1; print m}' "$1"; }

fields() {  # suffix, label, image
  local s=$1 label=$2 image=$3
  read -r lo hi < <(range "$dir/numerica$s" "$dir/real$s")
  local e; e=$(symmetric "$dir/realnumerica$s")
  gnuplot <<GP
set terminal pngcairo size 1500,520 font "sans,11" noenhanced
set output "$image"
set multiplot layout 1,3 title "${params:+$params — }$label"
set size ratio -1
set xrange [0:1]; set yrange [0:1]
set xlabel "x"; set ylabel "y"
set palette rgbformulae 33,13,10
set cbrange [$lo:$hi]
set title "numerical"
plot "$work/numerica$s" using 1:2:3 with image notitle
set title "exact"
plot "$work/real$s" using 1:2:3 with image notitle
set palette defined (-1 "blue", 0 "white", 1 "red")
set cbrange [-$e:$e]
set title "error (exact - numerical)"
plot "$work/realnumerica$s" using 1:2:3 with image notitle
unset multiplot
GP
}

fields "" "t = 0" "$dir/fields_t0.png"
fields "t" "final time${final:+ ($final)}" "$dir/fields_final.png"

awk '$1 == $2' "$dir/numericat" | sort -k1,1g > "$work/diag_numerical"
awk '$1 == $2' "$dir/realt" | sort -k1,1g > "$work/diag_exact"
gnuplot <<GP
set terminal pngcairo size 900,520 font "sans,11" noenhanced
set output "$dir/diagonal_final.png"
set title "${params:+$params — }along x = y at the final time${final:+ ($final)}"
set xlabel "x = y"; set ylabel "u"
set key top left
set grid
plot "$work/diag_exact" using 1:3 with lines lw 2 title "exact", \
     "$work/diag_numerical" using 1:3 with linespoints pt 7 ps 0.6 title "numerical"
GP
echo "wrote $dir/fields_t0.png $dir/fields_final.png $dir/diagonal_final.png"
