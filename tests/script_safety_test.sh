#!/usr/bin/env bash
# The run, plot and sweep scripts against hostile surroundings: output paths
# and program paths with spaces and shell code, on both runners of the
# sweeps; transcripts and options that hold gnuplot code; links where the
# scripts write; a decimal-comma locale; two jobs in one folder; CDPATH and a
# folder named "-"; an old sweep's figures and run folders; a folder that
# cannot be written. The checks that need gnuplot, GNU parallel or a
# decimal-comma locale (made with localedef) are skipped where those are
# missing, and the test then reports itself skipped (status 77).
# Usage: tests/script_safety_test.sh path/to/ad_exp_tps
set -euo pipefail
unset CDPATH
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
work=$(mktemp -d)
trap 'chattr -i "$work/locked" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
skipped=""
skip() { echo "SKIPPED: $*" >&2; skipped+="$*; "; }
have_gnuplot=1
command -v gnuplot >/dev/null || { have_gnuplot=""; skip "gnuplot is not installed: no figure is checked"; }
scripts=$root/scripts

# A PATH without the command $1: a folder of links to every other command.
path_without() {
  local dir=$work/path_without_$1 entry command
  if [ ! -d "$dir" ]; then
    mkdir "$dir"
    IFS=: read -ra entries <<< "$PATH"
    for entry in "${entries[@]}"; do
      for command in "$entry"/*; do
        [ "${command##*/}" = "$1" ] || [ -e "$dir/${command##*/}" ] || ln -s "$command" "$dir/${command##*/}"
      done
    done
  fi
  echo "$dir"
}
# A stand-in for the program: writes the note in $work/note (if any) on its
# standard error stream, drops the leading options up to the ones the sweeps
# add (--stability, --kernel), sleeps $work/delay seconds (if set), then runs
# the program.
cat > "$work/stand_in" <<EOF
#!/usr/bin/env bash
[ ! -f "$work/note" ] || cat "$work/note" >&2
while [ \$# -gt 4 ] && [ "\$1" != --stability ] && [ "\$1" != --kernel ]; do shift; done
[ ! -f "$work/delay" ] || sleep "\$(cat "$work/delay")"
exec "$program" "\$@"
EOF
chmod +x "$work/stand_in"
base=$work/base
mkdir "$base"
(cd "$base" && "$program" 5 0.01 0.01 0.02 > transcript.txt)
data_files="numerica real realnumerica numericat realt realnumericat"
copy_base() { mkdir -p "$1"; for f in $data_files transcript.txt; do cp "$base/$f" "$1/"; done; }
rows() { awk 'NR > 2 && NF >= 7 && $4 ~ /e/' "$1" | wc -l; }

# A sweep's output path and program path with spaces and a command
# substitution, on each runner: the words reach the runs as they are, and
# nothing runs.
mkdir "$work/bin dir"
cp "$work/stand_in" "$work/bin dir/ad exp tps"
runners="xargs:$(path_without parallel)"
if command -v parallel >/dev/null; then runners="parallel:$PATH $runners"
else skip "GNU parallel is not installed: the sweeps' parallel runner is not checked"; fi
for runner in $runners; do
  name=${runner%%:*} dir=$work/paths_$name
  mkdir "$dir"
  (cd "$dir" && PATH=${runner#*:} AD_EXP_TPS="$work/bin dir/ad exp tps" \
    "$scripts/convergence.sh" -n "5 6" -s 0.01 -t 0.02 -o "$dir/P s p \$(touch PWNED)" > table 2> errors) ||
    fail "$name: the sweep failed: $(cat "$dir/errors")"
  [ "$(ls "$dir")" = "$(printf '%s\n' 'P s p $(touch PWNED)' errors table)" ] ||
    fail "$name: the sweep made: $(ls "$dir")"
  [ "$(rows "$dir/table")" = 2 ] || fail "$name: the sweep's table: $(cat "$dir/table")"
done

# Text from a transcript, a run's note or the program options is data to
# gnuplot: none of these notes runs a command.
injected=$work/INJECTED
notes=(
  "ad_exp_tps: scheme RK4\"; system \"touch $injected\"; x=\""
  "ad_exp_tps: scheme RK4 \`touch $injected\`"
  "ad_exp_tps: scheme RK4'; system 'touch $injected'; x='"
)
if [ -n "$have_gnuplot" ]; then
  for k in "${!notes[@]}"; do
    dir=$work/note_$k
    copy_base "$dir"
    { echo "${notes[$k]}"; cat "$base/transcript.txt"; } > "$dir/transcript.txt"
    "$scripts/plot.sh" "$dir" > /dev/null || fail "plot.sh with note $k failed"
    [ ! -e "$injected" ] || fail "plot.sh ran gnuplot code from the note '${notes[$k]}'"
    grep -q -F "${notes[$k]#ad_exp_tps: scheme }" <(sed "s/''/'/g" "$dir/fields_t0.gp") ||
      fail "plot.sh: the note is not in the title: $(grep 'multiplot title' "$dir/fields_t0.gp")"
    # The sweeps: the note from the runs, the program options from -a.
    printf '%s\n' "${notes[$k]}" > "$work/note"
    options="--x ${notes[$k]#ad_exp_tps: scheme }"
    AD_EXP_TPS=$work/stand_in "$scripts/convergence.sh" -n "5 6" -s 0.01 -t 0.02 -a "$options" -o "$dir/c" > /dev/null
    AD_EXP_TPS=$work/stand_in "$scripts/stability.sh" -n 5 -s "0.01 0.02" -t 0.05 -a "$options" -o "$dir/s" > /dev/null
    AD_EXP_TPS=$work/stand_in "$scripts/shape.sh" -n 5 -s 0.01 -t 0.02 -c "0.3 0.5" -a "$options" -o "$dir/m" > /dev/null
    rm "$work/note"
    [ ! -e "$injected" ] || fail "a sweep ran gnuplot code from the note or options '${notes[$k]}'"
    for picture in c/convergence s/stability m/shape; do
      [ -s "$dir/$picture.png" ] || fail "no $picture.png with note $k"
    done
  done
fi

# Links where the scripts write: replaced by the scripts' own files, and
# what they point to stays as it was.
echo "victim" > "$work/victim.txt"
mkdir "$work/victim_dir"
echo "keep" > "$work/victim_dir/keep"
check_victims() {  # what wrote
  [ "$(cat "$work/victim.txt")" = victim ] || fail "$1 wrote through a link"
  [ "$(ls "$work/victim_dir")" = keep ] || fail "$1 wrote into a linked folder: $(ls "$work/victim_dir")"
}
mkdir "$work/links_run"
ln -s ../victim.txt "$work/links_run/transcript.txt"
AD_EXP_TPS=$program RUN_DIR=$work/links_run "$scripts/run.sh" 5 0.01 0.01 0.02 > /dev/null 2>&1
check_victims run.sh
[ -f "$work/links_run/transcript.txt" ] && [ ! -L "$work/links_run/transcript.txt" ] ||
  fail "run.sh did not write its own transcript"
if [ -n "$have_gnuplot" ]; then
  for f in fields_t0.gp fields_t0.dat diagonal_final.txt fields_final.png diagonal_final.pdf; do
    ln -s ../victim.txt "$work/links_run/$f"
  done
  "$scripts/plot.sh" "$work/links_run" > /dev/null
  check_victims plot.sh
  for f in fields_t0.gp fields_t0.dat diagonal_final.txt fields_final.png diagonal_final.pdf; do
    [ -f "$work/links_run/$f" ] && [ ! -L "$work/links_run/$f" ] || fail "plot.sh did not write its own $f"
  done
fi
for sweep in "convergence n5_dt0.01 results.txt convergence.txt points.txt convergence.gp convergence.png" \
             "stability probe_n5_dt0.01 results.txt largest_steps.txt stability.txt stability.gp stability.pdf" \
             "shape mq_c0.3 shape.txt points.txt conditions.txt shape.gp shape.png"; do
  set -- $sweep
  dir=$work/links_$1
  mkdir "$dir"
  ln -s ../victim_dir "$dir/$2"
  for f in "${@:3}" jobs.txt; do ln -s ../victim.txt "$dir/$f"; done
  case $1 in
    convergence) arguments=(-n "5 6" -s 0.01 -t 0.02) ;;
    stability) arguments=(-n 5 -s "0.01 0.02" -t 0.05) ;;
    shape) arguments=(-n 5 -s 0.01 -t 0.02 -c "0.3 0.5") ;;
  esac
  AD_EXP_TPS=$program "$scripts/$1.sh" "${arguments[@]}" -o "$dir" > /dev/null
  check_victims "$1.sh"
  [ -d "$dir/$2" ] && [ ! -L "$dir/$2" ] && [ -s "$dir/$2/transcript.txt" ] || fail "$1.sh did not make its run folder $2"
  for f in "${@:3}" jobs.txt; do
    if [ -n "$have_gnuplot" ] || [[ $f != *.p[dn][fg] ]]; then
      [ -f "$dir/$f" ] && [ ! -L "$dir/$f" ] || fail "$1.sh did not write its own $f"
    fi
  done
