#!/usr/bin/env bash
# Scattered nodes and the disc through the scripts: run.sh passes the node
# options with their values, plot.sh draws the nodes as discs with the
# domain's outline and the cut along the diagonal from the expansion, the
# grid keeps its images, and a convergence sweep runs on Halton nodes.
# Skips the figures (status 77) where gnuplot is missing.
# Usage: tests/nodes_script_test.sh path/to/ad_exp_tps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
have_gnuplot=""
command -v gnuplot > /dev/null && have_gnuplot=1

# run.sh: every option with a value reaches the program, the cut's files
# are written, and a later run without --diagonal leaves no stale cut.
disc=$work/disc
AD_EXP_TPS=$program RUN_DIR=$disc "$root/scripts/run.sh" --nodes halton --domain disc --diagonal 51 \
  --rk4 10 0.02 0.01 0.1 > /dev/null 2>&1 || fail "run.sh with node options"
grep -q '^ad_exp_tps: nodes halton on the disc, N = ' "$disc/transcript.txt" || fail "no node note"
[ "$(wc -l < "$disc/numericat_diagonal")" = 51 ] || fail "cut: $(wc -l < "$disc/numericat_diagonal") lines"
jitter=$work/jitter
AD_EXP_TPS=$program RUN_DIR=$jitter "$root/scripts/run.sh" --diagonal 21 8 0.02 0.01 0.05 > /dev/null 2>&1
AD_EXP_TPS=$program RUN_DIR=$jitter "$root/scripts/run.sh" --nodes jitter --seed 7 --jitter 0.3 \
  8 0.02 0.01 0.05 > /dev/null 2>&1 || fail "run.sh with --nodes jitter"
grep -q '^ad_exp_tps: nodes jitter 0.3, seed 7 on the square' "$jitter/transcript.txt" || fail "jitter note"
[ ! -e "$jitter/numericat_diagonal" ] || fail "run.sh left the last run's cut"

# A sweep on Halton nodes: a row per n, errors finite.
AD_EXP_TPS=$program "$root/scripts/convergence.sh" -n "8 10" -s 0.01 -t 0.03 -a "--nodes halton" \
  -o "$work/sweep" > "$work/table"
head -1 "$work/table" | grep -q "program options: --nodes halton$" || fail "sweep header: $(head -1 "$work/table")"
[ "$(awk 'NR > 2 && NF == 7 && $4 ~ /^[0-9.]+e[-+][0-9]+$/' "$work/table" | wc -l)" = 2 ] ||
  fail "sweep rows: $(cat "$work/table")"

if [ -z "$have_gnuplot" ]; then
  echo "SKIP: gnuplot is not installed (scripts/setup.sh gnuplot-nox): the figures are not drawn" >&2
  exit 77
fi
"$root/scripts/plot.sh" "$disc" > /dev/null || fail "plot.sh on the disc"
for f in fields_t0 fields_final diagonal_final; do
  for format in pdf png; do [ -s "$disc/$f.$format" ] || fail "no $f.$format"; done
done
grep -q 'with circles lc palette' "$disc/fields_final.gp" || fail "scattered fields not drawn as nodes"
grep -q 'set object 1 circle at 0.5, 0.5 size 0.5' "$disc/fields_final.gp" || fail "no outline of the disc"
grep -q 'halton nodes on the disc' "$disc/fields_final.gp" || fail "fields title does not name the nodes"
grep -q 'halton nodes on the disc' "$disc/diagonal_final.gp" || fail "diagonal title does not name the nodes"
# The cut: its exact and numerical curves are the program's files, index 0 and 2.
awk '/^#/ {block++; next} block == 3 && NF == 2' "$disc/diagonal_final.txt" |
  cmp -s - <(awk '{print $1, $3}' "$disc/numericat_diagonal") || fail "numerical curve is not the cut"
awk '/^#/ {block++; next} block == 1 && NF == 2' "$disc/diagonal_final.txt" |
  cmp -s - <(awk '{print $1, $3}' "$disc/realt_diagonal") || fail "exact curve is not the cut"
grep -q 'index 2 using 1:2 with lines' "$disc/diagonal_final.gp" || fail "no curve from the expansion"

"$root/scripts/plot.sh" "$jitter" > /dev/null || fail "plot.sh on jittered nodes"
grep -q 'with circles' "$jitter/fields_t0.gp" || fail "jittered fields not drawn as nodes"
grep -q 'set object 1 circle' "$jitter/fields_t0.gp" && fail "a square run got the disc's outline"

# The snapshots' animation draws scattered frames as discs, the grid's as images.
(cd "$work" && "$program" --snapshots 2 --nodes halton 8 0.02 0.01 0.02 > /dev/null 2>&1 &&
  mkdir grid_frames && cd grid_frames && "$program" --snapshots 2 8 0.02 0.01 0.02 > /dev/null 2>&1)
"$root/scripts/animate.sh" "$work/8_0.02_0.01_0.02" > /dev/null || fail "animate.sh on Halton nodes"
grep -q 'with circles' "$work/8_0.02_0.01_0.02/animation.gp" || fail "scattered frames not drawn as nodes"
"$root/scripts/animate.sh" "$work/grid_frames/8_0.02_0.01_0.02" > /dev/null || fail "animate.sh on the grid"
grep -q 'using 1:2:column with image' "$work/grid_frames/8_0.02_0.01_0.02/animation.gp" ||
  fail "grid frames not images"

# The grid on the square keeps its images, with the cut added on request.
grid=$work/grid
AD_EXP_TPS=$program RUN_DIR=$grid "$root/scripts/run.sh" --diagonal 21 8 0.02 0.01 0.05 > /dev/null 2>&1
"$root/scripts/plot.sh" "$grid" > /dev/null || fail "plot.sh on the grid"
grep -q 'using 1:2:3 with image' "$grid/fields_final.gp" || fail "grid fields not images"
grep -q 'index 2 using 1:2 with lines' "$grid/diagonal_final.gp" || fail "grid: no curve from the expansion"
grep -q '"nodes"' "$grid/diagonal_final.gp" || fail "grid: the nodes on the diagonal are not marked"
echo "nodes scripts: ok"
