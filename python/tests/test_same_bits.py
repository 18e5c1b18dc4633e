"""The module's runs give the program's values to the last bit."""
import concurrent.futures
import filecmp
import os
import threading

import numpy as np
import pytest

import ad_exp_tps
from conftest import FULL_PRECISION, read_full, run_program

# name: (program options, n, sigma, stept, tmax, module keywords, program threads, module threads)
CASES = {
    "euler": ([], 12, 0.01, 0.002, 0.03, {}, 1, 3),
    "rk4 the issue's case": (["--rk4"], 30, 0.01, 0.005, 0.4, {"scheme": "rk4"}, 4, 1),
    "fast solve": (["--fast"], 20, 0.01, 0.005, 0.1, {"fast": True}, 2, 2),
    "rk4 fast": (["--rk4", "--fast"], 9, 0.05, 0.01, 0.05,
                 {"scheme": "rk4", "fast": True}, 3, 1),
    "no steps": ([], 7, 0.05, 0.01, 0.0, {}, 1, 1),
    "end one step past tmax": ([], 4, 0.01, 0.1, 1.0, {}, 1, 2),
    "tps6": (["--kernel", "tps6"], 12, 0.01, 0.002, 0.03, {"kernel": "tps6"}, 1, 3),
    "rk4 tps8": (["--rk4", "--kernel=tps8"], 10, 0.01, 0.01, 0.1,
                 {"scheme": "rk4", "kernel": "tps8"}, 2, 1),
    "rk4 multiquadric": (["--rk4", "--kernel", "mq", "--shape", "0.2"], 14, 0.01, 0.01, 0.2,
                         {"scheme": "rk4", "kernel": "mq", "shape": 0.2}, 3, 2),
    "fast multiquadric, shape as an int": (["--fast", "--shape=1", "--kernel=mq"], 8, 0.05, 0.01,
                                           0.05, {"fast": True, "kernel": "mq", "shape": 1}, 1, 2),
    # The local method.
    "local rk4": (["--stencil", "29", "--rk4"], 30, 0.01, 0.005, 0.2,
                  {"scheme": "rk4", "stencil": 29}, 1, 3),
    "local euler, degree 2, hyperviscosity": (
        ["--stencil", "auto", "--degree=2", "--hyperviscosity", "1,0.5"], 20, 0.01, 0.002, 0.05,
        {"stencil": "auto", "degree": 2, "hyperviscosity": (1, 0.5)}, 3, 1),
    "local rk4 septic": (["--rk4", "--stencil=35", "--phs=7"], 25, 0.02, 0.01, 0.1,
                         {"scheme": "rk4", "stencil": 35, "phs": 7}, 2, 8),
    "local rk4 rotation inflow": (["--rk4", "--stencil", "29", "--flow", "rotation",
                                   "--boundary", "inflow"], 20, 0.01, 0.005, 0.1,
                                  {"scheme": "rk4", "stencil": 29, "flow": "rotation",
                                   "boundary": "inflow"}, 1, 3),
    "local swirl hyperviscosity": (["--stencil=31", "--flow=swirl", "--hyperviscosity=2,0.1"], 20,
                                   0.01, 0.002, 0.05,
                                   {"stencil": 31, "flow": "swirl", "hyperviscosity": (2, 0.1)},
                                   3, 1),
    "nodal": (["--nodal"], 10, 0.01, 0.002, 0.02, {"nodal": True}, 2, 1),
    "rk4 rotation": (["--rk4", "--flow", "rotation", "--center", "0.5,0.75"], 12, 0.01, 0.01, 0.1,
                     {"scheme": "rk4", "flow": "rotation", "center": (0.5, 0.75)}, 1, 3),
    "swirl euler": (["--flow", "swirl", "--period=1"], 9, 0.01, 0.005, 0.05,
                    {"flow": "swirl", "period": 1.0}, 3, 1),
    "nodal rk4 swirl bell": (["--rk4", "--nodal", "--flow", "swirl", "--initial", "cosine-bell",
                              "--radius", "0.3"], 10, 0.01, 0.02, 0.1,
                             {"scheme": "rk4", "nodal": True, "flow": "swirl",
                              "initial": "cosine-bell", "radius": 0.3}, 2, 1),
    "velocity inflow": (["--velocity", "-0.5,0.8", "--boundary", "inflow"], 9, 0.02, 0.005, 0.05,
                        {"velocity": (-0.5, 0.8), "boundary": "inflow"}, 1, 2),
    "nodal slotted cylinder": (["--nodal", "--initial", "slotted-cylinder", "--center", "0.4,0.5"],
                               10, 0.01, 0.002, 0.02,
                               {"nodal": True, "initial": "slotted-cylinder",
                                "center": (0.4, 0.5)}, 3, 1),
}


