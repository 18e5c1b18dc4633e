#!/usr/bin/env bash
# Builds the solver (scripts/build.sh) and runs it in run/ (or $RUN_DIR),
# where it writes its six data files and run.json (the record of what ran);
# its transcript (the standard output,
# with the program's notes and warnings from the standard error stream in the
# order they came) is kept there too, in transcript.txt, for scripts/plot.sh.
# The outputs of the previous run in that
# directory are removed first, so a refused run leaves no stale data or
# pictures behind. $AD_EXP_TPS, when set, is the program to run instead.
# The directory is locked while the run goes on: a second job there (a run
# or a plot) is refused. The transcript is written beside and renamed into
# place, so a link named transcript.txt is replaced, not written through.
#
# Usage: scripts/run.sh [program options] [n sigma stept tmax]
#        (default numbers: 20 0.01 0.001 0.3; options: build/ad_exp_tps --help)
set -euo pipefail
export LC_ALL=C
unset CDPATH
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=script_guard.sh
. "$root/scripts/script_guard.sh"

usage() {
  cat <<TEXT
usage: scripts/run.sh [program options] [n sigma stept tmax]

Builds ad_exp_tps and runs it in ${RUN_DIR:-run/} (set RUN_DIR for another
directory), after removing the previous run's data files and pictures there.
The program writes its six data files and run.json, the record of what
ran, into that directory; its transcript,
with its notes and warnings, is printed and kept in transcript.txt for
scripts/plot.sh.
Without numbers it runs the demo, n = 20, sigma = 0.01, stept = 0.001,
tmax = 0.3. Program options (before the numbers) are listed by
build/ad_exp_tps --help.
TEXT
}
case ${1:-} in -h | --help) usage; exit 0 ;; esac

# Leading option words (a '-' or '--' followed by a letter, with the value
# of the options that take one, up to a '--') go to the program as they are;
# without numbers after them the demo's are used.
options=()
while [ $# -gt 0 ] && [[ $1 =~ ^--?[A-Za-z] || $1 == -- ]]; do
  case $1 in
    --kernel | --shape | --nodes | --domain | --jitter | --seed | --diagonal)
      options+=("${@:1:2}"); shift $(($# > 1 ? 2 : 1)) ;;
    --) options+=("$1"); shift; break ;;
    *) options+=("$1"); shift ;;
  esac
done
[ $# -ne 0 ] || set -- 20 0.01 0.001 0.3

program=$(readlink -f "${AD_EXP_TPS:-$("$root/scripts/build.sh")}")  # the run changes directory
# Options that print instead of running (help, version, the growth probe,
# the spectrum) write no data file: the run directory and its last run stay
# as they are.
for option in "${options[@]}"; do
  case $option in -h | --help | --version | --stability | --spectrum) exec "$program" "${options[@]}" "$@" ;; esac
done
run_dir=$(guard_path "${RUN_DIR:-$root/run}")
mkdir -p -- "$run_dir"
cd "$run_dir"
here=$(pwd)
guard_lock "$here" run.sh
rm -f numerica real realnumerica numericat realt realnumericat diagonal_final.txt transcript.txt \
  numericat_diagonal realt_diagonal
rm -f run.json history.txt history.png history.pdf history.gp history.dat
for figure in fields_t0 fields_final diagonal_final; do
  rm -f "$figure.png" "$figure.pdf" "$figure.gp" "$figure.dat"
done
# The program's status, not tee's; without room for a transcript the run
# still goes on, to the terminal only.
transcript=$(mktemp .transcript.XXXXXX 2>/dev/null) || transcript=""
trap '[ -z "$transcript" ] || rm -f "$transcript"' EXIT
set +e
if [ -n "$transcript" ]; then
  # --record: run.json, what ran and what it gave, beside the data files.
  "$program" --record "${options[@]}" "$@" 2>&1 | tee "$transcript"
  statuses=("${PIPESTATUS[@]}")
  status=${statuses[0]}
  if [ "${statuses[1]}" -eq 0 ]; then mv -f -T "$transcript" transcript.txt && transcript=""; fi
else
  "$program" --record "${options[@]}" "$@"
  status=$?
fi
set -e
kept="its transcript is $here/transcript.txt"
[ -f transcript.txt ] || kept="no transcript could be written in $here"
if [ "$status" -eq 0 ] && [ -f realnumericat ] && [ -f transcript.txt ]; then
  echo "run.sh: data files and transcript (transcript.txt) in $here; pictures: scripts/plot.sh $here" >&2
elif [ "$status" -eq 0 ] && [ -f realnumericat ]; then
  echo "run.sh: data files in $here; $kept" >&2
elif [ "$status" -eq 0 ]; then
  echo "run.sh: no run was made; $kept" >&2
else
  echo "run.sh: the run was refused or failed (status $status); $kept" >&2
fi
exit "$status"
