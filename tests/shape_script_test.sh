#!/usr/bin/env bash
# The shape sweep on small meshes: its table, the blown-up marking read from
# each run's stderr only, a refused run, what ran named from the runs' note,
# the default list of c, the installed copy and its pictures.
# Usage: tests/shape_script_test.sh path/to/ad_exp_tps build-dir
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A stand-in that runs the program and, for c = 0.3, adds the blow-up
# warning to its stderr, for c = 0.2 the inaccuracy warning, and for c = 0.5
# reports a condition estimate past the rounding cliff; the run itself is
# the real one.
cat > "$work/stand_in" <<STAND_IN
#!/usr/bin/env bash
set -o pipefail
case " \$* " in
  *" --shape 0.5 "*) "$program" "\$@" | sed 's/^num.condi   = .*/num.condi   = 5.000000e+18/'; status=\$? ;;
  *) "$program" "\$@"; status=\$? ;;
esac
case " \$* " in *" --shape 0.3 "*) echo "ad_exp_tps: warning: blown up at t = 0.01 (stand-in)" >&2 ;; esac
case " \$* " in *" --shape 0.2 "*) echo "ad_exp_tps: warning: inaccurate at t = 0.01 (stand-in)" >&2 ;; esac
exit \$status
STAND_IN
chmod +x "$work/stand_in"

status=0
AD_EXP_TPS=$work/stand_in "$root/scripts/shape.sh" -n 8 -g 0.02 -s 0.01 -t 0.03 -c "0.1 0.2 0.3 0.5 0x" \
  -o "$work/sweep" > "$work/table" 2> "$work/errors" || status=$?
# The refused shape fails the sweep, with the program's reason.
[ "$status" -eq 1 ] || fail "a sweep with a failed run ends with status $status"
grep -q '^shape.sh: the run c = 0x failed: ad_exp_tps: ' "$work/errors" || fail "no reason for c = 0x: $(cat "$work/errors")"
row() { awk -v k="$1" '$1 == k' "$work/table"; }
[ "$(row c | tr -s ' ' | sed 's/^ //')" = "c condition e_rms e_inf state" ] || fail "table header: $(cat "$work/table")"
grep -q '^# multiquadric shape sweep: n = 8, sigma = 0.02, stept = 0.01, tmax = 0.03: RK4, exact solve, kernel mq; program options: --rk4$' \
  "$work/table" || fail "table title: $(head -1 "$work/table")"
for c in 0.1 0.3 tps4 tps6 tps8; do
  row "$c" | awk '{ if ($2 !~ /^[0-9.]+e[-+][0-9]+$/ || $3 !~ /^[0-9.]+e[-+][0-9]+$/ || $4 !~ /^[0-9.]+e[-+][0-9]+$/) exit 1 }' ||
    fail "malformed row $c: $(row "$c")"
done
[ "$(row 0.1 | awk '{print $5}')" = finite ] || fail "c = 0.1: $(row 0.1)"
[ "$(row 0.3 | awk '{print $5, $6}')" = "blown up" ] || fail "c = 0.3 is not marked from its stderr: $(row 0.3)"
[ "$(row 0x | awk '{print $5}')" = failed ] || fail "a refused shape: $(row 0x)"
[ "$(row 0.2 | awk '{print $5}')" = inaccurate ] || fail "c = 0.2 is not marked inaccurate: $(row 0.2)"
[ "$(row 0.5 | awk '{print $2, $5}')" = "5.000000e+18 rounding" ] || fail "c = 0.5 past the cliff: $(row 0.5)"
# Every run got the sweep's options, its kernel and the four numbers; the
# errors are the final file's, which the summary rounds to six decimals.
for dir in mq_c0.1 tps6; do
  grep -q '^n           = 8 ,' "$work/sweep/$dir/transcript.txt" || fail "$dir: n"
done
grep -q '^ad_exp_tps: scheme RK4, solve exact, kernel mq, shape 0.1$' "$work/sweep/mq_c0.1/messages.txt" ||
  fail "c = 0.1 did not run the multiquadric with --rk4: $(cat "$work/sweep/mq_c0.1/messages.txt")"