done

# A decimal-comma locale changes nothing the scripts write: each script under
# it gives the same files as under C.
locales=$work/locales
mkdir "$locales"
if localedef -i de_DE -f UTF-8 "$locales/de_DE.UTF-8" > /dev/null 2>&1 &&
   [ "$(LOCPATH=$locales LC_ALL=de_DE.UTF-8 awk 'BEGIN {printf "%g", 0.5}')" = "0,5" ]; then
  # Every file the scripts write here, in the folder $1, by locale $2 ("env" words).
  script_files() {  # folder, env words
    local dir=$1
    shift
    copy_base "$dir/plot"
    env "$@" LOCPATH="$locales" AD_EXP_TPS="$program" RUN_DIR="$dir/run" "$scripts/run.sh" 5 0.01 0.01 0.02 > /dev/null 2>&1
    [ -z "$have_gnuplot" ] || env "$@" LOCPATH="$locales" "$scripts/plot.sh" "$dir/plot" > /dev/null
    env "$@" LOCPATH="$locales" AD_EXP_TPS="$program" "$scripts/convergence.sh" -n "5 6" -s 0.01 -t 0.02 -o "$dir/c" > /dev/null
    env "$@" LOCPATH="$locales" AD_EXP_TPS="$program" "$scripts/stability.sh" -n 5 -s "0.01 0.02" -t 0.05 -o "$dir/s" > /dev/null
    env "$@" LOCPATH="$locales" AD_EXP_TPS="$program" "$scripts/shape.sh" -n 5 -s 0.01 -t 0.02 -o "$dir/m" > /dev/null
  }
  script_files "$work/locale_C" -u LC_ALL -u LC_NUMERIC LANG=C
  for setting in "LC_ALL=de_DE.UTF-8" "LANG=de_DE.UTF-8" "LC_NUMERIC=de_DE.UTF-8"; do
    dir=$work/locale_${setting%%=*}
    script_files "$dir" -u LC_ALL -u LC_NUMERIC -u LANG "$setting"
    # run.json holds each run's date, wall time and memory.
    diff -r -q -x '*.pdf' -x '*.png' -x 'messages.txt' -x 'run.json' "$work/locale_C" "$dir" > "$work/differences" ||
      fail "under $setting the scripts wrote other files: $(head -5 "$work/differences")"
  done
