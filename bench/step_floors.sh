#!/usr/bin/env bash
# Every mode's step (exact, --fast, --nodal) beside the floor the read
# bandwidth sets in the same minute (bench/step_floors.cpp), with the load
# average before and after.
# Usage: bench/step_floors.sh [rounds, default 5] [n ..., default 50 70 100]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
[ $# -gt 0 ] && shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(50 70 100)
"$root/scripts/setup.sh" libbenchmark-dev
cmake -S "$root" -B "$root/build-bench" -DADV_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" -j "$(nproc)" --target step_floors >/dev/null
echo "uptime: $(uptime)"
"$root/build-bench/bench/step_floors" "$rounds" "${sizes[@]}"
echo "uptime: $(uptime)"
