"""run.json: what the program writes beside its files, and the same record from run()."""
import datetime
import json
import os
import re
import subprocess
import tempfile

import pytest

import ad_exp_tps
from conftest import PROGRAM, run_program

ARGS = ["12", "0.01", "0.002", "0.03"]


def program_record(words, env=None):
    with tempfile.TemporaryDirectory() as cwd:
        extra = dict(os.environ, **(env or {}))
        result = subprocess.run([PROGRAM, *words], cwd=cwd, env=extra, capture_output=True,
                                text=True, check=False)
        assert result.returncode == 0, result.stderr
        with open(os.path.join(cwd, "run.json"), encoding="ascii") as f:
            return json.load(f), result


# Each option that writes the record, and what the record then says of it.
CASES = [
    ("Record", ["--record"], {"record": True}, {}),
    ("History", ["--history"], {"history": True}, {"history": "history.txt"}),
    ("Snapshots", ["--snapshots", "3"], {"snapshots": 3},
     {"snapshots": "12_0.01_0.002_0.03"}),
    ("VtkRk4Tps6", ["--vtk", "--rk4", "--kernel", "tps6"],
     {"vtk": True, "rk4": True, "scheme": "rk4", "kernel": "tps6"},
     {"vtk": "12_0.01_0.002_0.03/states.pvd"}),
    ("RecordMq", ["--record", "--kernel=mq", "--shape", "0.5"],
     {"record": True, "kernel": "mq", "shape": 0.5}, {}),
]


@pytest.mark.parametrize("options, said, files", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_record_says_what_ran_and_what_it_gave(options, said, files):
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    record, result = program_record([*options, *ARGS],
                                    {"OMP_NUM_THREADS": "3", "AD_EXP_TPS_SIMD": "portable"})
    after = datetime.datetime.now(datetime.timezone.utc)
    version = run_program(["--version"], ".").stdout.strip()
    assert record["program"] == "ad_exp_tps"
    assert record["version"] == version
    assert record["commit"] is None or re.fullmatch(r"[0-9a-f]{40}(-modified)?", record["commit"])
    assert record["command_line"] == [*options, *ARGS]
    assert record["arguments"] == {"n": 12, "sigma": 0.01, "stept": 0.002, "tmax": 0.03}
    defaults = {"scheme": "euler", "solve": "exact", "rk4": False, "fast": False, "nodal": False,
                "kernel": "tps4", "shape": None, "history": False, "snapshots": 0, "vtk": False,
                "record": False,
                "nodes": {"set": "grid", "domain": "square", "jitter": None, "seed": None},
                "diagonal": 0,
                "problem": {"flow": "diagonal", "velocity": [1.0, 1.0], "period": 1.5,
                            "initial": "gaussian", "center": [0.3, 0.3], "radius": 0.15,
                            "boundary": "all"}}
    assert record["options"] == {**defaults, **said}
    assert record["threads"] == 3
    assert record["vector_form"] == "portable"
    # The transcript's numbers, and the module's run to the last bit.
    rk4 = said.get("rk4", False)
    r = ad_exp_tps.run(12, 0.01, 0.002, 0.03, scheme="rk4" if rk4 else "euler",
                       kernel=said.get("kernel", "tps4"), shape=said.get("shape"))
    assert f"num.condi   = {record['condition_estimate']:e}\n" in result.stdout
    assert record["condition_estimate"] == r.cond
    final = record["final"]
    assert (final["t"], final["steps"], final["e_rms"], final["e_inf"], final["blown_up"]) == \
        (r.t, r.steps, r.e_rms, r.e_inf, r.blown_up)
    assert f"t={final['t']:f}, e_rms       = {final['e_rms']:f}\n" in result.stdout
    assert 0 < record["wall_time_seconds"] < 60
    assert 1 << 20 < record["peak_memory_bytes"] < 1 << 32
    date = datetime.datetime.strptime(record["date"], "%Y-%m-%dT%H:%M:%SZ").replace(
        tzinfo=datetime.timezone.utc)
    assert before <= date <= after
    assert record["files"] == files


def test_module_returns_the_program_s_record_and_history():
    record, _ = program_record(["--history", *ARGS])
    r = ad_exp_tps.run(12, 0.01, 0.002, 0.03)
    mine = r.record
    assert mine["command_line"] is None
    for key in ("program", "version", "commit", "arguments", "condition_estimate", "final",
                "vector_form"):
        assert mine[key] == record[key], key
    assert mine["options"] == {**record["options"], "history": False}
    assert set(mine) == set(record)
    # The history, column by column, is the program's history.txt.
    with tempfile.TemporaryDirectory() as cwd:
        assert run_program(["--history", *ARGS], cwd).returncode == 0
        rows = [line.split() for line in open(os.path.join(cwd, "history.txt"), encoding="ascii")
                if not line.startswith("#")]
    names = ["t", "e_rms", "e_inf", "largest", "smallest", "mass", "exact_mass"]
    for k, name in enumerate(names):
        assert list(r.history[name]) == [float(row[k]) for row in rows], name
    assert r.history["state"] == [row[7] for row in rows]
    assert r.history["line"] == [row[8] for row in rows]
    assert r.history["line"][-1] == "final" and r.history["e_rms"][-1] == r.e_rms


def test_quotes_and_bytes_beyond_ascii_in_the_command_line_stay_valid_json():
    # The number is read from the start of the word; the rest is kept, escaped.
    record, _ = program_record(["--record", "12", "0.01", "0.002", "0.03\u00e9\"\\"])
    assert record["command_line"][-1] == "0.03\u00c3\u00a9\"\\"  # the UTF-8 bytes, one by one
    assert record["arguments"]["tmax"] == 0.03
