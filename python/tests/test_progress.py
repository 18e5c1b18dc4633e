"""The progress callback and Ctrl-C, at the program's progress lines."""
import json
import subprocess
import sys
import textwrap

import pytest

import ad_exp_tps
from conftest import run_program


def progress_lines(transcript):
    """The times of the progress lines: after the t = 0 errors, up to the empty line."""
    lines = transcript.splitlines()
    first = next(i for i, line in enumerate(lines) if line.startswith("t=0.000000, e_inf")) + 1
    return lines[first:lines.index("", first)]


# name: (program options, n, sigma, stept, tmax, scheme, steps between lines)
CASES = {
    "euler": ([], 10, 0.01, 0.004, 0.4, "euler", 10),
    "rk4": (["--rk4"], 8, 0.01, 0.01, 0.25, "rk4", 2),
    "a line every step": ([], 6, 0.01, 0.05, 0.3, "euler", 1),
}


@pytest.mark.parametrize("name", CASES)
def test_called_at_every_progress_line(name, tmp_path):
    options, n, sigma, stept, tmax, scheme, interval = CASES[name]
    done = run_program([*options, n, sigma, stept, tmax], tmp_path)
    seen = []
    r = ad_exp_tps.run(n, sigma, stept, tmax, scheme=scheme,
                       progress=lambda t, steps: seen.append((t, steps)))
    assert [f"{t:f}" for t, _ in seen] == progress_lines(done.stdout)
    assert [steps for _, steps in seen] == [k * interval for k in range(len(seen))]
    assert seen[-1][1] < r.steps


class Stop(Exception):
    pass


def test_a_raising_callback_ends_the_run_and_propagates():
    calls = []

    def progress(t, steps):
        calls.append(steps)
        if len(calls) == 3:
            raise Stop(t)

    with pytest.raises(Stop) as stopped:
        ad_exp_tps.run(10, 0.01, 0.004, 0.4, scheme="rk4", progress=progress)
    assert calls == [0, 10, 20]
    assert stopped.value.args[0] == pytest.approx(0.08)
    # The solver is free again and computes as before.
    r = ad_exp_tps.run(10, 0.01, 0.004, 0.4, scheme="rk4", progress=lambda t, s: None)
    assert r.steps == 100 and not r.blown_up


@pytest.mark.parametrize("call", [ad_exp_tps.run, ad_exp_tps.stability])
def test_a_callback_that_calls_back_in_is_refused(call):
    with pytest.raises(RuntimeError, match="progress callback"):
        ad_exp_tps.run(6, 0.01, 0.01, 0.05, progress=lambda t, steps: call(5, 0.01, 0.01, 0.05))
    assert ad_exp_tps.run(6, 0.01, 0.01, 0.05).steps == 5


@pytest.mark.parametrize("with_callback", [True, False])
def test_ctrl_c_stops_the_run_at_a_progress_line(with_callback):
    """SIGINT while the solver works (without the interpreter lock) raises
    KeyboardInterrupt at the next progress line, not in the callback; the
    process then runs again. In a child process, so that a stray interrupt
    cannot reach the test runner."""
    script = textwrap.dedent("""
        import json, os, signal, sys, threading, time, traceback
        import numpy
        import ad_exp_tps

        with_callback = sys.argv[1] == "callback"

        def interrupt_soon():
            time.sleep(0.05 if with_callback else 0.2)
            os.kill(os.getpid(), signal.SIGINT)

        calls = []
        def progress(t, steps):
            calls.append(steps)
            if len(calls) == 2:
                threading.Thread(target=interrupt_soon).start()

        if not with_callback:
            threading.Thread(target=interrupt_soon).start()
        try:
            ad_exp_tps.run(30, 0.01, 0.0005, 0.5, scheme="rk4",
                           progress=progress if with_callback else None)
            print("not interrupted")
        except KeyboardInterrupt as interrupted:
            frames = [frame.name for frame in traceback.extract_tb(interrupted.__traceback__)]
            print(json.dumps({"calls": calls, "raised in": frames[-1]}))
        print("after:", ad_exp_tps.run(8, 0.01, 0.01, 0.1).steps)
    """)
    done = subprocess.run([sys.executable, "-c", script, "callback" if with_callback else "none"],
                          capture_output=True, text=True, check=False, timeout=300)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 2 and lines[1] == "after: 11"
    interrupted = json.loads(lines[0])
    assert interrupted["raised in"] == "<module>"
    # Stopped after the interrupt, before the run's end (eleven lines).
    calls = interrupted["calls"]
    if with_callback:
        assert calls[:2] == [0, 100] and len(calls) < 11
    else:
        assert calls == []
