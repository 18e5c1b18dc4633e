"""The module's runs give the program's values to the last bit."""
import concurrent.futures
import filecmp
import os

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
    """Each call holds the solver with its own sigma and thread count."""
    cases = [(14, sigma, 0.004, 0.08, scheme, threads) for sigma in (0.01, 0.03)
             for scheme, threads in (("euler", 1), ("rk4", 3))]
    sequential = [ad_exp_tps.run(n, s, h, t, scheme=scheme, threads=k)
                  for n, s, h, t, scheme, k in cases]
    with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
        concurrent_runs = list(pool.map(
            lambda c: ad_exp_tps.run(*c[:4], scheme=c[4], threads=c[5]), cases))
    for alone, together in zip(sequential, concurrent_runs):
        np.testing.assert_array_equal(alone.u.view(np.uint64), together.u.view(np.uint64))


def blown_up_by_rule(exact, numerical):
    if not np.isfinite(numerical).all():
        return True
    return np.abs(exact - numerical).max() > max(1.0, exact.max())


@pytest.mark.parametrize("stept, expected", [(0.001, False), (0.04, True)])
def test_blown_up_follows_the_rule(stept, expected):
    r = ad_exp_tps.run(20, 0.01, stept, 0.4)
    assert r.blown_up == expected
    assert r.blown_up == (blown_up_by_rule(r.exact, r.u) or blown_up_by_rule(r.exact0, r.u0))


def test_arrays_are_not_copies():
    """The result owns the solver's own vectors; nothing refers to them but it."""
    r = ad_exp_tps.run(5, 0.01, 0.01, 0.02)
    for array in (r.x, r.y, r.u, r.exact):
        assert not array.flags.owndata and array.base is not None
        assert array.flags.c_contiguous


def test_stability_is_the_programs(tmp_path):
    for scheme, options in [("euler", []), ("rk4", ["--rk4"])]:
        s = ad_exp_tps.stability(12, 0.01, 0.01, 0.4, scheme=scheme)
        done = run_program(["--stability", *options, 12, 0.01, 0.01, 0.4], tmp_path)
        assert done.returncode == 0
        assert s.converged
        assert s.amplification == pytest.approx(10 ** s.log10_amplification)
        if scheme == "euler":
            assert f"largest frequency omega = sqrt(2 (g - 1)) / stept = {s.omega:.4g}" in \
                done.stdout.splitlines()
            assert s.recommended_step > 0
        else:
            assert np.isnan(s.omega) and np.isnan(s.recommended_step)
        # Both report the same growth, to the digits the program shows.
        shown = next(line for line in done.stdout.splitlines() if line.startswith("growth"))
        digits = shown.split("= ")[1].split()[0]
        assert f"{s.g:.{len(digits) - 2}f}" == digits
