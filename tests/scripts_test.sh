#!/usr/bin/env bash
# The run, plotting and convergence scripts on tiny cases, the man page and
# the installation. Installs nothing: the checks that need gnuplot or man are
# skipped, with a message, where those are missing (scripts/setup.sh installs
# them), and the test then reports itself skipped (status 77).
# Usage: tests/scripts_test.sh path/to/ad_exp_tps build-directory
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skipped=""
skip() { echo "SKIPPED: $*" >&2; skipped+="$*; "; }
have_gnuplot=1
command -v gnuplot >/dev/null ||
  { have_gnuplot=""; skip "gnuplot is not installed (scripts/setup.sh gnuplot-nox): no picture is checked"; }
data_files="numerica real realnumerica numericat realt realnumericat"

# width and height of a PNG file, or nothing if it is not one
png_size() {
  local bytes; bytes=$(head -c 24 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "${bytes:0:16}" = "89504e470d0a1a0a" ] || return 0
  echo "$((16#${bytes:32:8})) $((16#${bytes:40:8}))"
}
check_run_pictures() {  # directory
  local image
  for image in "fields_t0.png 1514 561" "fields_final.png 1514 561" "diagonal_final.png 723 553"; do
    set -- $image
    [ "$(png_size "$dir/$1")" = "$2 $3" ] || fail "$dir/$1 is not a $2 x $3 PNG"
  done
}

# run.sh: help, a run in its own directory, and what it says at the end.
"$root/scripts/run.sh" --help | grep -q "usage: scripts/run.sh" || fail "run.sh --help"
dir=$work/run
AD_EXP_TPS=$program RUN_DIR=$dir "$root/scripts/run.sh" 8 0.01 0.01 0.05 > "$work/out" 2> "$work/err"
cmp -s "$work/out" "$dir/transcript.txt" || fail "run.sh did not keep its transcript"
grep -q "transcript.*in $dir" "$work/err" || fail "run.sh did not say where its files are: $(cat "$work/err")"
cp "$dir/transcript.txt" "$work/run8.txt"
# Options that only print leave the last run's files and transcript alone.
AD_EXP_TPS=$program RUN_DIR=$dir "$root/scripts/run.sh" --version | grep -q "^ad_exp_tps " ||
  fail "run.sh --version did not print the version"
[ -f "$dir/realnumericat" ] && cmp -s "$dir/transcript.txt" "$work/run8.txt" ||
  fail "run.sh --version touched the last run"

if [ -n "$have_gnuplot" ]; then
  "$root/scripts/plot.sh" "$dir" > /dev/null
  check_run_pictures
  # The exact pulse along the diagonal: a fine curve through every diagonal
  # node's exact value, with its crest (height 1 at x = y = 0.3 + t = 0.35)
  # drawn even though no node lies there; then the numerical node values.
  diagonal=$dir/diagonal_final.txt
  awk '$1 == $2 {print $1, $3}' "$dir/realt" > "$work/exact_nodes"
  awk 'FNR == 1 {file++} file == 1 {exact[$1] = $2; next}
       /^#/ {block++; next} NF == 2 && block == 1 {k++; if ($2 > top) {top = $2; at = $1}
                                                   if ($1 in exact) {d = $2 - exact[$1]; if (d < 0) d = -d
                                                                     if (d > 1e-5) bad++; found++}}
       END {if (k < 500 || found != 8 || bad || top < 0.9999 || at < 0.348 || at > 0.352) {
              printf "curve points %d, nodes found %d, off %d, crest %g at %g\n", k, found, bad, top, at; exit 1}}' \
    "$work/exact_nodes" "$diagonal" || fail "exact curve along the diagonal"
  awk '$1 == $2 {print $1, $3}' "$dir/numericat" | sort -g > "$work/numerical_nodes"
  awk '/^#/ {block++; next} block == 2 && NF == 2' "$diagonal" | cmp -s - "$work/numerical_nodes" ||
    fail "numerical values along the diagonal"

  # Without a transcript the parameters are unknown: exact values at the nodes only.
  mkdir -p "$work/bare"
  for f in $data_files; do cp "$dir/$f" "$work/bare/"; done
  "$root/scripts/plot.sh" "$work/bare" > /dev/null
  (dir=$work/bare; check_run_pictures)
  grep -q "no transcript" "$work/bare/diagonal_final.txt" || fail "bare run: diagonal data not marked"
  [ "$(awk '/^#/ {block++; next} block == 1 && NF == 2' "$work/bare/diagonal_final.txt" | wc -l)" = 8 ] ||
    fail "bare run: exact values not at the 8 diagonal nodes"
fi

# Stale outputs: a refused run in the same directory leaves only its
# transcript; data from another run beside a transcript is not plotted.
if AD_EXP_TPS=$program RUN_DIR=$dir "$root/scripts/run.sh" 2 0.01 0.01 0.05 > /dev/null 2>&1; then
  fail "run.sh reported success for a refused run"
fi
grep -q "^ERROR" "$dir/transcript.txt" || fail "refused run: no transcript"
for f in $data_files diagonal_final.txt {fields_t0,fields_final,diagonal_final}.{png,pdf,gp}; do
  [ ! -e "$dir/$f" ] || fail "refused run left a stale $f"
