#!/usr/bin/env bash
# --nodal against --fast and against the same nodal step in NumPy + SciPy
# (bench/numpy_nodal.py, Debian's OpenBLAS), side by side in one sitting:
# the machine's read bandwidth, then for every n this program's Factor,
# forming of G and per-step times of --fast and --nodal (bench/nodal_benchmark),
# and NumPy's forming of G and per-step times of its implicit and nodal steps.
# NumPy uses as many threads as the program (OPENBLAS_NUM_THREADS =
# OMP_NUM_THREADS, default processors - 1). stept 0.0005, sigma 0.01.
#
# Usage: bench/nodal_vs_numpy.sh [n ...]      (default: 30 50 70 100)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(30 50 70 100)

"$root/scripts/setup.sh" python3-numpy python3-scipy libbenchmark-dev
cmake -S "$root" -B "$root/build-bench" -DADV_BENCHMARKS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-bench" -j "$(nproc)" --target nodal_benchmark read_bandwidth >/dev/null
threads=${OMP_NUM_THREADS:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
export OMP_NUM_THREADS=$threads OPENBLAS_NUM_THREADS=$threads

# steps per round (five rounds) and NumPy steps per size
steps_for() { case $1 in 30|50) echo 200 ;; 70) echo 100 ;; *) echo 20 ;; esac; }

"$root/build-bench/bench/read_bandwidth"
echo "== this program"
first=1
for n in "${sizes[@]}"; do
  out=$("$root/build-bench/bench/nodal_benchmark" "$(steps_for "$n")" "$n")
  if [ "$first" = 1 ]; then echo "$out"; first=0; else tail -n +3 <<<"$out"; fi
done
echo "== NumPy (steps: 5 x the program's per round)"
printf "%4s %9s %12s %9s %9s %12s %12s %10s\n" n "form G s" "implicit ms" "nodal ms" ratio "e_inf impl." "e_inf nodal" "max|diff|"
for n in "${sizes[@]}"; do
  read -r form implicit nodal _ _ e_impl e_nodal diff < <(cd "$root/bench" &&
    /usr/bin/python3 numpy_nodal.py "$n" 0.01 0.0005 $(( 5 * $(steps_for "$n") )))
  printf "%4s %9s %12s %9s %9.2f %12s %12s %10s\n" "$n" "$form" "$implicit" "$nodal" \
    "$(awk -v a="$nodal" -v b="$implicit" 'BEGIN { print a / b }')" "$e_impl" "$e_nodal" "$diff"
done
