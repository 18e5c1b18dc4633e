#!/usr/bin/env bash
# The plotting and convergence scripts on a tiny case, the man page and the
# installation. Usage: tests/scripts_test.sh path/to/ad_exp_tps build-directory
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# width and height of a PNG file, or nothing if it is not one
png_size() {
  local bytes; bytes=$(head -c 24 "$1" | od -An -tx1 | tr -d ' \n')
  [ "${bytes:0:16}" = "89504e470d0a1a0a" ] || return 0
  echo "$((16#${bytes:32:8})) $((16#${bytes:40:8}))"
}

# Plots of one run.
mkdir -p "$work/run"
(cd "$work/run" && "$program" 8 0.01 0.01 0.05 > transcript.txt)
"$root/scripts/plot.sh" "$work/run" > /dev/null
for image in "fields_t0.png 1500 520" "fields_final.png 1500 520" "diagonal_final.png 900 520"; do
  set -- $image
  [ "$(png_size "$work/run/$1")" = "$2 $3" ] || fail "$1 is not a $2 x $3 PNG"
done
"$root/scripts/plot.sh" "$work/missing" 2> "$work/err" && fail "plot.sh accepted a directory without data"
grep -q "no data file" "$work/err" || fail "plot.sh gave no clear message"

# A convergence sweep: one row per n, finite errors, the expected columns.
AD_EXP_TPS=$program "$root/scripts/convergence.sh" -n "6 8 10" -s "0.01" -t 0.03 -o "$work/sweep" > "$work/table"
[ "$(head -1 "$work/table" | tr -s ' ' | sed 's/^ //')" = "n stept h e_rms order e_inf order" ] || fail "table header"
[ "$(grep -c 'wrote' "$work/table")" = 1 ] || fail "sweep did not report its files"
rows=$(awk 'NR > 1 && NF == 7' "$work/table")
[ "$(echo "$rows" | wc -l)" = 3 ] || fail "expected three rows: $rows"
echo "$rows" | awk '{ if ($4 !~ /^[0-9.]+e[-+][0-9]+$/ || $6 !~ /^[0-9.]+e[-+][0-9]+$/) exit 1 }' || fail "non-finite errors: $rows"
[ "$(echo "$rows" | awk 'NR == 1 {print $5}')" = "-" ] || fail "first row has no order"
[ "$(png_size "$work/sweep/convergence.png")" = "800 560" ] || fail "convergence.png"

# An unstable run is shown as such, not dropped.
AD_EXP_TPS=$program "$root/scripts/convergence.sh" -n "6" -s "0.5" -t 200 -o "$work/unstable" > "$work/table2"
awk 'NR == 2 {exit !($4 == "nan" && $6 == "nan")}' "$work/table2" || fail "unstable run not shown as nan: $(cat "$work/table2")"

# The man page renders; the installation puts the program and the page in place.
command -v man >/dev/null || "$root/scripts/setup.sh" man-db
man -l "$root/doc/ad_exp_tps.1" 2>/dev/null | grep -q "EXIT STATUS" || fail "man page does not render"
cmake --install "$build" --prefix "$work/prefix" > /dev/null
[ -x "$work/prefix/bin/ad_exp_tps" ] || fail "program not installed"
[ -f "$work/prefix/share/man/man1/ad_exp_tps.1" ] || fail "man page not installed"
echo "scripts: all checks passed"
