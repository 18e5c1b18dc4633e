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
is_pdf() { [ "$(head -c 5 "$1" 2>/dev/null)" = "%PDF-" ]; }
check_run_pictures() {  # directory
  local image
  for image in "fields_t0 1514 527" "fields_final 1514 527" "diagonal_final 723 723"; do
    set -- $image
    [ "$(png_size "$dir/$1.png")" = "$2 $3" ] || fail "$dir/$1.png is not a $2 x $3 PNG"
    is_pdf "$dir/$1.pdf" || fail "$dir/$1.pdf is not a PDF"
  done
}
# What a figure's title says, from the gnuplot script beside it
title_of() { grep -h -e '^  set label 10 ' -e 'set multiplot title' "$1"; }

# test.sh takes its job count from -j (refused before anything is built
# when it is no positive whole number).
for jobs in "-j 0" "-j x" "-jabc"; do
  # shellcheck disable=SC2086
  if "$root/scripts/test.sh" $jobs > /dev/null 2> "$work/test_err"; then fail "test.sh $jobs ran"; fi
  grep -q "test.sh: -j takes a positive whole number" "$work/test_err" || fail "test.sh $jobs: $(cat "$work/test_err")"
done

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

# A run with an option: the transcript is the program's standard output, in
# order, with every line of its standard error stream (its note) among them.
option_run=$work/option_run
mkdir -p "$work/direct"
(cd "$work/direct" && "$program" --rk4 8 0.01 0.01 0.05 > out 2> err)
AD_EXP_TPS=$program RUN_DIR=$option_run "$root/scripts/run.sh" --rk4 8 0.01 0.01 0.05 > /dev/null 2>&1
grep -v -x -F -f "$work/direct/err" "$option_run/transcript.txt" | cmp -s - "$work/direct/out" ||
  fail "run.sh --rk4: the transcript is not the program's output in order"
while IFS= read -r line; do
  grep -q -x -F -- "$line" "$option_run/transcript.txt" || fail "run.sh --rk4 lost '$line' from the transcript"
done < "$work/direct/err"

# A stand-in for the program that says on its standard error stream what it
# ran and, at n = 8, that the run blew up, and that fails at n = 7; else it
# runs the program on the four numbers.
cat > "$work/noting" <<EOF
#!/usr/bin/env bash
n=\${@: -4:1}
echo "ad_exp_tps: scheme RK4, solve fast, kernel mq, shape 0.2" >&2
[ "\$n" != 7 ] || { echo "ad_exp_tps: cannot allocate the matrices" >&2; exit 1; }
"$program" "\${@: -4}" || exit
[ "\$n" != 8 ] || echo "ad_exp_tps: warning: blown up at t = 0.02 (made up for the test)" >&2
EOF
chmod +x "$work/noting"
noted_run=$work/noted
AD_EXP_TPS=$work/noting RUN_DIR=$noted_run "$root/scripts/run.sh" --anything 8 0.01 0.01 0.03 > /dev/null 2>&1
grep -q '^ad_exp_tps: scheme RK4, solve fast' "$noted_run/transcript.txt" || fail "run.sh did not keep the note"