@pytest.mark.parametrize("name", CASES)
def test_arrays_are_the_programs(name, tmp_path, monkeypatch, capfd):
    options, n, sigma, stept, tmax, keywords, program_threads, module_threads = CASES[name]
    args = [*options, n, sigma, stept, tmax]
    done = run_program(args, tmp_path, threads=program_threads, program=FULL_PRECISION)
    assert done.returncode == 0, done.stderr

    quiet_dir = tmp_path / "module"
    quiet_dir.mkdir()
    monkeypatch.chdir(quiet_dir)
    capfd.readouterr()
    r = ad_exp_tps.run(n, sigma, stept, tmax, threads=module_threads, **keywords)
    # Neither a data file nor a line from the module (nor the --fast note).
    assert os.listdir(quiet_dir) == []
    assert capfd.readouterr() == ("", "")

    x, y, u0 = read_full(tmp_path / "numerica.full")
    exact0 = read_full(tmp_path / "real.full")[2]
    u = read_full(tmp_path / "numericat.full")[2]
    exact = read_full(tmp_path / "realt.full")[2]
    for got, want in [(r.x, x), (r.y, y), (r.u0, u0), (r.exact0, exact0), (r.u, u),
                      (r.exact, exact)]:
        assert got.dtype == np.float64
        np.testing.assert_array_equal(got.view(np.uint64), want.view(np.uint64))
    assert r.boundary.dtype == bool
    assert r.boundary.sum() == 4 * (n - 1)
    np.testing.assert_array_equal(r.boundary, (x == 0) | (x == 1) | (y == 0) | (y == 1))

    # The numbers of the transcript, as the program formats them.
    lines = done.stdout.splitlines()
    assert f"num.condi   = {r.cond:e}" in lines
    assert f"t={r.t:f}, e_rms       = {r.e_rms:f}" in lines
    assert f"t={r.t:f}, e_inf       = {r.e_inf:f}" in lines
    assert r.steps == round(r.t / stept)


def test_full_precision_program_is_the_program(tmp_path):
    """The program the arrays are held against writes what the program writes."""
    args = ["--rk4", 8, 0.02, 0.01, 0.05]
    plain, full = tmp_path / "plain", tmp_path / "full"
    plain.mkdir()
    full.mkdir()
    a = run_program(args, plain)
    b = run_program(args, full, program=FULL_PRECISION)
    assert a.returncode == b.returncode == 0
    assert a.stdout == b.stdout
    names = ["numerica", "real", "realnumerica", "numericat", "realt", "realnumericat"]
    for name in names:
        assert filecmp.cmp(plain / name, full / name, shallow=False), name
        # The full-precision file holds the same values, to the digits shown.
        x, y, value = read_full(full / f"{name}.full")
        text = "".join(f"{a:f} {b:f} {c:e}\n" for a, b, c in zip(x, y, value))
        assert text == (plain / name).read_text()


def test_every_thread_count_gives_the_same_bits():
    runs = [ad_exp_tps.run(16, 0.01, 0.004, 0.04, scheme=s, threads=k)
            for s in ("euler", "rk4") for k in (1, 2, 7)]
    for first, *others in (runs[:3], runs[3:]):
        for other in others:
            np.testing.assert_array_equal(first.u.view(np.uint64), other.u.view(np.uint64))
            assert (first.e_rms, first.e_inf, first.cond) == (other.e_rms, other.e_inf, other.cond)


def test_runs_from_several_threads_at_once_are_the_sequential_runs():
    """Each call carries its own sigma and thread count."""
    cases = [(14, sigma, 0.004, 0.08, scheme, threads) for sigma in (0.01, 0.03)
             for scheme, threads in (("euler", 1), ("rk4", 3))]
    sequential = [ad_exp_tps.run(n, s, h, t, scheme=scheme, threads=k)
                  for n, s, h, t, scheme, k in cases]
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        concurrent_runs = list(pool.map(
            lambda c: ad_exp_tps.run(*c[:4], scheme=c[4], threads=c[5]), cases))
    for alone, together in zip(sequential, concurrent_runs):
        np.testing.assert_array_equal(alone.u.view(np.uint64), together.u.view(np.uint64))