else
  skip "no decimal-comma locale could be made (localedef de_DE): the locale is not checked"
fi

# Two jobs in one folder: the second is refused while the first writes, and
# the first ends as if alone.
wait_for() {  # pattern
  local k
  for k in $(seq 100); do ! compgen -G "$1" > /dev/null || return 0; sleep 0.1; done
  fail "no $1 after 10 s"
}
echo 1 > "$work/delay"
dir=$work/shared_sweep
AD_EXP_TPS=$work/stand_in "$scripts/convergence.sh" -n "5 6" -s 0.01 -t 0.02 -o "$dir" > "$work/first" 2>&1 &
first=$!
wait_for "$dir/jobs.txt"
if AD_EXP_TPS=$work/stand_in "$scripts/convergence.sh" -n "5 6" -s 0.01 -t 0.02 -a --rk4 -o "$dir" > /dev/null 2> "$work/second"; then
  fail "a second sweep into a folder in use was not refused"
fi
grep -q "another job is writing $dir" "$work/second" || fail "second sweep: $(cat "$work/second")"
wait "$first" || fail "the first sweep failed: $(cat "$work/first")"
head -1 "$dir/convergence.txt" | grep -q "forward Euler.*program options: none$" && [ "$(rows "$dir/convergence.txt")" = 2 ] ||
  fail "the first sweep's table: $(cat "$dir/convergence.txt")"
dir=$work/shared_run
AD_EXP_TPS=$work/stand_in RUN_DIR=$dir "$scripts/run.sh" 5 0.01 0.01 0.02 > /dev/null 2>&1 &
first=$!
wait_for "$dir/.transcript.*"
for second in "run.sh --rk4 5 0.01 0.01 0.02" "plot.sh $dir"; do
  set -- $second
  if AD_EXP_TPS=$program RUN_DIR=$dir "$scripts/$1" "${@:2}" > /dev/null 2> "$work/second"; then
    fail "$1 in a folder in use was not refused"
  fi
  grep -q "another job is writing $dir" "$work/second" || fail "$1 beside a run: $(cat "$work/second")"
