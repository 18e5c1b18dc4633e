#!/usr/bin/env bash
# The side-by-side comparison on small meshes: both methods run with their
# options, the table's rows, a failed run named and not drawn, the
# installed copy and its pictures.
# Usage: tests/compare_script_test.sh path/to/ad_exp_tps build-dir
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# n = 5 is refused by the local method's stencil of 29: the comparison fails
# with its reason and keeps the other runs.
status=0
AD_EXP_TPS=$program "$root/scripts/compare.sh" -G "8 12" -L "5 12 20" -k 29 -t 0.05 -o "$work/cmp" \
  > "$work/table" 2> "$work/errors" || status=$?
[ "$status" -eq 1 ] || fail "a comparison with a failed run ends with status $status"
grep -q '^compare.sh: the local run n = 5 failed: ad_exp_tps: --stencil 29 needs at least 29 nodes' "$work/errors" ||
  fail "no reason for the refused run: $(cat "$work/errors")"
row() { awk -v m="$1" -v n="$2" '$1 == m && $2 == n' "$work/table"; }
for r in "global 8" "global 12" "local 12" "local 20"; do
  # shellcheck disable=SC2086
  row $r | awk '{ if ($3 != $2 * $2 || $5 !~ /^[0-9.e+-]+$/ || $6 !~ /^[0-9.]+e[-+][0-9]+$/ || NF != 7) exit 1 }' ||
    fail "malformed row $r: $(row $r)"
done
[ "$(row local 5 | awk '{print $6, $8}')" = "failed failed" ] || fail "the refused run: $(row local 5)"
grep -q '^ad_exp_tps: scheme RK4, solve local, stencil 29, degree 4, phs 3$' "$work/cmp/local_n12/messages.txt" ||
  fail "local run's options: $(cat "$work/cmp/local_n12/messages.txt")"
grep -q '^ad_exp_tps: scheme RK4, solve exact, kernel tps4$' "$work/cmp/global_n8/messages.txt" ||
  fail "global run's options: $(cat "$work/cmp/global_n8/messages.txt")"
grep -q '^stept       = 0.010000$' "$work/cmp/local_n20/transcript.txt" || fail "stept = 0.2/n"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
[ -x "$prefix/bin/ad_exp_tps-compare" ] || fail "ad_exp_tps-compare not installed"
(cd "$work" && AD_EXP_TPS=$program "$prefix/bin/ad_exp_tps-compare" -G 6 -L 8 -t 0.02 > installed) ||
  fail "installed comparison: $(cat "$work/installed")"
[ -s "$work/compare/local_n8/realnumericat" ] || fail "installed comparison did not run in ./compare"

if ! command -v gnuplot >/dev/null; then
  echo "compare script: gnuplot is not installed (scripts/setup.sh gnuplot-nox): no picture checked"
  exit 77
fi
head -c 8 "$work/cmp/compare.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "compare.png is not a PNG"
head -c 5 "$work/cmp/compare.pdf" | grep -q '^%PDF-' || fail "compare.pdf is not a PDF"
# Drawn: the two sound global runs, then the two sound local ones; the
# table beside them has every row, the failed one marked.
[ "$(awk 'NF == 3 {print $1}' "$work/cmp/points.txt" | tr '\n' ' ')" = "64 144 144 400 " ] ||
  fail "points drawn: $(cat "$work/cmp/points.txt")"
[ "$(wc -l < "$work/cmp/table.txt")" = 5 ] && grep -q '^"local *5 .*\*"$' "$work/cmp/table.txt" ||
  fail "table beside the figure: $(cat "$work/cmp/table.txt")"
echo "compare script: all checks passed"