grep -q 'kernel tps6$' "$work/sweep/tps6/messages.txt" || fail "tps6 run"
summary=$(awk '/e_rms/ {v = $NF} END {print v}' "$work/sweep/mq_c0.1/transcript.txt")
awk -v a="$(row 0.1 | awk '{print $3}')" -v b="$summary" 'BEGIN {d = a - b; exit !(d < 6e-7 && d > -6e-7)}' ||
  fail "e_rms $(row 0.1) against the summary's $summary"
grep -q 'wrote' "$work/table" || fail "no report of the files"

# The default list: 20 values from h/2 to 20 h, h = 1/(n - 1), increasing.
AD_EXP_TPS=$program "$root/scripts/shape.sh" -n 6 -s 0.01 -t 0.02 -a "" -o "$work/default" > "$work/table2"
shapes=$(awk '/^ *[0-9]/ {print $1}' "$work/table2")
[ "$(echo "$shapes" | wc -l)" = 20 ] || fail "default list: $shapes"
[ "$(echo "$shapes" | head -1)" = 0.1 ] && [ "$(echo "$shapes" | tail -1)" = 4 ] || fail "default range: $shapes"
echo "$shapes" | awk 'NR > 1 && $1 + 0 <= prev {exit 1} {prev = $1 + 0}' || fail "not increasing: $shapes"
grep -q ': forward Euler, exact solve, kernel mq; program options: none$' "$work/table2" ||
  fail "-a \"\": $(head -1 "$work/table2")"
grep -q '^ad_exp_tps: scheme forward Euler,' "$work/default/tps4/messages.txt" || fail "-a \"\" runs forward Euler"

# The installed copy, from another directory.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
[ -x "$prefix/bin/ad_exp_tps-shape" ] || fail "ad_exp_tps-shape not installed"
(cd "$work" && "$prefix/bin/ad_exp_tps-shape" -n 6 -s 0.01 -t 0.02 -c "0.2" > installed) ||
  fail "installed sweep: $(cat "$work/installed")"
[ -s "$work/shape/mq_c0.2/realnumericat" ] || fail "installed sweep did not run in ./shape"

# Installs nothing: without gnuplot the pictures are not checked and the test
# reports itself skipped (status 77).
if ! command -v gnuplot >/dev/null; then
  echo "shape script: gnuplot is not installed (scripts/setup.sh gnuplot-nox): no picture checked"
  exit 77
fi
head -c 8 "$work/sweep/shape.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "shape.png is not a PNG"
head -c 5 "$work/sweep/shape.pdf" | grep -q '^%PDF-' || fail "shape.pdf is not a PDF"
# The title names what ran (--rk4 in it, so no options line); the blown-up
# and the failed run are marked, not drawn as points, and named in the
# legend; 8.5 cm wide as every one-column figure.
gp=$work/sweep/shape.gp
grep -q "^  set label 10 \"n = 8, .*\\\\n\" \\. 'RK4, exact solve, kernel mq' at " "$gp" ||
  fail "picture's title: $(grep 'set label 10 ' "$gp")"
[ "$(tr '\n' ' ' < "$work/sweep/marks.txt")" = "0.3 0x " ] || fail "marked runs: $(cat "$work/sweep/marks.txt")"
grep -q '"marks.txt" using .* with points ls 11' "$gp" && grep -q '"blown up" at screen' "$gp" ||
  fail "the marks are not drawn"
[ "$(head -c 24 "$work/sweep/shape.png" | od -An -tx1 -j 16 -N 4 | tr -d ' \n')" = 000002d3 ] ||
  fail "shape.png is not 723 pixels wide"
[ "$(awk '{print $1}' "$work/sweep/points.txt" | tr '\n' ' ')" = "0.1 0.2 " ] ||
  fail "points drawn: $(cat "$work/sweep/points.txt")"
[ "$(cat "$work/sweep/rounded.txt")" = 0.5 ] || fail "rounding-dominated runs: $(cat "$work/sweep/rounded.txt")"
grep -q '"rounded.txt" using .* with points ls 10 pt 8' "$gp" && grep -q '"rounding (cond > 10^{18})" at screen' "$gp" ||
  fail "the rounding marks are not drawn"
echo "shape script: all checks passed"
