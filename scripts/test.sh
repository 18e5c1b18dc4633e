#!/usr/bin/env bash
# Builds everything into build-test/ (or $BUILD_DIR), optimised and with the
# assert() checks on, and runs every test. The program that scripts/run.sh
# builds into build/ keeps them off.
# Usage: scripts/test.sh [extra cmake options...]
set -euo pipefail
unset CDPATH  # cd takes the paths below as they are
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-test}

# LAPACK for the program (as scripts/build.sh); the tests, and the Python module with its tests and examples: GoogleTest,
# gnuplot and man-db for the scripts' test, pybind11, the interpreter's
# headers, NumPy, pytest, matplotlib; GNU parallel, the sweeps' runner where installed;
# meshio to read the VTK files back.
"$root/scripts/setup.sh" liblapack-dev libgtest-dev gnuplot-nox man-db pybind11-dev python3-dev python3-numpy \
  python3-pytest python3-matplotlib parallel python3-meshio
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DADV_ASSERTIONS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
