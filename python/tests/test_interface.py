"""The module takes NumPy's scalars, gives its results as grids, plain records and pickles,
runs in separate processes at once, and describes itself (version, signatures)."""
import concurrent.futures
import inspect
import multiprocessing
import pickle
import re

import numpy as np
import pytest

import ad_exp_tps

# name: (n, sigma, stept, tmax, keywords), each as NumPy scalars of another kind
NUMPY_SCALARS = {
    "int64 and float64": (np.int64(10), np.float64(0.01), np.float64(0.01), np.float64(0.1),
                          {"threads": np.int64(2)}),
    "int32 and float32": (np.int32(10), np.float32(0.01), np.float32(0.01), np.float32(0.1),
                          {"threads": np.int32(1)}),
    "uint8 and a float shape": (np.uint8(10), 0.01, 0.01, 0.1,
                                {"kernel": "mq", "shape": np.float64(0.2)}),
}


@pytest.mark.parametrize("name", NUMPY_SCALARS)
def test_numpy_scalars_are_read_as_python_numbers(name):
    n, sigma, stept, tmax, keywords = NUMPY_SCALARS[name]
    plain = {k: v.item() if isinstance(v, np.generic) else v for k, v in keywords.items()}
    expected = ad_exp_tps.run(int(n), float(sigma), float(stept), float(tmax), **plain)
    got = ad_exp_tps.run(n, sigma, stept, tmax, **keywords)
    assert got.e_rms == expected.e_rms and np.array_equal(got.u, expected.u)
    probe = ad_exp_tps.stability(n, sigma, stept, tmax, **keywords)
    assert probe.omega == ad_exp_tps.stability(int(n), float(sigma), float(stept), float(tmax),
                                               **plain).omega


@pytest.mark.parametrize("call", [ad_exp_tps.run, ad_exp_tps.stability])
@pytest.mark.parametrize("n, threads", [(10.0, None), (np.float64(10), None), ("10", None),
                                        (10, np.float64(2))])
def test_integers_only_where_the_program_reads_one(call, n, threads):
    with pytest.raises(TypeError, match="n must be an integer|threads"):
        call(n, 0.01, 0.01, 0.1, threads=threads)


def test_on_grid_lays_nodes_out_by_x_and_y():
    n = 7
    r = ad_exp_tps.run(n, 0.05, 0.01, 0.05)
    xs = np.linspace(0.0, 1.0, n)
    X, Y = np.meshgrid(xs, xs)
    assert np.allclose(r.on_grid("x"), X, rtol=0, atol=1e-15)
    assert np.allclose(r.on_grid("y"), Y, rtol=0, atol=1e-15)
    edge = np.ones((n, n), bool)
    edge[1:-1, 1:-1] = False
    assert np.array_equal(r.on_grid("boundary"), edge)
    # Each grid point holds the value of the node at its coordinates.
    for name in ("u0", "exact0", "u", "exact"):
        grid = r.on_grid(name)
        values = getattr(r, name)
        for k in range(n * n):
            i, j = round(r.x[k] * (n - 1)), round(r.y[k] * (n - 1))
            assert grid[j, i] == values[k]
    with pytest.raises(ValueError, match="no node array"):
        r.on_grid("error")


# What a run measures of the machine and the clock rather than computes: it differs
# between runs.
MACHINE_MEASURES = {"wall_time_seconds", "peak_memory_bytes", "date"}


def assert_same(a, b, where="record"):
    """The same plain values: dicts key by key (the machine's measures aside), arrays by
    dtype and bits, lists item by item, numbers and strings equal."""
    if isinstance(a, dict):
        assert isinstance(b, dict) and a.keys() == b.keys(), where
        for key in a:
            if key not in MACHINE_MEASURES:
                assert_same(a[key], b[key], f"{where}[{key!r}]")
    elif isinstance(a, np.ndarray):
        assert a.dtype == b.dtype and np.array_equal(a, b), where
    elif isinstance(a, (list, tuple)):
        assert len(a) == len(b), where
        for k, (x, y) in enumerate(zip(a, b)):
            assert_same(x, y, f"{where}[{k}]")
    else:
        assert a == b, where


def assert_same_record(a, b):
    assert_same(a.to_dict(), b.to_dict())


def test_record_is_plain_and_pickles():
    r = ad_exp_tps.run(8, 0.01, 0.1, 1.0, kernel="mq", shape=0.3, scheme="rk4")
    record = r.to_dict()
    assert (record["n"], record["scheme"], record["kernel"], record["shape"]) == (8, "rk4", "mq",
                                                                                 0.3)
    assert record["blown_up"] is r.blown_up and record["steps"] == r.steps
    plain = (int, float, str, bool, type(None), np.ndarray, dict)
    assert all(isinstance(value, plain) for value in record.values())
    assert_same_record(pickle.loads(pickle.dumps(r)), r)


def sweep_point(n):
    return ad_exp_tps.run(n, 0.01, 0.01, 0.1, threads=1)


@pytest.mark.parametrize("start", ["fork", "spawn"])
def test_processes_run_at_once_and_send_results_back(start):
    sizes = [8, 10, 12, 14]
    context = multiprocessing.get_context(start)
    with concurrent.futures.ProcessPoolExecutor(4, mp_context=context) as pool:
        results = list(pool.map(sweep_point, sizes))
    for n, result in zip(sizes, results):
        assert_same_record(result, sweep_point(n))


def accepted_parameters(call):
    """The parameters the function itself takes, as its TypeError lists them: names, whether
    keyword-only, and the text of each default."""
    with pytest.raises(TypeError) as refused:
        call(no_such_keyword=1)
    listed = re.search(r"1\. \((.*)\)", str(refused.value)).group(1)
    parameters, keyword_only = [], False
    for word in re.split(r", (?![^\[]*\])", listed):
        if word == "*":
            keyword_only = True
            continue
        name, _, default = word.partition(" = ")
        parameters.append((name.split(":")[0], keyword_only, default or None))
    return [p for p in parameters if p[0] != "self"]


def signature_parameters(call):
    return [(name, p.kind is inspect.Parameter.KEYWORD_ONLY,
             None if p.default is inspect.Parameter.empty else repr(p.default))
            for name, p in inspect.signature(call).parameters.items()]


@pytest.mark.parametrize("call", [ad_exp_tps.run, ad_exp_tps.stability,
                                  ad_exp_tps.RunResult.on_grid, ad_exp_tps.RunResult.to_dict])
def test_text_signatures_are_the_functions_own(call):
    """inspect.signature reads each function's text signature, and it names every
    parameter the function takes, in order, keyword-only where it is, with its default."""
    assert signature_parameters(call) == accepted_parameters(call)


def test_version():
    assert ad_exp_tps.__version__ == "1.1"