done
AD_EXP_TPS=$program RUN_DIR=$work/six "$root/scripts/run.sh" 6 0.01 0.01 0.05 > /dev/null 2>&1
for case in "no data file|$dir|$dir/transcript.txt" \
            "no complete run|$work/six|$dir/transcript.txt" \
            "is for n = 8 but|$work/six|$work/run8.txt"; do
  IFS='|' read -r message data transcript <<< "$case"
  if "$root/scripts/plot.sh" "$data" "$transcript" > /dev/null 2> "$work/err"; then
    fail "plot.sh plotted $data with $transcript"
  fi
  grep -q "$message" "$work/err" || fail "plot.sh: expected '$message', got: $(cat "$work/err")"
done
[ ! -e "$work/six/fields_t0.png" ] || fail "plot.sh wrote a picture of mismatched data"

# A convergence sweep through a stand-in that records what each run is given
# and then runs the program on the four numbers: the program options come
# first, and the runs going at once share the cores.
cat > "$work/recorder" <<EOF
#!/usr/bin/env bash
echo "\$OMP_NUM_THREADS \$*" >> "$work/calls"
exec "$program" "\${@: -4}"
EOF
chmod +x "$work/recorder"
AD_EXP_TPS=$work/recorder "$root/scripts/convergence.sh" -n "6 8 10" -s "0.01" -t 0.03 -a "--alpha -b" \
  -o "$work/sweep" > "$work/table"
[ "$(head -1 "$work/table")" = "# errors at the final time (tmax = 0.03), sigma = 0.01: forward Euler, exact solve, kernel tps4; program options: --alpha -b" ] ||
  fail "table's first line: $(head -1 "$work/table")"
[ "$(sed -n 2p "$work/table" | tr -s ' ' | sed 's/^ //')" = "n stept h e_rms order e_inf order" ] || fail "table header"
[ "$(grep -c 'wrote' "$work/table")" = 1 ] || fail "sweep did not report its files"
rows=$(awk 'NR > 2 && NF == 7' "$work/table")
[ "$(echo "$rows" | wc -l)" = 3 ] || fail "expected three rows: $rows"
echo "$rows" | awk '{ if ($4 !~ /^[0-9.]+e[-+][0-9]+$/ || $6 !~ /^[0-9.]+e[-+][0-9]+$/) exit 1 }' || fail "non-finite errors: $rows"
[ "$(echo "$rows" | awk 'NR == 1 {print $5}')" = "-" ] || fail "first row has no order"
cores=$(nproc)
share=$((cores / (cores < 3 ? cores : 3)))
sort "$work/calls" | diff - <(printf "$share --alpha -b %s 0.01 0.01 0.03\n" 10 6 8) > /dev/null ||
  fail "runs were given (expected $share threads each): $(cat "$work/calls")"
[ -z "$have_gnuplot" ] || [ "$(png_size "$work/sweep/convergence.png")" = "723 765" ] || fail "convergence.png"

# An unstable run is shown as such, not dropped.
AD_EXP_TPS=$program "$root/scripts/convergence.sh" -n "6" -s "0.5" -t 200 -o "$work/unstable" > "$work/table2"
awk 'NR == 3 {exit !($4 == "nan" && $6 == "nan")}' "$work/table2" || fail "unstable run not shown as nan: $(cat "$work/table2")"

# The man page renders, scripts included.
if command -v man >/dev/null; then
  man -l "$root/doc/ad_exp_tps.1" 2>/dev/null > "$work/man"
  for section in "EXIT STATUS" "SEE ALSO" "ad_exp_tps-plot" "ad_exp_tps-convergence"; do
    grep -q "$section" "$work/man" || fail "man page: no '$section'"
  done
else
  skip "man is not installed (scripts/setup.sh man-db): the man page is not rendered"
fi

# The installation, used from another directory: the program, its page, and
# the two scripts, the sweep finding the program beside itself.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
for f in bin/ad_exp_tps bin/ad_exp_tps-plot bin/ad_exp_tps-convergence; do
  [ -x "$prefix/$f" ] || fail "$f not installed"
done
[ -f "$prefix/share/man/man1/ad_exp_tps.1" ] || fail "man page not installed"
mkdir -p "$work/elsewhere"
(
  cd "$work/elsewhere"
  unset AD_EXP_TPS
  "$prefix/bin/ad_exp_tps" 8 0.01 0.01 0.05 > transcript.txt
  if [ -n "$have_gnuplot" ]; then
    "$prefix/bin/ad_exp_tps-plot" > /dev/null
    dir=. check_run_pictures
  fi
  "$prefix/bin/ad_exp_tps-convergence" -n "6 8" -s 0.01 -t 0.03 > table
  [ "$(awk 'NR > 2 && NF == 7' table | wc -l)" = 2 ] || fail "installed sweep: $(cat table)"
  [ -s convergence/n8_dt0.01/realnumericat ] || fail "installed sweep did not run in ./convergence"
)
if [ -n "$skipped" ]; then
  echo "scripts: the other checks passed; skipped: ${skipped%; }"
  exit 77
fi
echo "scripts: all checks passed"
