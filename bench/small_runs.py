"""Wall and CPU time of small complete runs (n = 5 ... 30, 100 steps of 0.001,
sigma 0.01): the plain build, this program on one thread and with the
default threads, run in turn for each repetition so that all three see the
same load. Prints the medians and the two ratios the speed targets name:
default-thread wall against the plain build's, and default-thread CPU time
against the one-thread run's.

Usage: python3 bench/small_runs.py program [plain_program] [repetitions]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed_run(command, env, folder):
    """Seconds of wall time and of CPU time (user + system) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"small_runs.py: {' '.join(command)} failed (status {status})")
    return wall, usage.ru_utime + usage.ru_stime


def main():
    program = sys.argv[1]
    plain = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    default_env = dict(os.environ)
    default_env.pop("OMP_NUM_THREADS", None)
    variants = [("default", program, default_env),
                ("one", program, dict(default_env, OMP_NUM_THREADS="1"))]
    if plain:
        variants.append(("plain", plain, default_env))
    print(f"{'n':>3} {'plain wall ms':>14} {'1 thread wall/CPU ms':>21} "
          f"{'default wall/CPU ms':>20} {'wall/plain':>10} {'CPU/1 thread':>12}")
    with tempfile.TemporaryDirectory() as folder:
        for n in range(5, 31):
            arguments = [str(n), "0.01", "0.001", "0.1"]
            times = {name: [] for name, _, _ in variants}
            for _ in range(repetitions):
                for name, exe, env in variants:
                    times[name].append(timed_run([exe] + arguments, env, folder))
            med = {name: (statistics.median(w for w, _ in runs) * 1e3,
                          statistics.median(c for _, c in runs) * 1e3)
                   for name, runs in times.items()}
            plain_wall = f"{med['plain'][0]:14.1f}" if plain else f"{'-':>14}"
            ratio_wall = f"{med['default'][0] / med['plain'][0]:10.2f}" if plain else f"{'-':>10}"
            one_cpu = max(med["one"][1], 1e-3)
            print(f"{n:3d} {plain_wall} {med['one'][0]:10.1f} /{med['one'][1]:9.1f} "
                  f"{med['default'][0]:9.1f} /{med['default'][1]:9.1f} {ratio_wall} "
                  f"{med['default'][1] / one_cpu:12.2f}", flush=True)


if __name__ == "__main__":
    main()
