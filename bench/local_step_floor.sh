#!/usr/bin/env bash
# The local method's product and RK4 step against their byte floor: the
# read bandwidth (read_bandwidth) measured just before and after the step
# benchmark, the best of the two taken, and each time divided by its bytes
# at that bandwidth. Usage: bench/local_step_floor.sh BUILD_DIR [n ...]
# (BUILD_DIR configured with -DADV_BENCHMARKS=ON).
set -euo pipefail
export LC_ALL=C
build=${1:?usage: local_step_floor.sh BUILD_DIR [n ...]}
shift
before=$("$build/bench/read_bandwidth")
steps=$("$build/bench/local_step_benchmark" "$@")
after=$("$build/bench/read_bandwidth")
echo "$before"
echo "$after"
gbs=$(printf '%s\n%s\n' "$before" "$after" | awk '{for (i = 1; i <= NF; i++) if ($i == "GB/s") v = $(i - 1); if (v > best) best = v} END {print best}')
echo "$steps" | awk -v gbs="$gbs" '
  /^# threads/ {print; next}
  /^#/ {print $0 "   product/floor  step/floor"; next}
  {printf "%s %14.2f %11.2f\n", $0, ($3 / 1e3) / ($4 / (gbs * 1e9)), ($5 / 1e3) / ($6 / (gbs * 1e9))}'
