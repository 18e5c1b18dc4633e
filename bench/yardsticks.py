"""Factor (with its condition estimate) against OpenBLAS's dgetrf on the same
matrices, side by side in one sitting, and the setup of a run against the
same yardstick.

For each order (n = 50, 70, 100: 2506, 4906, 10006) and thread count (1 and
the default), one round runs in turn, each in a process of its own:
  Factor          this build, the vector form the processor has;
  Factor avx2     the same with AD_EXP_TPS_SIMD=avx2;
  Factor before   the baseline build's, where given;
  dgetrf 512      OpenBLAS with OPENBLAS_CORETYPE=SkylakeX (its AVX-512
                  kernels), set for that process alone;
  dgetrf 256      OpenBLAS with OPENBLAS_CORETYPE=Haswell (its AVX2 kernels).
Each figure is the median over the rounds of Google Benchmark's mean of
three; the core OpenBLAS reports it ran is printed beside its figures. Then
the setup at each n (a run with tmax 0: assembly, Factor, initial fit, data
files), this program and, where given, a baseline build, taken in turn.

Usage: python3 bench/yardsticks.py build_dir [baseline_build_dir] [rounds]
           [n values, comma separated]
(a build directory holds ad_exp_tps and bench/solver_benchmark)
"""
import csv
import io
import os
import statistics
import subprocess
import sys
import tempfile
import time

CORES = {"512": "SkylakeX", "256": "Haswell"}


def benchmark_ms(binary, name, n, threads, extra_env):
    """Real time (ms) and label of one Google Benchmark case, in its own
    process; None where the binary has no such case (an older build's sizes)."""
    env = dict(os.environ, **extra_env)
    pattern = f"^{name}/{n}/{threads}/"
    out = subprocess.run([binary, f"--benchmark_filter={pattern}", "--benchmark_format=csv"],
                         env=env, capture_output=True, text=True, check=True).stdout
    if "name," not in out:
        return None, ""
    row = next(csv.DictReader(io.StringIO(out[out.index("name,"):])))
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[row["time_unit"]]
    return float(row["real_time"]) * scale, row.get("label", "")


def setup_seconds(program, n, folder):
    start = time.perf_counter()
    subprocess.run([program, str(n), "0.01", "0.001", "0"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    build = os.path.abspath(sys.argv[1])
    bench, program = os.path.join(build, "bench/solver_benchmark"), os.path.join(build, "ad_exp_tps")
    base = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else None
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    sizes = [int(x) for x in sys.argv[4].split(",")] if len(sys.argv) > 4 else [50, 70, 100]
    baseline = os.path.join(base, "ad_exp_tps") if base else None
    default_threads = max(1, os.cpu_count() - 1)
    if "OMP_NUM_THREADS" in os.environ:
        default_threads = int(os.environ["OMP_NUM_THREADS"])
    variants = [("Factor", bench, "Factor/fast", {}),
                ("Factor avx2", bench, "Factor/fast", {"AD_EXP_TPS_SIMD": "avx2"}),
                ("dgetrf 512", bench, "Factor/openblas_dgetrf", {"OPENBLAS_CORETYPE": CORES["512"]}),
                ("dgetrf 256", bench, "Factor/openblas_dgetrf", {"OPENBLAS_CORETYPE": CORES["256"]})]
    if base:
        variants.insert(2, ("Factor before", os.path.join(base, "bench/solver_benchmark"),
                            "Factor/fast", {}))
    print(f"{'order':>6} {'threads':>7} " + " ".join(f"{v[0]:>12}" for v in variants) +
          f" {'512/Factor':>10} {'256/Factor':>10}  cores OpenBLAS ran", flush=True)
    for n in sizes:
        for threads in sorted({1, default_threads}):
            times = {v[0]: [] for v in variants}
            labels = {v[0]: set() for v in variants}
            for _ in range(rounds):
                for label, binary, name, env in variants:
                    ms, core = benchmark_ms(binary, name, n, threads, env)
                    if ms is not None:
                        times[label].append(ms)
                    if core:
                        labels[label].add(core)
            med = {k: statistics.median(v) if v else float("nan") for k, v in times.items()}
            cores = ", ".join(f"{k}: {'/'.join(sorted(labels[k]))}" for k in labels if labels[k])
            print(f"{n * n + 6:6d} {threads:7d} " +
                  " ".join(f"{med[v[0]]:10.1f}ms" for v in variants) +
                  f" {med['dgetrf 512'] / med['Factor']:10.2f}"
                  f" {med['dgetrf 256'] / med['Factor']:10.2f}  {cores}", flush=True)
    print(f"\nsetup (a run with tmax 0, {default_threads} threads), median of {rounds}:")
    print(f"{'n':>4} {'this build s':>13} {'baseline s':>11}")
    with tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            ours, base = [], []
            for _ in range(rounds):
                ours.append(setup_seconds(program, n, folder))
                if baseline:
                    base.append(setup_seconds(baseline, n, folder))
            base_text = f"{statistics.median(base):11.3f}" if base else f"{'-':>11}"
            print(f"{n:4d} {statistics.median(ours):13.3f} {base_text}", flush=True)


if __name__ == "__main__":
    main()
