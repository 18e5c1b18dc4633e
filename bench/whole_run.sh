#!/usr/bin/env bash
# Whole runs of the solver: setup time, time per step, total and peak memory
# for n = 20, 30, 50, 70 (sigma 0.01, stept 0.001, 100 steps), with all
# threads and with one, against the plain build of the same program (the
# first version of this repository, every routine written literally).
#
# The plain build is made from its commit in this clone; where that commit is
# missing (a shallow or exported copy) its rows are skipped, and a note says so.
#
# Usage: bench/whole_run.sh [largest n for the plain build, default 50]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
plain_max=${1:-50}
# The plain implementation every result is held against.
plain_commit=2a45515dd4c70c5e8dee72b0995458140d956b64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fast=$("$root/scripts/build.sh")

plain=""
if git -C "$root" cat-file -e "$plain_commit^{commit}" 2>/dev/null; then
  mkdir -p "$work/plain" && git -C "$root" archive "$plain_commit" | tar -x -C "$work/plain"
  cmake -S "$work/plain" -B "$work/plain/build" -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/plain/build" --target ad_exp_tps -j "$(nproc)" >/dev/null
  plain="$work/plain/build/ad_exp_tps"
else
  echo "whole_run.sh: commit $plain_commit (the plain build) is not in this clone:" \
       "the plain rows are skipped; only this program is timed" >&2
fi

# seconds and peak kB of one run
measure() {
  local dir="$work/run"; mkdir -p "$dir"
  (cd "$dir" && /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
}

printf "%-6s %-7s %-8s %10s %12s %10s %10s\n" n build threads "setup s" "per step ms" "total s" "peak MB"
for n in 20 30 50 70; do
  for variant in fast fast1 plain; do
    case $variant in
      fast) exe=$fast; threads=default; env_threads=() ;;
      fast1) exe=$fast; threads=1; env_threads=(OMP_NUM_THREADS=1) ;;
      plain) exe=$plain; threads=1; env_threads=()
             { [ -n "$plain" ] && [ "$n" -le "$plain_max" ]; } || continue ;;
    esac
    read -r setup _ < <(measure env "${env_threads[@]}" "$exe" "$n" 0.01 0.001 0)
    read -r total peak < <(measure env "${env_threads[@]}" "$exe" "$n" 0.01 0.001 0.1)
    per_step=$(awk -v a="$total" -v b="$setup" 'BEGIN { printf "%.1f", (a - b) * 10 }')
    printf "%-6s %-7s %-8s %10s %12s %10s %10.0f\n" "$n" "${variant%1}" "$threads" "$setup" "$per_step" "$total" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
  done
done
