#!/usr/bin/env bash
# Turns the six data files of a run into PNG images:
#   fields_t0.png       numerical, exact and error fields at t = 0
#   fields_final.png    the same at the final time
#   diagonal_final.png  numerical against exact along the diagonal x = y at the
#                       final time, where the pulse travels; its data, the
#                       exact pulse on a fine grid (and at every node on the
#                       diagonal) and the numerical values at the nodes, are
#                       kept in diagonal_final.txt
# The fields use the viridis colour map, numerical and exact sharing one range
# per time; the error uses a blue-white-red map symmetric about 0. A run whose
# error is not finite, or exceeds both the pulse's height 1 and the exact
# solution's largest value, is called blown up in the title, and its numerical
# and exact panels get ranges of their own. The
# files list the nodes in the solver's order, so they are sorted onto the grid.
#
# Usage: plot.sh [run directory] [transcript file]
# The run directory defaults to run/ in the repository, or to the current
# directory for the installed copy (ad_exp_tps-plot). The transcript (the
# program's standard output saved to a file; default transcript.txt in the run
# directory) gives the parameters and errors for the titles and sigma and the
# final time for the exact pulse; a transcript without a complete run (a
# refused or failed run) is refused rather than plotted beside older data.
set -euo pipefail
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
if [ -f "$here/setup.sh" ]; then default_dir=$(dirname "$here")/run; else default_dir=.; fi
case ${1:-} in
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
esac
dir=${1:-$default_dir}
[ ! -d "$dir" ] || dir=$(cd "$dir" && pwd)
transcript=${2:-$dir/transcript.txt}
fail() { echo "$me: $*" >&2; exit 1; }

files="numerica real realnumerica numericat realt realnumericat"
for f in $files; do
  [ -s "$dir/$f" ] || fail "no data file '$f' in $dir"
done

# From the transcript: parameters, the errors at t = 0 and at the final time.
params="" errors0="" errors_final="" sigma="" t_final=""
if [ -f "$transcript" ]; then
  grep -q '^Advection - Explicit - TPS' "$transcript" ||
    fail "$transcript holds no complete run (refused or failed); not plotting the data files beside it"
  value() { awk -F'= *' -v key="$1" '$1 ~ "^" key " " {split($2, a, " "); print a[1]; exit}' "$transcript"; }
  n=$(value n) sigma=$(value sigma)
  params="n = $n, sigma = $sigma, stept = $(value stept), tmax = $(value tmax)"
  nodes=$(wc -l < "$dir/numericat")
  [ "$nodes" -eq $((n * n)) ] || fail "$transcript is for n = $n but $dir/numericat holds $nodes nodes"
  # "t=0.300000, e_rms       = 0.007241" -> "t = 0.300000: e_rms = 0.007241, e_inf = 0.063717"
  errors() {
    awk -v which="$1" '/^t=.*, e_(rms|inf) / {sub(/^t=/, ""); split($0, p, ", "); gsub(/ +/, " ", p[2])
                         if (p[2] ~ /^e_rms/) {k++; t[k] = p[1]; r[k] = p[2]} else i[k] = p[2]}
                       END {j = which == "first" ? 1 : k; printf "t = %s: %s, %s", t[j], r[j], i[j]}' "$transcript"
  }
  errors0=$(errors first)
  errors_final=$(errors last)
  t_final=$(awk '/^t=.*, e_rms/ {t = $0} END {sub(/^t=/, "", t); sub(/,.*/, "", t); print t}' "$transcript")
fi
unknown="(no transcript: parameters unknown)"

# The data checked, now the tool.
if ! command -v gnuplot >/dev/null; then
  if [ -f "$here/setup.sh" ]; then fail "gnuplot is not installed; scripts/setup.sh gnuplot-nox installs it"
  else fail "gnuplot is not installed (on Debian: apt-get install gnuplot-nox)"; fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Grid order (x, then y) with a blank line between columns of constant x.
for f in $files; do
  sort -k1,1g -k2,2g "$dir/$f" | awk 'NR > 1 && $1 != x {print ""} {x = $1; print}' > "$work/$f"
done
# A value as printed by %e is finite when it looks like a number (not nan or inf).
finite='$3 ~ /^[-+]?[0-9]/ && $3 !~ /[a-df-z]/'
range() {
  awk "$finite"' {v = $3 + 0; if (min == "" || v < min) min = v; if (max == "" || v > max) max = v}
       END {if (min == "") {min = -1; max = 1} if (min == max) {min -= 1; max += 1} print min, max}' "$@"
}
largest() { awk "$finite"' {v = $3 < 0 ? -$3 : $3; if (v > m) m = v} END {print m + 0}' "$1"; }
blown_up() {  # error file, exact file: prints why the run counts as blown up, or nothing
  local size; size=$(largest "$2")
  awk -v size="$size" "$finite"' {v = $3 < 0 ? -$3 : $3; if (v > m) m = v; next} {bad++}
       END {if (bad) printf "the error is not finite at %d of %d nodes", bad, NR
            else if (m > 1 && m > size) printf "max |exact − numerical| = %.3g exceeds the pulse", m}' "$1"
}

