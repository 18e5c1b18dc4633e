#!/usr/bin/env bash
# The stability sweep on small meshes: its table and its picture.
# Usage: tests/stability_script_test.sh path/to/ad_exp_tps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

AD_EXP_TPS=$program "$root/scripts/stability.sh" -n "6 8" -s "0.005 0.01 0.05" -t 20 -o "$work/sweep" > "$work/table"
[ "$(head -1 "$work/table")" = "# amplification over tmax = 20: forward Euler, exact solve, kernel tps4; program options: none" ] ||
  fail "table's first line: $(head -1 "$work/table")"
[ "$(sed -n 2p "$work/table" | tr -s ' ' | sed 's/^ //')" = "n stept g amplification largest stept" ] || fail "table header"
rows=$(awk 'NR > 2 && $1 ~ /^[0-9]+$/ && NF == 5' "$work/table")
[ "$(echo "$rows" | wc -l)" = 6 ] || fail "expected six rows: $rows"
# g > 1 and growing with the step for each n; the amplification a number.
echo "$rows" | awk '{ if ($3 !~ /^1\.[0-9]+$/ || $4 !~ /^[0-9.]+e[-+][0-9]+$/ || $5 !~ /^[0-9.e-]+$/) exit 1 }' ||
  fail "malformed rows: $rows"
echo "$rows" | awk '$1 == prev_n && $3 <= prev_g {exit 1} {prev_n = $1; prev_g = $3}' || fail "g does not grow with stept: $rows"
# At n = 8 the largest step over t = 20 lies between the steps that stay under 1e6 and those that do not.
echo "$rows" | awk '$1 == 8 {
    over = $4 + 0 > 1e6
    if (over && $2 + 0 <= $5 + 0) exit 1
    if (!over && $2 + 0 > $5 + 0) exit 1 }' || fail "recommended step contradicts the table: $rows"
grep -q 'wrote' "$work/table" || fail "no report of the files"

# The problem's options through -a: the probes take them and the header names them.
AD_EXP_TPS=$program "$root/scripts/stability.sh" -n 6 -s 0.01 -t 1 -a "--flow rotation --boundary inflow" \
  -o "$work/flow" > "$work/flow_table"
[ "$(head -1 "$work/flow_table")" = "# amplification over tmax = 1: forward Euler, exact solve, kernel tps4, flow rotation, boundary inflow; program options: --flow rotation --boundary inflow" ] ||
  fail "flow sweep's first line: $(head -1 "$work/flow_table")"
[ "$(awk 'NR > 2 && $1 == 6 {print $3}' "$work/flow_table")" != "$(awk 'NR > 2 && $1 == 6 && $2 == 0.01 {print $3}' "$work/table")" ] ||
  fail "the rotation's growth is the diagonal's: $(cat "$work/flow_table")"
# A long note wraps in the figure's title, after a comma that a word follows.
if command -v gnuplot >/dev/null; then
  grep -q "'forward Euler, exact solve, kernel tps4,' . \"\\\\n\" . 'flow rotation, boundary inflow'" "$work/flow/stability.gp" ||
    fail "the flow sweep's title: $(grep 'label 10' "$work/flow/stability.gp")"
fi

# Through a stand-in that says what it probes, as the program does with any
# option, and refuses one step: the header names the probe, the refused row
# says so, the sweep gives the reason and exits 1.
cat > "$work/noting" <<EOF
#!/usr/bin/env bash
echo "ad_exp_tps: scheme RK4, solve exact, kernel tps6" >&2
[ "\${@: -2:1}" != 0.05 ] || { printf 'ERROR:  <stept> = 0.05   refused for the test\n\n'; exit 1; }
exec "$program" "\$@"
EOF
chmod +x "$work/noting"
if AD_EXP_TPS=$work/noting "$root/scripts/stability.sh" -n 6 -s "0.01 0.05" -t 20 -o "$work/noted" > "$work/table2" 2> "$work/err2"; then
  fail "a sweep with a refused probe exited 0"
fi
grep -q "probe n = 6, stept = 0.05 failed: ERROR: <stept> = 0.05 refused for the test" "$work/err2" ||
  fail "refused probe's reason: $(cat "$work/err2")"
head -1 "$work/table2" | grep -q ": RK4, exact solve, kernel tps6; program options: none$" || fail "header: $(head -1 "$work/table2")"
awk '$2 == 0.05 {exit !($4 == "failed")}' "$work/table2" || fail "refused row: $(cat "$work/table2")"
# Installs nothing: without gnuplot the picture is not checked and the test
# reports itself skipped (status 77).
if ! command -v gnuplot >/dev/null; then
  echo "stability script: gnuplot is not installed (scripts/setup.sh gnuplot-nox): no picture checked"
  exit 77
fi
head -c 8 "$work/sweep/stability.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "stability.png is not a PNG"
[ "$(head -c 5 "$work/sweep/stability.pdf")" = "%PDF-" ] || fail "stability.pdf is not a PDF"
# Each n's largest step is drawn at its measured amplification (below 10⁶).
for n in 6 8; do
  largest=$(awk -v n="$n" 'NR > 2 && $1 == n {print $5; exit}' "$work/table")
  grep -q "at $largest, 10\*\*[0-5]\.[0-9]* point" "$work/sweep/stability.gp" || fail "n = $n: largest step $largest not drawn"
done
grep -q 'RK4, exact solve, kernel tps6' "$work/noted/stability.gp" || fail "the picture's title does not name the probe"
echo "stability script: all checks passed"
