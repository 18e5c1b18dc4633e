"""Every refusal is the right exception, with the program's own reason."""
import os
import subprocess
import sys
import textwrap

import pytest

import ad_exp_tps
from conftest import run_program

# name: (n, sigma, stept, tmax, the same numbers as the program's words)
REFUSED = {
    "n too small": (2, 0.01, 0.01, 0.1, ["2", "0.01", "0.01", "0.1"]),
    "n too large": (216, 0.01, 0.01, 0.1, ["216", "0.01", "0.01", "0.1"]),
    "n beyond int": (10**30, 0.01, 0.01, 0.1, ["1" + "0" * 30, "0.01", "0.01", "0.1"]),
    "n below int": (-10**30, 0.01, 0.01, 0.1, ["-1" + "0" * 30, "0.01", "0.01", "0.1"]),
    "stept zero": (10, 0.01, 0.0, 0.1, ["10", "0.01", "0", "0.1"]),
    "stept negative": (10, 0.01, -0.5, 0.1, ["10", "0.01", "-0.5", "0.1"]),
    "stept infinite": (10, 0.01, float("inf"), 0.1, ["10", "0.01", "inf", "0.1"]),
    "stept not a number": (10, 0.01, float("nan"), 0.1, ["10", "0.01", "nan", "0.1"]),
    "tmax infinite": (10, 0.01, 0.01, float("inf"), ["10", "0.01", "0.01", "inf"]),
    "stept too small to advance t": (10, 0.01, 1e-300, 1.0, ["10", "0.01", "1e-300", "1"]),
}