fields() {  # suffix, title, image
  local s=$1 title=$2 image=$3 lo hi
  local e; e=$(largest "$dir/realnumerica$s")
  [ "$e" != 0 ] || e=1
  local numerical="set title \"numerical\"; plot \"$work/numerica$s\" using 1:2:3 with image notitle"
  local exact="set title \"exact\"; plot \"$work/real$s\" using 1:2:3 with image notitle"
  local panels why; why=$(blown_up "$dir/realnumerica$s" "$dir/real$s")
  if [ -n "$why" ]; then
    title="$title — BLOWN UP:\\n$why; each panel has its own colour range"
    read -r lo hi < <(range "$dir/numerica$s")
    panels="set cbrange [$lo:$hi]; $numerical"$'\n'
    read -r lo hi < <(range "$dir/real$s")
    panels+="set cbrange [$lo:$hi]; $exact"
  else
    read -r lo hi < <(range "$dir/numerica$s" "$dir/real$s")
    panels="set cbrange [$lo:$hi]; $numerical"$'\n'"$exact"
  fi
  gnuplot <<GP
set terminal pngcairo size 1600,500 font "sans,11" noenhanced
set output "$image"
set multiplot layout 1,3 title "$title"
set size ratio -1
set rmargin 11
set xrange [0:1]; set yrange [0:1]
set xlabel "x"; set ylabel "y"
# viridis
set palette defined (0 "#440154", 1 "#482878", 2 "#3e4a89", 3 "#31688e", 4 "#26828e", \
                     5 "#1f9e89", 6 "#35b779", 7 "#6dcd59", 8 "#b4de2c", 9 "#fde725")
set cblabel "u" offset 0.5, 0
$panels
set palette defined (-1 "#2166ac", -0.5 "#67a9cf", 0 "#f7f7f7", 0.5 "#ef8a62", 1 "#b2182b")
set cbrange [-$e:$e]
set cblabel "exact − numerical"
set title "error"
plot "$work/realnumerica$s" using 1:2:3 with image notitle
unset multiplot
GP
}

fields "" "${params:-$unknown}\\n${errors0:-t = 0}" "$dir/fields_t0.png"
fields "t" "${params:-$unknown}\\n${errors_final:-final time}" "$dir/fields_final.png"

# Along the diagonal: the exact pulse exp(-((s - 0.3 - t)² + (s - 0.3 - t)²)/sigma)
# on 500 intervals plus the nodes, or, without a transcript or with a sigma
# printed as 0 or not finite, the exact values at the nodes; then the numerical
# values at the nodes.
diagonal=$dir/diagonal_final.txt
awk '$1 == $2 {print $1, $3}' "$dir/numericat" | sort -k1,1g > "$work/diag_numerical"
if awk -v s="$sigma" 'BEGIN {exit !(s ~ /^-?[0-9.]+$/ && s + 0 != 0)}'; then
  exact_title="exact pulse"
  { awk 'BEGIN {for (i = 0; i <= 500; i++) printf "%.6f\n", i / 500}'; cut -d' ' -f1 "$work/diag_numerical"; } |
    sort -g -u |
    awk -v sigma="$sigma" -v t="$t_final" '{d = ($1 - 0.3) - t; printf "%s %.9e\n", $1, exp(-(d * d + d * d) / sigma)}' \
      > "$work/diag_exact"
else
  exact_title="exact, at the nodes only $unknown"
  [ -z "$sigma" ] || exact_title="exact, at the nodes only (sigma printed as $sigma)"
  awk '$1 == $2 {print $1, $3}' "$dir/realt" | sort -k1,1g > "$work/diag_exact"
fi
{
  echo "# x = y, $exact_title"
  cat "$work/diag_exact"
  printf '\n\n# x = y at the nodes, numerical u\n'
  cat "$work/diag_numerical"
} > "$diagonal"
title="along x = y: ${params:-$unknown}\\n${errors_final:-final time}"
[ -z "$(blown_up "$dir/realnumericat" "$dir/realt")" ] || title="$title — BLOWN UP"
gnuplot <<GP
set terminal pngcairo size 900,540 font "sans,11" noenhanced
set output "$dir/diagonal_final.png"
set title "$title"
set xlabel "x = y"; set ylabel "u"
set xrange [0:1]
set offsets 0, 0, graph 0.06, graph 0.03
set key top left
set grid
plot "$diagonal" index 0 using 1:2 with lines lw 2 lc rgb "#31688e" title "$exact_title", \
     "$diagonal" index 1 using 1:2 with linespoints pt 7 ps 0.8 lc rgb "#b2182b" title "numerical, at the nodes"
GP
echo "wrote $dir/fields_t0.png $dir/fields_final.png $dir/diagonal_final.png"
