"""Node sets and the disc from Python: the program's nodes and values to the
last bit, its spacing note, and its refusals with its reasons."""
import numpy as np
import pytest

import ad_exp_tps
from conftest import FULL_PRECISION, read_full, run_program

# name: (program options, n, sigma, stept, tmax, module keywords)
CASES = {
    "halton": (["--nodes", "halton"], 9, 0.05, 0.01, 0.05, {"nodes": "halton"}),
    "jitter seed 7": (["--nodes", "jitter", "--seed", "7", "--jitter", "0.3"], 8, 0.05, 0.01, 0.05,
                      {"nodes": "jitter", "seed": 7, "jitter": 0.3}),
    "grid on the disc, rk4": (["--rk4", "--domain", "disc"], 10, 0.05, 0.01, 0.05,
                              {"scheme": "rk4", "domain": "disc"}),
    "halton on the disc, fast": (["--fast", "--nodes", "halton", "--domain", "disc"], 9, 0.05,
                                 0.01, 0.05, {"fast": True, "nodes": "halton", "domain": "disc"}),
}


@pytest.mark.parametrize("name", CASES)
def test_nodes_and_values_are_the_programs(name, tmp_path):
    options, n, sigma, stept, tmax, keywords = CASES[name]
    done = run_program([*options, n, sigma, stept, tmax], tmp_path, threads=3,
                       program=FULL_PRECISION)
    assert done.returncode == 0, done.stderr
    r = ad_exp_tps.run(n, sigma, stept, tmax, threads=1, **keywords)
    x, y, u0 = read_full(tmp_path / "numerica.full")
    u = read_full(tmp_path / "numericat.full")[2]
    for got, want in [(r.x, x), (r.y, y), (r.u0, u0), (r.u, u)]:
        np.testing.assert_array_equal(got.view(np.uint64), want.view(np.uint64))
    boundary_count = 4 * (n - 1)
    assert r.boundary.sum() == boundary_count
    assert not r.boundary[:-boundary_count].any() and r.boundary[-boundary_count:].all()
    note = f"N = {len(r.x)} ({len(r.x) - boundary_count} interior, {boundary_count} boundary), " \
           f"fill distance {r.fill_distance:.4g}, separation {r.separation:.4g}\n"
    assert note in done.stderr, done.stderr
    assert f"total(nxn) ={len(r.x)}" in done.stdout


def test_probe_on_the_disc_is_the_programs():
    s = ad_exp_tps.stability(10, 0.05, 0.01, 0.5, domain="disc", nodes="jitter", seed=2)
    assert s.converged and s.g > 1


# name: (program options, module keywords); the numbers are 10 0.01 0.01 0.1.
REFUSED = {
    "unknown node set": (["--nodes", "sobol"], {"nodes": "sobol"}),
    "unknown domain": (["--domain", "circle"], {"domain": "circle"}),
    "a seed for halton": (["--nodes", "halton", "--seed", "3"], {"nodes": "halton", "seed": 3}),
    "a jitter for the grid": (["--jitter", "0.1"], {"jitter": 0.1}),
    "a negative seed": (["--nodes", "jitter", "--seed", "-1"], {"nodes": "jitter", "seed": -1}),
    "a seed beyond 64 bits": (["--nodes", "jitter", "--seed", str(2**64)],
                              {"nodes": "jitter", "seed": 2**64}),
    "a jitter of one half": (["--nodes", "jitter", "--jitter", "0.5"],
                             {"nodes": "jitter", "jitter": 0.5}),
    "a negative jitter": (["--nodes", "jitter", "--jitter", "-0.1"],
                          {"nodes": "jitter", "jitter": -0.1}),
}


@pytest.mark.parametrize("name", REFUSED)
def test_node_choices_refused_with_the_programs_reason(name, tmp_path):
    options, keywords = REFUSED[name]
    done = run_program([*options, 10, 0.01, 0.01, 0.1], tmp_path)
    assert done.returncode == 1 and done.stdout == ""
    for call in (ad_exp_tps.run, ad_exp_tps.stability):
        with pytest.raises(ValueError) as refused:
            call(10, 0.01, 0.01, 0.1, **keywords)
        assert done.stderr == f"ad_exp_tps: {refused.value}\n"


@pytest.mark.parametrize("seed", ["7", 7.0, True])
def test_a_seed_must_be_an_int(seed):
    with pytest.raises(TypeError, match="seed"):
        ad_exp_tps.run(10, 0.01, 0.01, 0.1, nodes="jitter", seed=seed)


def test_the_cut_along_the_diagonal_is_the_programs(tmp_path):
    words = ["--rk4", "--nodes", "halton", "--domain", "disc", "--flow", "rotation",
             "--diagonal", 9, 12, 0.01, 0.01, 0.2]
    done = run_program(words, tmp_path, program=FULL_PRECISION)
    assert done.returncode == 0, done.stderr
    r = ad_exp_tps.run(12, 0.01, 0.01, 0.2, scheme="rk4", nodes="halton", domain="disc",
                       flow="rotation", diagonal=9)
    x, y, u = read_full(tmp_path / "numericat_diagonal.full")
    exact = read_full(tmp_path / "realt_diagonal.full")[2]
    for got, want in [(r.diagonal_x, x), (r.diagonal_x, y), (r.diagonal_u, u),
                      (r.diagonal_exact, exact)]:
        np.testing.assert_array_equal(got.view(np.uint64), want.view(np.uint64))
    assert r.diagonal_x[0] == 0.5 - 0.5 * 0.70710678118654752440
    assert ad_exp_tps.run(8, 0.01, 0.01, 0.05).diagonal_u is None


@pytest.mark.parametrize("points, keywords, error", [
    (1, {}, ValueError), (100001, {}, ValueError), ("9", {}, TypeError), (9.0, {}, TypeError),
    (9, {"stencil": 13, "degree": 2}, ValueError)])
def test_diagonal_refused(points, keywords, error):
    with pytest.raises(error, match="diagonal"):
        ad_exp_tps.run(8, 0.01, 0.01, 0.05, diagonal=points, **keywords)


def test_the_local_method_on_the_programs_nodes(tmp_path):
    words = ["--stencil", 13, "--degree", 2, "--rk4", "--nodes", "halton", "--domain", "disc",
             10, 0.05, 0.01, 0.05]
    done = run_program(words, tmp_path, program=FULL_PRECISION)
    assert done.returncode == 0, done.stderr
    r = ad_exp_tps.run(10, 0.05, 0.01, 0.05, scheme="rk4", stencil=13, degree=2, nodes="halton",
                       domain="disc")
    x, y, u = read_full(tmp_path / "numericat.full")
    for got, want in [(r.x, x), (r.y, y), (r.u, u)]:
        np.testing.assert_array_equal(got.view(np.uint64), want.view(np.uint64))
