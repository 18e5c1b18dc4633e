"""cmake --install puts the module into the prefix's site-packages, importable from there."""
import os
import subprocess
import sys


def test_installed_module_imports_and_runs(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", os.environ["BUILD_DIR"], "--prefix", str(prefix)],
                   check=True, capture_output=True)
    site = prefix / os.environ["PYTHON_INSTALL_DIR"]
    env = dict(os.environ, PYTHONPATH=str(site))
    done = subprocess.run(
        [sys.executable, "-c", "import ad_exp_tps; print(ad_exp_tps.__file__); "
                               "print(ad_exp_tps.run(5, 0.01, 0.01, 0.02))"],
        cwd=tmp_path, env=env, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    module_file, result = done.stdout.splitlines()
    assert module_file.startswith(str(site) + "/ad_exp_tps.")
    assert result.startswith("RunResult(t=0.02")
