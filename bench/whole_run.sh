#!/usr/bin/env bash
# Whole runs of the solver: setup time, time per step, total and peak memory
# for n = 20, 30, 50, 70 (sigma 0.01, stept 0.001, 100 steps), with all
# threads and with one, against the plain build of the same program (the
# first version of this repository, every routine written literally).
#
# The plain build is made by bench/plain_build.sh; where its commit is missing
# its rows are skipped.
#
# Usage: bench/whole_run.sh [largest n for the plain build, default 50]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
plain_max=${1:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fast=$("$root/scripts/build.sh")
plain=$("$root/bench/plain_build.sh" "$work")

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
