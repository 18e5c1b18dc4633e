#!/usr/bin/env bash
# Builds everything into build-test/ (or $BUILD_DIR), optimised and with the
# assert() checks on, and runs every test. The program that scripts/run.sh
# builds into build/ keeps them off.
# Usage: scripts/test.sh [-j jobs] [extra cmake options...]
# The build and ctest run jobs at once: -j, else $CTEST_PARALLEL_LEVEL, else
# one per processor.
set -euo pipefail
unset CDPATH  # cd takes the paths below as they are
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-test}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
case ${1:-} in
  -j) jobs=${2:?"-j needs a number"}; shift 2 ;;
  -j*) jobs=${1#-j}; shift ;;
esac
[[ $jobs =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: -j takes a positive whole number, not '$jobs'" >&2; exit 2; }

# LAPACK for the program (as scripts/build.sh); the tests, and the Python module with its tests and examples: GoogleTest,
# gnuplot and man-db for the scripts' test, pybind11, the interpreter's
# headers, NumPy, pytest, matplotlib; GNU parallel, the sweeps' runner where installed;
# meshio to read the VTK files back.
"$root/scripts/setup.sh" liblapack-dev libgtest-dev gnuplot-nox man-db pybind11-dev python3-dev python3-numpy \
  python3-pytest python3-matplotlib parallel python3-meshio
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DADV_ASSERTIONS=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