# Two calls at once: (n, sigma, stept, tmax, keywords) each.
PAIRS = {
    "euler beside rk4": ((30, 0.01, 0.001, 0.02, {}), (26, 0.01, 0.005, 0.05, {"scheme": "rk4"})),
    "two sigmas": ((24, 0.01, 0.001, 0.02, {}), (24, 0.02, 0.001, 0.02, {})),
    "two fast solves": ((28, 0.01, 0.001, 0.02, {"fast": True}),
                        (24, 0.015, 0.005, 0.05, {"scheme": "rk4", "fast": True})),
}


@pytest.mark.parametrize("name", PAIRS)
@pytest.mark.parametrize("threads", [1, 2, 4, 8])
def test_two_calls_at_once_run_side_by_side_with_the_bits_of_each_alone(name, threads):
    """Neither call waits for the other: each one's progress callback waits
    until the other's has been called, which two calls that took turns would
    never see; and each gives the bits of its call alone."""
    pair = PAIRS[name]
    alone = [ad_exp_tps.run(*c[:4], threads=threads, **c[4]) for c in pair]
    called = [threading.Event(), threading.Event()]
    saw_other = [None, None]

    def call(k):
        def progress(t, steps):
            called[k].set()
            if saw_other[k] is None:  # at the first progress line only
                saw_other[k] = called[1 - k].wait(60)
        c = pair[k]
        return ad_exp_tps.run(*c[:4], threads=threads, progress=progress, **c[4])

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        together = list(pool.map(call, (0, 1)))
    assert saw_other == [True, True]
    for one, other in zip(alone, together):
        np.testing.assert_array_equal(one.u.view(np.uint64), other.u.view(np.uint64))
        np.testing.assert_array_equal(one.u0.view(np.uint64), other.u0.view(np.uint64))
        assert (one.t, one.e_rms, one.e_inf, one.cond) == (other.t, other.e_rms, other.e_inf,
                                                           other.cond)


# name: (n, sigma, stept, tmax): just on either side of the rule, at a
# progress line (an error of 0.81 at the end, against one that outgrows the
# pulse near t = 0.69) and at the final state after one step (0.99 against
# 1.24), and a run that ends in values that are not finite.
BLOW_UPS = {
    "just sound": (20, 0.01, 0.003, 1.0),
    "blown up at a progress line": (20, 0.01, 0.0034, 1.0),
    "just sound after one step": (6, 0.01, 0.3, 0.3),
    "blown up in the final state": (8, 0.01, 0.2, 0.2),
    "not finite": (8, 0.01, 0.05, 100.0),
}


@pytest.mark.parametrize("name", BLOW_UPS)
def test_blown_up_where_the_program_warns(name, tmp_path):
    """The module's verdict is the program's warning, at the same time."""
    n, sigma, stept, tmax = BLOW_UPS[name]
    done = run_program([n, sigma, stept, tmax], tmp_path, threads=1)
    assert done.returncode == 0
    r = ad_exp_tps.run(n, sigma, stept, tmax, threads=1)
    warnings = [line for line in done.stderr.splitlines()
                if line.startswith("ad_exp_tps: warning: blown up at t = ")]
    assert r.blown_up == bool(warnings)
    if r.blown_up:
        assert warnings[0].startswith(f"ad_exp_tps: warning: blown up at t = {r.blown_up_at:f}: ")
        assert r.blown_up_at <= r.t
    else:
        assert r.blown_up_at is None


def test_arrays_are_not_copies():
    """The result owns the solver's own vectors; nothing refers to them but it."""
    r = ad_exp_tps.run(5, 0.01, 0.01, 0.02)
    for array in (r.x, r.y, r.u, r.exact):
        assert not array.flags.owndata and array.base is not None
        assert array.flags.c_contiguous


