"""cmake --install puts the module where the interpreter looks under the prefix."""
import os
import subprocess
import sys

INSTALL_DIR = os.path.join(os.path.dirname(__file__), os.pardir, "install_dir.py")


def install(prefix, destdir=None):
    env = dict(os.environ)
    if destdir is not None:
        env["DESTDIR"] = str(destdir)
    subprocess.run(["cmake", "--install", os.environ["BUILD_DIR"], "--prefix", str(prefix)],
                   check=True, capture_output=True, env=env)


def test_installed_module_imports_and_runs(tmp_path):
    """A prefix the interpreter does not search: its own layout, named in PYTHONPATH."""
    prefix = tmp_path / "prefix"
    install(prefix)
    site = prefix / "lib" / f"python{sys.version_info[0]}.{sys.version_info[1]}" / "site-packages"
    env = dict(os.environ, PYTHONPATH=str(site))
    done = subprocess.run(
        [sys.executable, "-c", "import ad_exp_tps; print(ad_exp_tps.__file__); "
                               "print(ad_exp_tps.run(5, 0.01, 0.01, 0.02))"],
        cwd=tmp_path, env=env, capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    module_file, result = done.stdout.splitlines()
    assert module_file.startswith(str(site) + "/ad_exp_tps.")
    assert result.startswith("RunResult(t=0.02")


def test_usr_local_is_where_the_interpreter_looks(tmp_path):
    """--prefix /usr/local (staged under DESTDIR) lands in a directory on sys.path."""
    install("/usr/local", destdir=tmp_path)
    found = [os.path.join(root, name)[len(str(tmp_path)):]
             for root, _, names in os.walk(tmp_path) for name in names
             if name.startswith("ad_exp_tps.") and name.endswith(".so")]
    assert len(found) == 1
    assert os.path.dirname(found[0]) in sys.path


def test_site_directory_for_each_prefix():
    home = os.path.expanduser("~")
    cases = {"/usr/local": "/usr/local/lib", "/usr": "/usr/lib", f"{home}/.local": home}
    for prefix, start in cases.items():
        relative = subprocess.run([sys.executable, INSTALL_DIR, prefix], check=True,
                                  capture_output=True, text=True).stdout.strip()
        directory = os.path.join(prefix, relative)
        assert directory.startswith(start)
        # The interpreter searches it (the user's site once it exists).
        assert directory in sys.path or directory == __import__("site").getusersitepackages()
