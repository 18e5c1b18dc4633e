#!/usr/bin/env bash
# Builds everything into build/ (the program at build/ad_exp_tps) and runs
# every test.
# Usage: scripts/test.sh [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}

"$root/scripts/setup.sh" libgtest-dev gnuplot-nox man-db
cmake -S "$root" -B "$build" -DBUILD_TESTING=ON "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest --output-on-failure -j "$(nproc)"