@pytest.mark.parametrize("name", REFUSED)
def test_bad_arguments_raise_the_programs_reason(name, tmp_path):
    n, sigma, stept, tmax, words = REFUSED[name]
    done = run_program(words, tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    reason = done.stderr.removeprefix("ad_exp_tps: ").removesuffix("\n")
    for call in (ad_exp_tps.run, ad_exp_tps.stability):
        with pytest.raises(ValueError) as refused:
            call(n, sigma, stept, tmax)
        assert str(refused.value) == reason


@pytest.mark.parametrize("call, keywords, error, words", [
    (ad_exp_tps.run, {"scheme": "heun"}, ValueError, "scheme"),
    (ad_exp_tps.stability, {"scheme": "RK4"}, ValueError, "scheme"),
    (ad_exp_tps.run, {"threads": 0}, ValueError, "threads"),
    (ad_exp_tps.stability, {"threads": -3}, ValueError, "threads"),
    (ad_exp_tps.run, {"progress": 5}, TypeError, "progress"),
    (ad_exp_tps.run, {"threads": 2.5}, TypeError, "threads"),
])
def test_bad_keywords(call, keywords, error, words):
    with pytest.raises(error, match=words):
        call(10, 0.01, 0.01, 0.1, **keywords)


# name: (program options, module keywords); the four numbers are 10 0.01 0.01 0.1.
KERNELS_REFUSED = {
    "unknown kernel": (["--kernel", "tps5"], {"kernel": "tps5"}),
    "mq without a shape": (["--kernel", "mq"], {"kernel": "mq"}),
    "a shape for another kernel": (["--kernel", "tps6", "--shape", "0.2"],
                                   {"kernel": "tps6", "shape": 0.2}),
    "a shape for the default kernel": (["--shape", "0.2"], {"shape": 0.2}),
    "a negative shape": (["--kernel", "mq", "--shape", "-0.5"], {"kernel": "mq", "shape": -0.5}),
    "a zero shape": (["--kernel", "mq", "--shape", "0.0"], {"kernel": "mq", "shape": 0.0}),
    "a shape not a number": (["--kernel", "mq", "--shape", "nan"],
                             {"kernel": "mq", "shape": float("nan")}),
    "an infinite shape": (["--kernel", "mq", "--shape", "inf"],
                          {"kernel": "mq", "shape": float("inf")}),
    "a shape whose square is 0": (["--kernel", "mq", "--shape", "1e-200"],
                                  {"kernel": "mq", "shape": 1e-200}),
    "a shape whose square overflows": (["--kernel", "mq", "--shape", "1e+200"],
                                       {"kernel": "mq", "shape": 1e200}),
}


@pytest.mark.parametrize("name", KERNELS_REFUSED)
def test_kernel_choices_refused_with_the_programs_reason(name, tmp_path):
    options, keywords = KERNELS_REFUSED[name]
    done = run_program([*options, 10, 0.01, 0.01, 0.1], tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    for call in (ad_exp_tps.run, ad_exp_tps.stability):
        with pytest.raises(ValueError) as refused:
            call(10, 0.01, 0.01, 0.1, **keywords)
        assert done.stderr == f"ad_exp_tps: {refused.value}\n"


# name: (program options, module keywords); the four numbers are 10 0.01 0.01 0.1.
PROBLEMS_REFUSED = {
    "unknown flow": (["--flow", "spiral"], {"flow": "spiral"}),
    "velocity with a flow": (["--flow", "swirl", "--velocity", "1,0"],
                             {"flow": "swirl", "velocity": (1.0, 0.0)}),
    "velocity not finite": (["--velocity", "nan,1"], {"velocity": (float("nan"), 1.0)}),
    "period without the swirl": (["--period", "2"], {"period": 2.0}),
    "period negative": (["--flow", "swirl", "--period", "-1"], {"flow": "swirl", "period": -1.0}),
    "unknown initial data": (["--initial", "cone"], {"initial": "cone"}),
    "centre outside": (["--center", "0.5,-0.1"], {"center": (0.5, -0.1)}),
    "radius zero": (["--initial", "cosine-bell", "--radius", "0"],
                    {"initial": "cosine-bell", "radius": 0.0}),
    "radius with the gaussian": (["--radius", "0.1"], {"radius": 0.1}),
    "unknown boundary": (["--boundary", "none"], {"boundary": "none"}),
    "nodal and fast": (["--nodal", "--fast"], {"nodal": True, "fast": True}),
}


@pytest.mark.parametrize("name", PROBLEMS_REFUSED)
def test_problem_choices_refused_with_the_programs_reason(name, tmp_path):
    options, keywords = PROBLEMS_REFUSED[name]
    done = run_program([*options, 10, 0.01, 0.01, 0.1], tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    calls = [ad_exp_tps.run] + ([] if "fast" in keywords else [ad_exp_tps.stability])
    for call in calls:
        with pytest.raises(ValueError) as refused:
            call(10, 0.01, 0.01, 0.1, **keywords)
        assert done.stderr == f"ad_exp_tps: {refused.value}\n"


def test_a_shape_must_be_a_number():
    with pytest.raises(TypeError):
        ad_exp_tps.run(10, 0.01, 0.01, 0.1, kernel="mq", shape="0.2")


# name: the program's words after --stability, the module's call.
PROBES_REFUSED = {
    "no steps": ([10, 0.01, 0.01, 0], lambda: ad_exp_tps.stability(10, 0.01, 0.01, 0.0)),
    "a step that is rounding": (
        [10, 0.01, 1e-13, 1e-5], lambda: ad_exp_tps.stability(10, 0.01, 1e-13, 1e-5)),
    "a step that overflows": (
        ["--rk4", 10, 0.01, 1e300, 1e300],
        lambda: ad_exp_tps.stability(10, 0.01, 1e300, 1e300, scheme="rk4")),
}


@pytest.mark.parametrize("name", PROBES_REFUSED)
def test_a_probe_the_program_refuses_is_refused(name, tmp_path):
    words, call = PROBES_REFUSED[name]
    done = run_program(["--stability", *words], tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    with pytest.raises(ValueError) as refused:
        call()
    # The run note (an option was given) comes first, then the refusal.
    assert done.stderr.splitlines()[-1] == f"ad_exp_tps: {refused.value}"


def test_the_interpreter_lives_on_after_a_run_that_does_not_fit():
    """Under an address-space limit 1 GiB above what the process uses, an
    n = 150 run (8 GB of matrices) is refused before anything is obtained;
    the same process then runs."""
    script = textwrap.dedent("""
        import resource
        import numpy
        import ad_exp_tps
        used = next(int(line.split()[1]) * 1024 for line in open("/proc/self/status")
                    if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (used + (1 << 30), used + (1 << 30)))
        for call in (ad_exp_tps.run, ad_exp_tps.stability):
            try:
                call(150, 0.01, 0.01, 0.1)
            except MemoryError as refused:
                print("refused:", refused)
        print("after:", ad_exp_tps.run(10, 0.01, 0.01, 0.1).steps)
    """)
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=env, check=False, timeout=120)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == 3
    for line in lines[:2]:
        assert line.startswith("refused: not enough memory: the run needs ")
        assert line.endswith("MiB are available (RLIMIT_AS)")
    assert lines[2] == "after: 11"


# The local method's refusals: name: (program options, module keywords); the
# four numbers are 10 0.01 0.01 0.1. The reason is the program's line.
LOCAL_REFUSED = {
    "stencil below the terms": (["--stencil", "15"], {"stencil": 15}),
    "stencil above the nodes": (["--stencil", "101"], {"stencil": 101}),
    "degree out of range": (["--stencil", "99", "--degree", "9"], {"stencil": 99, "degree": 9}),
    "even spline": (["--stencil", "29", "--phs", "4"], {"stencil": 29, "phs": 4}),
    "hyperviscosity order": (["--stencil", "29", "--hyperviscosity", "5,0.1"],
                             {"stencil": 29, "hyperviscosity": (5, 0.1)}),
    "degree without stencil": (["--degree", "3"], {"degree": 3}),
    "with the fast solve": (["--stencil", "29", "--fast"], {"stencil": 29, "fast": True}),
}


@pytest.mark.parametrize("name", LOCAL_REFUSED)
def test_local_refusals_give_the_programs_reason(name, tmp_path):
    options, keywords = LOCAL_REFUSED[name]
    done = run_program([*options, 10, 0.01, 0.01, 0.1], tmp_path)
    assert done.returncode == 1
    reason = done.stderr.strip().splitlines()[-1].removeprefix("ad_exp_tps: ")
    with pytest.raises(ValueError) as refused:
        ad_exp_tps.run(10, 0.01, 0.01, 0.1, **keywords)
    if name == "stencil above the nodes":
        assert "101" in str(refused.value) and "100" in reason
    else:
        assert str(refused.value) == reason