done
wait "$first" || fail "the first run failed"
cmp -s "$dir/transcript.txt" "$base/transcript.txt" || fail "the first run's transcript was changed"
rm "$work/delay"

# CDPATH and a folder named "-": the scripts work where they are told.
places=$work/places
mkdir -p "$places/here" "$places/elsewhere/r" "$places/elsewhere/c"
echo old > "$places/elsewhere/r/numerica"
(
  cd "$places/here"
  export CDPATH=$places/elsewhere OLDPWD=$places/elsewhere
  AD_EXP_TPS=$program RUN_DIR=r "$scripts/run.sh" 5 0.01 0.01 0.02 > /dev/null 2>&1 || fail "run.sh with CDPATH failed"
  AD_EXP_TPS=$program RUN_DIR=- "$scripts/run.sh" 5 0.01 0.01 0.02 > /dev/null 2>&1 || fail "run.sh in '-' failed"
  AD_EXP_TPS=$program "$scripts/convergence.sh" -n 5 -s 0.01 -t 0.02 -o c > /dev/null 2>&1 ||
    fail "convergence.sh with CDPATH failed"
  [ -z "$have_gnuplot" ] || "$scripts/plot.sh" r > /dev/null || fail "plot.sh with CDPATH failed"
)
[ "$(cat "$places/elsewhere/r/numerica")" = old ] || fail "run.sh with CDPATH wrote in the folder CDPATH names"
for f in r/realnumericat -/realnumericat c/convergence.txt; do
  [ -s "$places/here/$f" ] || fail "no $f where the scripts were told: $(ls "$places/here" "$places/elsewhere")"
done
[ -z "$have_gnuplot" ] || [ -s "$places/here/r/fields_t0.png" ] || fail "plot.sh with CDPATH drew elsewhere"
[ -z "$(ls -A "$places/elsewhere/c")" ] && [ "$(ls -A "$places/elsewhere/r")" = numerica ] ||
  fail "the scripts wrote in the folders CDPATH names: $(ls -R "$places/elsewhere")"

# A sweep that draws nothing into an old sweep's folder (every run fails, or
# gnuplot is missing) leaves none of that sweep's figures or run folders.
echo '#!/bin/sh
exit 3' > "$work/failing"
chmod +x "$work/failing"
for case in "failing|$work/failing|$PATH" "no gnuplot|$program|$(path_without gnuplot)"; do
  IFS='|' read -r what stand_in path <<< "$case"
  dir=$work/stale_${what// /_}
  AD_EXP_TPS=$program "$scripts/convergence.sh" -n "5 6 7" -s 0.01 -t 0.02 -o "$dir" > /dev/null
  PATH=$path AD_EXP_TPS=$stand_in "$scripts/convergence.sh" -n "5 6" -s 0.01 -t 0.02 -o "$dir" > /dev/null 2>&1 || true
  for f in convergence.pdf convergence.png convergence.gp n7_dt0.01; do
    [ ! -e "$dir/$f" ] || fail "$what: an old $f is left beside the new table"
  done
  [ -s "$dir/convergence.txt" ] || fail "$what: no new table"
done

# A folder that cannot be written: the program's status, and only files that exist named.
mkdir "$work/locked"
if chattr +i "$work/locked" 2> /dev/null && ! touch "$work/locked/probe" 2> /dev/null; then
  status=0
  AD_EXP_TPS=$program RUN_DIR=$work/locked "$scripts/run.sh" 5 0.01 0.01 0.02 > /dev/null 2> "$work/err" || status=$?
  [ "$status" = 2 ] || fail "run.sh in a locked folder: status $status, not the program's 2"
  grep -q "^run.sh: .*no transcript could be written" "$work/err" && ! grep -q "transcript.txt" "$work/err" ||
    fail "run.sh in a locked folder: $(grep '^run.sh' "$work/err")"
else
  skip "no folder could be made unwritable (chattr): run.sh's status there is not checked"
fi

if [ -n "$skipped" ]; then
  echo "script safety: the other checks passed; skipped: ${skipped%; }"
  exit 77
fi
echo "script safety: all checks passed"
