#!/usr/bin/env bash
# The spectrum picture on a small mesh: the list, the picture, text from the
# program kept as data, and refusals.
# Usage: tests/eigenvalues_script_test.sh path/to/ad_exp_tps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Out of the dense range: refused before anything runs.
if AD_EXP_TPS=$program "$root/scripts/eigenvalues.sh" -n 60 -o "$work/big" 2> "$work/err"; then
  fail "n = 60 was not refused"
fi
grep -q "from 3 to 50" "$work/err" || fail "n = 60: $(cat "$work/err")"

# A program that fails: the reason, status 1.
cat > "$work/failing" <<'EOF2'
#!/usr/bin/env bash
echo "ad_exp_tps: --spectrum: LAPACK's dgeev failed (status 3)" >&2
exit 1
EOF2
chmod +x "$work/failing"
if AD_EXP_TPS=$work/failing "$root/scripts/eigenvalues.sh" -n 8 -o "$work/failed" > /dev/null 2> "$work/err"; then
  fail "a failed program gave status 0"
fi
grep -q "dgeev failed" "$work/err" || fail "failure's reason: $(cat "$work/err")"

if ! command -v gnuplot >/dev/null; then
  echo "eigenvalues script: gnuplot is not installed (scripts/setup.sh gnuplot-nox): no picture checked"
  exit 77
fi
# The list is the program's, and the picture is drawn.
AD_EXP_TPS=$program "$root/scripts/eigenvalues.sh" -n 8 -s 0.05 -o "$work/plain" > /dev/null
(cd "$work" && "$program" --spectrum 8 0.01 0.05 1 > expected 2> /dev/null)
cmp -s "$work/expected" "$work/plain/eigenvalues.txt" || fail "eigenvalues.txt is not the program's list"
[ "$(grep -vc '^#' "$work/plain/eigenvalues.txt")" = 36 ] || fail "expected 36 eigenvalues at n = 8"
head -c 8 "$work/plain/eigenvalues.png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e470d0a1a0a$' || fail "eigenvalues.png is not a PNG"
[ "$(head -c 5 "$work/plain/eigenvalues.pdf")" = "%PDF-" ] || fail "eigenvalues.pdf is not a PDF"
[ ! -e "$work/plain/rk4_boundary.txt" ] || fail "the contour table was left behind"

# The program's header goes to gnuplot as data: a quote and a backtick in it
# run nothing.
cat > "$work/odd" <<EOF2
#!/usr/bin/env bash
"$program" "\$@" | sed "1s|kernel tps4|kernel it's \\\`touch $work/ran\\\`|"
EOF2
chmod +x "$work/odd"
AD_EXP_TPS=$work/odd "$root/scripts/eigenvalues.sh" -n 8 -s 0.05 -o "$work/odd_out" > /dev/null ||
  fail "the odd header failed the script"
grep -q "kernel it's" "$work/odd_out/eigenvalues.txt" || fail "the stand-in did not change the header"
[ ! -e "$work/ran" ] || fail "text from the header ran as a command"
echo "eigenvalues script: all checks passed"
