#!/usr/bin/env bash
# This program exact, this program --fast and the same method in NumPy +
# SciPy (bench/numpy_step.py, Debian's OpenBLAS), side by side in one run:
# setup, time per step and peak memory at n = 30, 50, 70, 100 (sigma 0.01,
# stept 0.001), a 1000-step total at n = 50, and the machine's read
# bandwidth with the bytes a step reads. NumPy uses as many threads as the
# program (OPENBLAS_NUM_THREADS = OMP_NUM_THREADS, default processors - 1).
#
# Usage: bench/fast_vs_numpy.sh [n ...]      (default: 30 50 70 100)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(30 50 70 100)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/setup.sh" python3-numpy python3-scipy libbenchmark-dev
cmake -S "$root" -B "$root/build-bench" -DADV_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" -j "$(nproc)" --target ad_exp_tps read_bandwidth >/dev/null
program="$root/build-bench/ad_exp_tps"
threads=${OMP_NUM_THREADS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
export OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=$threads

# seconds and peak kB of one run of the program
measure() {
  (cd "$work" && /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -1)
}

# setup seconds, time-loop seconds and peak kB of one run, from the moments
# its transcript lines appear: the first progress line "0.000000" comes when
# the evolution matrix is built, the empty line when the last step is done
timed_run() {
  (cd "$work" && /usr/bin/time -f "%M" -o "$work/peak" stdbuf -oL "$@" 2>/dev/null |
    /usr/bin/python3 -c '
import sys, time
start = time.perf_counter()
loop = end = None
for line in sys.stdin:
    now = time.perf_counter()
    if loop is None and line.strip() == "0.000000":
        loop = now
    elif loop is not None and end is None and line.strip() == "":
        end = now
print(f"{loop - start:.3f} {end - loop:.4f}")'
   echo " $(cat "$work/peak")") | tr -d '\n'; echo
}

# steps timed per size: enough to dwarf the noise, few enough to finish
steps_for() { case $1 in 30|50) echo 1000 ;; 70) echo 200 ;; *) echo 50 ;; esac; }

bandwidth_line=$("$root/build-bench/bench/read_bandwidth")
echo "$bandwidth_line"
bandwidth=$(awk '{ print $(NF-3) }' <<<"$bandwidth_line")
printf "%-4s %-7s %8s %12s %9s %8s %14s\n" n mode "setup s" "per step ms" "peak MB" "steps" "floor ms/step"
for n in "${sizes[@]}"; do
  steps=$(steps_for "$n")
  tmax=$(awk -v k="$steps" 'BEGIN { printf "%.4f", (k - 0.5) * 0.001 }')
  # the bytes a step reads: the evolution matrix and the factors
  floor=$(awk -v n="$n" -v bw="$bandwidth" 'BEGIN { N = n * n; printf "%.2f", 8 * (N * (N + 6) + (N + 6) * (N + 6)) / bw / 1e6 }')
  for mode in exact fast; do
    options=(); [ "$mode" = fast ] && options=(--fast)
    read -r setup loop peak < <(timed_run "$program" "${options[@]}" "$n" 0.01 0.001 "$tmax")
    printf "%-4s %-7s %8s %12.2f %9.0f %8s %14s\n" "$n" "$mode" "$setup" \
      "$(awk -v a="$loop" -v k="$steps" 'BEGIN { print a * 1000 / k }')" \
      "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$steps" "$floor"
  done
  read -r setup per_step _ peak < <(cd "$work" && /usr/bin/python3 "$root/bench/numpy_step.py" "$n" 0.01 0.001 "$steps")
  printf "%-4s %-7s %8s %12s %9s %8s %14s\n" "$n" numpy "$setup" "$per_step" "$peak" "$steps" "$floor"
done

echo "== 1000 steps at n = 50, whole run (s)"
for mode in exact fast; do
  options=(); [ "$mode" = fast ] && options=(--fast)
  read -r total _ < <(measure "$program" "${options[@]}" 50 0.01 0.001 0.9995)
  printf "%-7s %8s\n" "$mode" "$total"
done
start=$(date +%s.%N)
(cd "$work" && /usr/bin/python3 "$root/bench/numpy_step.py" 50 0.01 0.001 1000 >/dev/null)
printf "%-7s %8.2f\n" numpy "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')"
