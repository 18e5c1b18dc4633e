#!/usr/bin/env bash
# Factor against OpenBLAS's dgetrf with its AVX-512 and its AVX2 kernels, side
# by side in one sitting, and the setup of a run against a baseline build
# (bench/yardsticks.py). The baseline is the commit given (default: none),
# built beside this one.
# Usage: bench/yardsticks.sh [rounds, default 3] [n values, default 50,70,100] [baseline commit]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" libbenchmark-dev libopenblas-dev liblapacke-dev
cmake -S "$root" -B "$root/build-bench" -DADV_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" -j "$(nproc)" --target solver_benchmark ad_exp_tps >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
baseline=""
if [ -n "${3:-}" ]; then
  mkdir -p "$work/baseline" && git -C "$root" archive "$3" | tar -x -C "$work/baseline"
  cmake -S "$work/baseline" -B "$work/baseline/build" -DADV_BENCHMARKS=ON -DBUILD_TESTING=OFF \
    >/dev/null
  cmake --build "$work/baseline/build" --target ad_exp_tps solver_benchmark -j "$(nproc)" >/dev/null
  baseline="$work/baseline/build"
fi
/usr/bin/python3 "$root/bench/yardsticks.py" "$root/build-bench" "$baseline" "${1:-3}" \
  "${2:-50,70,100}"
