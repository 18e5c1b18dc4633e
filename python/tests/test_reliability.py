"""The interpreter outlives what the solver meets: memory that runs out inside
a call, a daemon thread inside run() at exit, a fork beside a running call, a
small thread stack, a decimal-comma locale. Each case runs in an interpreter
of its own, so that a crash or a hang is a failed case, not a lost suite."""
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import ad_exp_tps

PRELOAD = os.environ.get("MALLOC_FAILURE_PRELOAD", "")


def python(script, timeout=120, **env):
    """Runs script in a fresh interpreter; returns the completed process."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(script)],
                          capture_output=True, text=True, check=False, timeout=timeout,
                          env=dict(os.environ, OPENBLAS_NUM_THREADS="1", **env))


# name: (the call, the least request that fails, in bytes): the solver's
# large blocks cannot be had, the interpreter's small ones can.
NO_MEMORY = {
    "run, Factor's work space": ("ad_exp_tps.run(40, 0.01, 0.01, 0.02)", 1 << 20),
    "fast solve": ("ad_exp_tps.run(40, 0.01, 0.01, 0.02, fast=True)", 1 << 20),
    "RK4 run": ("ad_exp_tps.run(40, 0.01, 0.01, 0.02, scheme='rk4')", 1 << 20),
    "probe": ("ad_exp_tps.stability(40, 0.01, 0.01, 0.1)", 1 << 20),
}


@pytest.mark.skipif(not PRELOAD or "LD_PRELOAD" in os.environ,
                    reason="needs the malloc failure preload, and no other preload")
@pytest.mark.parametrize("name", NO_MEMORY)
def test_memory_that_runs_out_inside_a_call_is_a_memory_error(name):
    call, least = NO_MEMORY[name]
    done = python(f"""
        import ad_exp_tps
        print("buffered before the call")
        try:
            try:
                {call}
            finally:
                print("finally")
        except MemoryError as error:
            print("MemoryError:", error)
        print("after:", ad_exp_tps.run(5, 0.01, 0.01, 0.02).steps)
    """, LD_PRELOAD=PRELOAD, MALLOC_FAILURE_FROM=str(least))
    assert done.returncode == 0, done.stderr
    assert "malloc failure injected" in done.stderr
    assert "Memoria Dinamica no disponible" not in done.stderr
    assert done.stdout.splitlines() == [
        "buffered before the call", "finally",
        "MemoryError: cannot allocate memory for the run", "after: 2"]


def test_a_daemon_thread_inside_run_does_not_hold_the_exit():
    """The interpreter exits while a daemon thread's run is in its parallel
    phases; the pool is stopped between two phases or left to end with the
    process, never joined while it still works."""
    script = """
        import threading, time
        import ad_exp_tps
        started = threading.Event()
        def solve():
            ad_exp_tps.run(40, 0.01, 0.0005, 1.0, threads=4,
                           progress=lambda t, steps: started.set())
        threading.Thread(target=solve, daemon=True).start()
        started.wait(60)
        time.sleep(0.05)
        print("exiting", flush=True)
    """
    for attempt in range(6):
        done = python(script, timeout=60)
        assert done.returncode == 0 and done.stdout == "exiting\n", (attempt, done.stderr)


def test_a_fork_beside_a_running_call_leaves_the_child_a_working_module():
    done = python("""
        import os, threading
        import ad_exp_tps
        inside = threading.Event()
        def solve():
            ad_exp_tps.run(40, 0.01, 0.0005, 0.5, threads=4, progress=lambda t, s: inside.set())
        thread = threading.Thread(target=solve)
        thread.start()
        inside.wait(60)
        child = os.fork()
        if child == 0:
            os._exit(0 if ad_exp_tps.run(8, 0.01, 0.01, 0.05, threads=3).steps == 5 else 1)
        _, status = os.waitpid(child, 0)
        thread.join()
        print("child", os.waitstatus_to_exitcode(status))
    """, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "child 0\n"


def test_a_small_thread_stack_gives_the_same_results():
    done = python("""
        import threading
        import numpy as np
        import ad_exp_tps
        def calls():
            return (ad_exp_tps.run(12, 0.01, 0.01, 0.05), ad_exp_tps.run(12, 0.01, 0.01, 0.05, scheme="rk4"),
                    ad_exp_tps.stability(10, 0.01, 0.01, 0.1))
        usual = calls()
        threading.stack_size(131072)
        small = []
        thread = threading.Thread(target=lambda: small.extend(calls()))
        thread.start()
        thread.join()
        assert len(small) == 3
        for a, b in zip(usual[:2], small[:2]):
            assert np.array_equal(a.u, b.u) and a.e_rms == b.e_rms and a.cond == b.cond
        assert repr(usual[2]) == repr(small[2])
        print("same")
    """)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "same\n"


def test_a_kernel_name_with_a_nul_is_refused():
    for call in (ad_exp_tps.run, ad_exp_tps.stability):
        with pytest.raises(ValueError, match="NUL"):
            call(10, 0.01, 0.01, 0.1, kernel="tps4\0x")


def test_reprs_and_messages_keep_a_point_under_a_decimal_comma_locale(tmp_path):
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8",
                           str(tmp_path / "de_DE.UTF-8")], capture_output=True, check=False)
    if made.returncode != 0:
        pytest.skip("no decimal-comma locale could be made (localedef de_DE)")
    script = """
        import locale, sys
        import ad_exp_tps
        if sys.argv[1] == "de":
            locale.setlocale(locale.LC_ALL, "de_DE.UTF-8")
            assert locale.format_string("%g", 0.5) == "0,5"
        print(repr(ad_exp_tps.run(6, 0.01, 0.01, 0.02)))
        print(repr(ad_exp_tps.stability(6, 0.01, 0.01, 0.1)))
        for call in (lambda: ad_exp_tps.run(10, 0.01, -0.5, 0.1),
                     lambda: ad_exp_tps.run(10, 0.01, 0.01, 0.1, kernel="mq", shape=-0.5)):
            try:
                call()
            except ValueError as error:
                print(error)
    """
    outputs = [subprocess.run([sys.executable, "-c", textwrap.dedent(script), which],
                              capture_output=True, text=True, check=False,
                              env=dict(os.environ, LOCPATH=str(tmp_path)))
               for which in ("C", "de")]
    for done in outputs:
        assert done.returncode == 0, done.stderr
    assert outputs[1].stdout == outputs[0].stdout
    assert "0.5" in outputs[0].stdout
