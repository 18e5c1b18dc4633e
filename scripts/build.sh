#!/usr/bin/env bash
# Installs what the program's build needs (scripts/setup.sh), builds the program into
# build/ (or $BUILD_DIR) and prints the program's path, so that a script can
# say  program=$(scripts/build.sh).  Everything else goes to the standard
# error stream.
# Usage: scripts/build.sh
set -euo pipefail
unset CDPATH  # cd takes the paths below as they are
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

# LAPACK: the eigenvalues of the stability probe (libs/eigen).
"$root/scripts/setup.sh" liblapack-dev >&2
# A new build directory is configured without the tests, which need
# GoogleTest; one that scripts/test.sh configured keeps its tests.
testing=()
[ -f "$build/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
cmake -S "$root" -B "$build" "${testing[@]}" >/dev/null
cmake --build "$build" --target ad_exp_tps -j "$(nproc)" >/dev/null
echo "$build/ad_exp_tps"
