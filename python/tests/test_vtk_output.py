"""--vtk: the .vtu states and the .pvd collection, read back by meshio."""
import math
import os
import tempfile
import xml.etree.ElementTree as ET

import meshio
import numpy as np
import pytest

import ad_exp_tps
from conftest import run_program

ARGS = [12, 0.01, 0.002, 0.03]
FOLDER = "12_0.01_0.002_0.03"


def read_times(folder):
    rows = [line.split() for line in open(os.path.join(folder, "times.txt"), encoding="ascii")
            if not line.startswith("#")]
    return [(int(i), int(step), float(t)) for i, step, t in rows]


def read_pvd(path):
    root = ET.parse(path).getroot()
    assert root.tag == "VTKFile" and root.get("type") == "Collection"
    return [(float(d.get("timestep")), d.get("file")) for d in root.iter("DataSet")]


def pulse(x, y, t, sigma=0.01):
    """The exact pulse in the program's order of operations, with the C library's exp."""
    dx = (x - 0.3) - t
    dy = (y - 0.3) - t
    return math.exp(-(dx * dx + dy * dy) / sigma)


def read_data_file(path):
    return np.loadtxt(path).T


@pytest.fixture(scope="module")
def module_run():
    return ad_exp_tps.run(*ARGS)


@pytest.mark.parametrize("options, count", [(["--snapshots", "4", "--vtk"], 4), (["--vtk"], 1)],
                         ids=["FourSnapshots", "FinalStateAlone"])
def test_states_read_back_with_the_run_s_values(options, count, module_run):
    with tempfile.TemporaryDirectory() as cwd:
        result = run_program([*options, *ARGS], cwd)
        assert result.returncode == 0, result.stderr
        folder = os.path.join(cwd, FOLDER)
        times = read_times(folder)
        states = read_pvd(os.path.join(folder, "states.pvd"))
        assert len(states) == count == len(times)
        assert [t for t, _ in states] == [t for _, _, t in times]
        assert states[-1][0] == module_run.t
        h = 1.0 / (ARGS[0] - 1)
        for (t, name), (index, step, _) in zip(states, times):
            mesh = meshio.read(os.path.join(folder, name))
            # The nodes in mesh order, z = 0, and the grid's squares as quadrilaterals.
            np.testing.assert_array_equal(mesh.points[:, 0], module_run.x)
            np.testing.assert_array_equal(mesh.points[:, 1], module_run.y)
            np.testing.assert_array_equal(mesh.points[:, 2], 0.0)
            assert [block.type for block in mesh.cells] == ["quad"]
            quads = mesh.cells[0].data
            assert quads.shape == ((ARGS[0] - 1) ** 2, 4)
            corners = mesh.points[quads][:, :, :2]  # cell, corner, (x, y)
            sides = np.diff(np.concatenate([corners, corners[:, :1]], axis=1), axis=1)
            np.testing.assert_allclose(np.abs(sides).sum(axis=2), h, rtol=1e-12)
            u = mesh.point_data["numerical"]
            exact = mesh.point_data["exact"]
            error = mesh.point_data["error"]
            np.testing.assert_array_equal(error, exact - u)
            np.testing.assert_array_equal(exact, [pulse(x, y, t) for x, y in zip(module_run.x,
                                                                                module_run.y)])
            if step == times[-1][1]:
                # The final state, bit for bit the module's run.
                np.testing.assert_array_equal(u, module_run.u)
                np.testing.assert_array_equal(exact, module_run.exact)
            if step == 0:
                np.testing.assert_array_equal(u, exact)  # the data themselves
            if "--snapshots" in options:
                # The snapshot's data files hold the same values, as "%e" prints them.
                x, y, printed = read_data_file(os.path.join(folder, f"numerica_{index:04d}"))
                np.testing.assert_array_equal(printed, [float(f"{v:e}") for v in u])
                x, y, printed = read_data_file(os.path.join(folder, f"realnumerica_{index:04d}"))
                np.testing.assert_array_equal(printed, [float(f"{v:e}") for v in error])


def test_rotation_run_opens_as_twenty_time_steps():
    """The demonstration: a solid-body rotation with --history --snapshots 20 --vtk."""
    args = ["--flow", "rotation", "--history", "--snapshots", "20", "--vtk", "12", "0.01", "0.01",
            "0.5"]
    r = ad_exp_tps.run(12, 0.01, 0.01, 0.5, flow="rotation")
    with tempfile.TemporaryDirectory() as cwd:
        result = run_program(args, cwd)
        assert result.returncode == 0, result.stderr
        folder = os.path.join(cwd, "12_0.01_0.01_0.5")
        states = read_pvd(os.path.join(folder, "states.pvd"))
        assert len(states) == 20
        times = [t for t, _ in states]
        assert times == sorted(times) and times[0] == 0 and times[-1] == r.t
        steps = [step for _, step, _ in read_times(folder)]
        assert steps == [round(j * r.steps / 19 + 1e-9) for j in range(20)]
        meshes = [meshio.read(os.path.join(folder, name)) for _, name in states]
        for mesh in meshes:
            assert set(mesh.point_data) == {"numerical", "exact", "error"}
            np.testing.assert_array_equal(mesh.point_data["error"],
                                          mesh.point_data["exact"] - mesh.point_data["numerical"])
        np.testing.assert_array_equal(meshes[-1].point_data["numerical"], r.u)
        np.testing.assert_array_equal(meshes[-1].point_data["exact"], r.exact)
        # The rotation carries the pulse: its crest moves between the first and a middle state.
        crest = [mesh.points[np.argmax(mesh.point_data["exact"]), :2] for mesh in meshes]
        assert np.linalg.norm(crest[10] - crest[0]) > 0.1