# name: (program options, n, sigma, stept, tmax, module keywords)
PROBES = {
    "euler": ([], 12, 0.01, 0.01, 0.4, {}),
    "rk4 exact below its limit": (["--rk4"], 12, 0.01, 0.01, 0.4, {"scheme": "rk4"}),
    "rk4 above its limit": (["--rk4"], 12, 0.01, 0.1, 0.4, {"scheme": "rk4"}),
    "rk4 not resolved below its limit": (["--rk4"], 26, 0.01, 0.03, 0.4, {"scheme": "rk4"}),
    "euler multiquadric": (["--kernel", "mq", "--shape", "0.2"], 12, 0.01, 0.002, 0.4,
                           {"kernel": "mq", "shape": 0.2}),
    "rk4 tps8": (["--rk4", "--kernel=tps8"], 10, 0.01, 0.05, 0.4,
                 {"scheme": "rk4", "kernel": "tps8"}),
    "euler rotation inflow": (["--flow", "rotation", "--boundary", "inflow"], 12, 0.01, 0.002, 0.25,
                              {"flow": "rotation", "boundary": "inflow"}),
    "nodal rk4 swirl": (["--nodal", "--rk4", "--flow", "swirl", "--period", "1"], 12, 0.01, 0.05,
                        0.5, {"nodal": True, "scheme": "rk4", "flow": "swirl", "period": 1.0}),
    "euler velocity bell": (["--velocity", "-1,0.5", "--initial", "cosine-bell"], 12, 0.01, 0.002,
                            0.4, {"velocity": (-1.0, 0.5), "initial": "cosine-bell"}),
    "rk4 multiquadric no step cures": (["--rk4", "--kernel", "mq", "--shape", "1"], 12, 0.01, 0.001,
                                       0.4, {"scheme": "rk4", "kernel": "mq", "shape": 1.0}),
    # The local method.
    "local rk4": (["--rk4", "--stencil", "29"], 20, 0.01, 0.005, 0.4,
                  {"scheme": "rk4", "stencil": 29}),
    "local euler rotation": (["--stencil", "13", "--degree", "2", "--flow", "rotation"], 16, 0.01,
                             0.002, 0.25, {"stencil": 13, "degree": 2, "flow": "rotation"}),
    "local rk4 no step cures": (["--rk4", "--stencil", "29"], 20, 0.01, 0.005, 40,
                                {"scheme": "rk4", "stencil": 29}),
    "local rk4 hyperviscosity": (["--rk4", "--stencil", "29", "--hyperviscosity", "2,0.05"], 20,
                                 0.01, 0.005, 40,
                                 {"scheme": "rk4", "stencil": 29, "hyperviscosity": (2, 0.05)}),
}


def round_down_to_two_digits(h):
    unit = 10.0 ** (np.floor(np.log10(h)) - 1)
    return np.floor(h / unit) * unit


@pytest.mark.parametrize("name", PROBES)
def test_stability_is_the_programs_report(name, tmp_path):
    """Every figure of the program's report, as it prints it, and nothing it
    does not print: no g or amplification it does not show."""
    options, n, sigma, stept, tmax, keywords = PROBES[name]
    done = run_program(["--stability", *options, n, sigma, stept, tmax], tmp_path)
    assert done.returncode == 0, done.stderr
    s = ad_exp_tps.stability(n, sigma, stept, tmax, **keywords)
    # The swirl's report says which operator it probed, on a line of its own.
    lines = [line for line in done.stdout.splitlines() if not line.startswith("flow swirl: ")]
    growth, amplification, omega = lines[1], lines[2], lines[3]
    if growth.startswith("growth per step g: about 1, not resolved"):
        assert np.isnan(s.g) and np.isnan(s.amplification) and not s.converged
        assert f"(estimate {s.g_estimate:.6f}, " in growth
        assert amplification.endswith(": not known, g is not resolved")
    else:
        assert s.g == s.g_estimate
        digits = growth.removeprefix("growth per step g = ").split()[0]
        assert f"{s.g:.{len(digits) - 2}f}" == digits
        assert ("not converged" not in growth) == s.converged
        assert amplification.endswith(f" = {s.amplification:.2g}")
        assert s.amplification == pytest.approx(10 ** s.log10_amplification)
    assert omega.startswith(f"largest frequency omega = {s.omega:.4g} (the operator's")
    if keywords.get("scheme") == "rk4":
        assert s.probe_step == 2 * np.sqrt(2) / s.omega
        assert lines[4].startswith(f"step limit 2 sqrt(2) / omega = {s.probe_step:.4g}, ")
    else:
        shown = lines[4].split(": stept = ")[1].split()[0]
        assert float(shown) == pytest.approx(round_down_to_two_digits(s.probe_step))
    # The step the trial runs recommend, as the program prints it.
    recommended = [line for line in lines if line.startswith("recommended stept = ")]
    if recommended:
        assert float(recommended[0].split()[3]) == s.recommended_step
    else:
        assert np.isnan(s.recommended_step)
    assert s.no_step_cures == any(line.startswith("no step cures this growth") for line in lines)
