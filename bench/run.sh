#!/usr/bin/env bash
# Every benchmark: the routines (fast, plain and, as a yardstick, OpenBLAS
# with the kernels the environment picks, then with its AVX-512 kernels),
# then whole runs against the plain build and small runs (wall and CPU
# time). Installs Google Benchmark and OpenBLAS where missing
# (benchmark-only: the program never links OpenBLAS).
# Usage: bench/run.sh [extra Google Benchmark options, e.g. --benchmark_filter=Factor]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" libbenchmark-dev libopenblas-dev liblapacke-dev
cmake -S "$root" -B "$root/build-bench" -DADV_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" -j "$(nproc)" --target solver_benchmark >/dev/null
echo "== routines (machine: $(nproc) processors; all-thread rows use the default thread count)"
"$root/build-bench/bench/solver_benchmark" "$@"
echo "== OpenBLAS again with its AVX-512 kernels (OPENBLAS_CORETYPE=SkylakeX for this process;"
echo "   each row names the core it ran)"
OPENBLAS_CORETYPE=SkylakeX "$root/build-bench/bench/solver_benchmark" --benchmark_filter=openblas "$@"
echo "== Factor beside dgetrf with both kernel sets, side by side: bench/yardsticks.sh"
echo "== whole runs"
"$root/bench/whole_run.sh"
echo "== small runs: wall against the plain build, CPU time against one thread"
"$root/bench/small_runs.sh"
echo "== exact, --fast and NumPy"; "$root/bench/fast_vs_numpy.sh"
echo "== every step beside its same-minute floor"; "$root/bench/step_floors.sh"