if [ -n "$have_gnuplot" ]; then
  # Titles name what ran: from the note, or forward Euler without one; the
  # final figures of a run reported blown up say so, the initial one not.
  "$root/scripts/plot.sh" "$noted_run" > /dev/null
  for figure in fields_t0 fields_final diagonal_final; do
    title_of "$noted_run/$figure.gp" | grep -q "RK4, fast solve, kernel mq, c = 0.2" ||
      fail "$figure's title does not name the run: $(title_of "$noted_run/$figure.gp")"
    case $figure in fields_t0) expect="" ;; *) expect="blown up" ;; esac
    [ "$(title_of "$noted_run/$figure.gp" | grep -o "blown up" | head -1)" = "$expect" ] ||
      fail "$figure's title: expected '${expect:-no blow-up}': $(title_of "$noted_run/$figure.gp")"
  done
  "$root/scripts/plot.sh" "$option_run" > /dev/null
  if grep -q '^ad_exp_tps: scheme ' "$work/direct/err"; then  # the program names its scheme
    title_of "$option_run/diagonal_final.gp" | grep -q "[\"']RK4, " || fail "--rk4 run's title: $(title_of "$option_run/diagonal_final.gp")"
  fi
  # Another flow and initial data: named on a line of their own in every
  # title, and the cut along x = y takes the exact values at the nodes.
  flow_run=$work/flow
  RUN_DIR=$flow_run "$root/scripts/run.sh" --rk4 --flow rotation --initial cosine-bell 8 0.01 0.01 0.05 > /dev/null 2>&1
  "$root/scripts/plot.sh" "$flow_run" > /dev/null
  for figure in fields_t0 fields_final diagonal_final; do
    title_of "$flow_run/$figure.gp" | grep -q "'RK4, exact solve, kernel tps4[;']" ||
      fail "$figure's title, the scheme: $(title_of "$flow_run/$figure.gp")"
    title_of "$flow_run/$figure.gp" | grep -q "'flow rotation" ||
      fail "$figure's title, the flow: $(title_of "$flow_run/$figure.gp")"
  done
  grep -q "^# x = y, exact, at the nodes only (the run's own flow or initial data)" "$flow_run/diagonal_final.txt" ||
    fail "flow run: the diagonal's exact values are not the nodes'"
  "$root/scripts/plot.sh" "$dir" > /dev/null
  check_run_pictures
  title_of "$dir/fields_final.gp" | grep -q "forward Euler, exact solve, kernel tps4; n = 8, σ = 0.01, Δt = 0.01" ||
    fail "plain run's title: $(title_of "$dir/fields_final.gp")"
  # e_rms and e_inf to three digits, from the error file, in one notation
  # (m.mm·10^{k}, k with a minus sign), in the final fields' title and over
  # the diagonal's error panel.
  expected=$(awk '{v = $3 + 0; s += v * v; a = v < 0 ? -v : v; if (a > m) m = a}
    function sci(x,   k) {k = int(log(x) / log(10)); if (10 ^ k > x) k--
      return sprintf("%.2f·10^{%s}", x / 10 ^ k, k < 0 ? "−" (-k) : k)}
    END {print sci(sqrt(s / NR)), sci(m)}' "$dir/realnumericat")
  errors_of() { sed -E -n 's/.*e_\{rms\} = ([^,]+), e_\{∞\} = ([^"'"'"' ;]+).*/\1 \2/p' | head -1; }
  [ "$(title_of "$dir/fields_final.gp" | errors_of)" = "$expected" ] ||
    fail "fields title's errors are not $expected: $(title_of "$dir/fields_final.gp")"
  [ "$(grep -h 'set label 11 ' "$dir/diagonal_final.gp" | errors_of)" = "$expected" ] ||
    fail "diagonal's errors are not $expected: $(grep -h 'set label 11 ' "$dir/diagonal_final.gp")"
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
grep -q "^ad_exp_tps: <n> = 2 is out of range" "$dir/transcript.txt" || fail "refused run: no transcript"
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
# 8.5 cm wide at 216 pixels an inch; the height follows the title and legend.
[ -z "$have_gnuplot" ] || [ "$(png_size "$work/sweep/convergence.png" | cut -d" " -f1)" = 723 ] || fail "convergence.png"

# An unstable run is shown as such, not dropped.
AD_EXP_TPS=$program "$root/scripts/convergence.sh" -n "6" -s "0.5" -t 200 -o "$work/unstable" > "$work/table2"
awk 'NR == 3 {exit !($4 == "nan" && $6 == "nan")}' "$work/table2" || fail "unstable run not shown as nan: $(cat "$work/table2")"

# Through the stand-in: the header names what ran, the run reported blown up
# (n = 8) is marked, has no order and is not drawn, the next row's order is
# taken against the last sound row, and the failed run (n = 7) gives its
# reason, the sweep exiting 1 after writing the rest.
if AD_EXP_TPS=$work/noting "$root/scripts/convergence.sh" -n "6 7 8 10" -s 0.01 -t 0.03 -o "$work/noted_sweep" \
     > "$work/table3" 2> "$work/err3"; then
  fail "a sweep with a failed run exited 0"
fi
grep -q "n = 7, stept = 0.01 failed: ad_exp_tps: cannot allocate the matrices" "$work/err3" ||
  fail "failed run's reason: $(cat "$work/err3")"
head -1 "$work/table3" | grep -q ": RK4, fast solve, kernel mq, c = 0.2; program options: none$" ||
  fail "sweep header: $(head -1 "$work/table3")"
awk '$1 == 7 {ok7 = $4 == "failed" && $5 == "-"}
     $1 == 8 {ok8 = $5 == "-" && $7 == "-" && $8 " " $9 == "blown up"}
     $1 == 6 {e6 = $4; h6 = $3}
     $1 == 10 {ok10 = $5 == sprintf("%.2f", log(e6 / $4) / log(h6 / $3))}
     END {exit !(ok7 && ok8 && ok10)}' "$work/table3" || fail "sweep rows: $(cat "$work/table3")"
if [ -n "$have_gnuplot" ]; then
  is_pdf "$work/noted_sweep/convergence.pdf" || fail "convergence.pdf"
  [ "$(awk 'NF == 3' "$work/noted_sweep/points.txt" | cut -d' ' -f1 | tr '\n' ' ')" = "2.000000e-01 1.111111e-01 " ] ||
    fail "points drawn: $(cat "$work/noted_sweep/points.txt")"
  title_of "$work/noted_sweep/convergence.gp" | grep -q "RK4, fast solve, kernel mq, c = 0.2.*not drawn: n = 7 (failed), 8 (blown up)" ||
    fail "sweep title: $(title_of "$work/noted_sweep/convergence.gp")"
fi

# The man page renders, scripts included.
if command -v man >/dev/null; then
  MANWIDTH=400 man -l "$root/doc/ad_exp_tps.1" 2>/dev/null > "$work/man"  # wide: no word broken
  for section in "EXIT STATUS" "SEE ALSO" "ad_exp_tps-plot" "ad_exp_tps-convergence" "ad_exp_tps-stability"; do
    grep -q "$section" "$work/man" || fail "man page: no '$section'"
  done
  # Every option the program lists, and the end of the options.
  for option in $("$program" --help | grep -o -E '^ +(-[a-z], )?--[a-z0-9-]+' | grep -o -E -- '--[a-z0-9-]+') --; do
    grep -q -E -- "(^|[ ,])$option([ ,=]|$)" "$work/man" || fail "man page: no $option"
  done
else
  skip "man is not installed (scripts/setup.sh man-db): the man page is not rendered"
fi

# The installation, moved to another place and used from another directory:
# the program, its page, and the scripts, the sweeps finding the program
# beside themselves and the piece they share in share/ad_exp_tps, which is
# no command.
prefix=$work/prefix
cmake --install "$build" --prefix "$work/installed" > /dev/null
mv "$work/installed" "$prefix"
for f in bin/ad_exp_tps bin/ad_exp_tps-plot bin/ad_exp_tps-convergence bin/ad_exp_tps-stability bin/ad_exp_tps-shape \
  bin/ad_exp_tps-eigenvalues bin/ad_exp_tps-compare bin/ad_exp_tps-animate share/ad_exp_tps/plot_history.sh; do
  [ -x "$prefix/$f" ] || fail "$f not installed"
done
[ -f "$prefix/share/ad_exp_tps/sweep_common.sh" ] && [ ! -x "$prefix/share/ad_exp_tps/sweep_common.sh" ] ||
  fail "the sweeps' shared piece is not installed as a plain file"
[ "$(ls "$prefix/bin" | grep -v -c -E '^ad_exp_tps(-(plot|convergence|stability|shape|eigenvalues|compare|animate))?$')" = 0 ] ||
  fail "bin holds more than the program and its scripts: $(ls "$prefix/bin")"
# The installed scripts' help names them as installed and their defaults
# there, not the repository's.
for script in plot convergence stability shape eigenvalues compare animate; do
  "$prefix/bin/ad_exp_tps-$script" -h > "$work/help" 2>&1 || fail "ad_exp_tps-$script -h failed"
  grep -q "^usage: ad_exp_tps-$script " "$work/help" || fail "ad_exp_tps-$script -h: $(head -3 "$work/help")"
  ! grep -q -i -E "$script\.sh|repository" "$work/help" || fail "ad_exp_tps-$script -h: $(grep -i -E "$script\.sh|repository" "$work/help")"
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
  "$prefix/bin/ad_exp_tps-stability" -n 6 -s 0.01 -t 0.1 > table
  awk 'NR == 3 {exit !($1 == 6 && $3 ~ /^1\.[0-9]+$/)}' table || fail "installed stability sweep: $(cat table)"
  [ -s stability/stability.txt ] || fail "installed stability sweep did not write ./stability"
  "$prefix/bin/ad_exp_tps-shape" -n 6 -s 0.01 -t 0.02 -c "0.2 0.4" > table
  [ "$(awk '$1 ~ /^(0\.[24]|tps[468])$/ && $5 == "finite"' table | wc -l)" = 5 ] || fail "installed shape sweep: $(cat table)"
  [ -s shape/mq_c0.4/realnumericat ] || fail "installed shape sweep did not run in ./shape"
)
if [ -n "$skipped" ]; then
  echo "scripts: the other checks passed; skipped: ${skipped%; }"
  exit 77
fi
echo "scripts: all checks passed"
