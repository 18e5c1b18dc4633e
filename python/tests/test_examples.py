"""The examples run as a user runs them and draw their figures."""
import os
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
