"""The examples run as a user runs them and draw their figures."""
import os
import shutil
import subprocess
import sys

EXAMPLES = os.environ["EXAMPLES_DIR"]


def test_convergence_study_draws_its_figure(tmp_path):
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "convergence.py"),
                           "study.pdf", "8", "12", "16"],
                          cwd=tmp_path, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path)) == ["study.pdf"]
    assert (tmp_path / "study.pdf").read_bytes().startswith(b"%PDF")
    lines = done.stdout.splitlines()
    assert len(lines) == 7 and lines[-1] == "figure: study.pdf"
    assert not any("blown up" in line for line in lines)


def test_shape_study_draws_its_figure(tmp_path):
    """At n = 12, c = 1.6 blows up: listed as such (and marked, not drawn)."""
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "shape.py"),
                           "shape.pdf", "12", "0.1", "0.2", "1.6"],
                          cwd=tmp_path, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path)) == ["shape.pdf"]
    assert (tmp_path / "shape.pdf").read_bytes().startswith(b"%PDF")
    lines = done.stdout.splitlines()
    # A header, three shapes, three thin-plate kernels, the figure.
    assert len(lines) == 8 and lines[-1] == "figure: shape.pdf"
    assert [line.split()[0] for line in lines[1:7]] == ["0.1", "0.2", "1.6", "tps4", "tps6",
                                                          "tps8"]
    assert [line.endswith("blown up") for line in lines[1:7]] == [False, False, True, False,
                                                                   False, False]


def test_node_study_draws_its_figure(tmp_path):
    """Two problems, three sets, two sizes, then the jitter fractions."""
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "nodes.py"),
                           "nodes.pdf", "8", "10"],
                          cwd=tmp_path, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path)) == ["nodes.pdf"]
    assert (tmp_path / "nodes.pdf").read_bytes().startswith(b"%PDF")
    lines = done.stdout.splitlines()
    assert len(lines) == 2 + 2 * 3 * 2 + 7 + 1 and lines[-1] == "figure: nodes.pdf"
    assert not any("blown up" in line for line in lines)
    disc = [line for line in lines if line.startswith("rotation, disc")]
    assert len(disc) == 6 and all(int(line.split()[-7]) < 100 for line in disc)


def test_swirl_example_draws_its_figure(tmp_path):
    """At T the bell is back to the time-stepping error alone, far below T/2's."""
    done = subprocess.run([sys.executable, os.path.join(EXAMPLES, "swirl.py"), "swirl.pdf", "12"],
                          cwd=tmp_path, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    assert sorted(os.listdir(tmp_path)) == ["swirl.pdf"]
    assert (tmp_path / "swirl.pdf").read_bytes().startswith(b"%PDF")
    lines = done.stdout.splitlines()
    assert len(lines) == 3 and lines[-1] == "figure: swirl.pdf"
    assert lines[0].startswith("t = 0.7500 (T/2): e_rms = ")
    assert lines[1].startswith("t = 1.5000 (T): e_rms = ")
    half, full = (float(line.split("e_rms = ")[1].split()[0]) for line in lines[:2])
    assert full < 1e-3 * half


def test_the_style_file_is_data_both_sides_read():
    """Every line of the shared style file is a comment or "name = value", and the
    examples' reader gets each value as gnuplot does (numbers, texts)."""
    sys.path.insert(0, EXAMPLES)
    import figure_style
    path = os.path.join(EXAMPLES, os.pardir, "scripts", "figure_style.gp")
    lines = [line.strip() for line in open(path, encoding="utf-8")]
    settings = [line for line in lines if line and not line.startswith("#")]
    assert len(figure_style.STYLE) == len(settings)
    if shutil.which("gnuplot"):  # it reads the same values
        done = subprocess.run(["gnuplot", "-e", f'load "{path}"; print style_column_cm, style_series_1'],
                              capture_output=True, text=True, check=True)
        column, colour = done.stderr.split()
        assert float(column) == figure_style.STYLE["column_cm"]
        assert colour == figure_style.STYLE["series_1"] == figure_style.SERIES[0]
