#!/usr/bin/env bash
# Builds everything into build-test/ (or $BUILD_DIR), optimised and with the
# assert() checks on, and runs every test. The program that scripts/run.sh
# builds into build/ keeps them off.
# Usage: scripts/test.sh [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-test}

"$root/scripts/setup.sh" gnuplot-nox man-db
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON -DADV_ASSERTIONS=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
