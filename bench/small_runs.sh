#!/usr/bin/env bash
# Small complete runs against the plain build and against one thread, wall and
# CPU time (bench/small_runs.py).
# Usage: bench/small_runs.sh [repetitions, default 7]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
program=$("$root/scripts/build.sh")
plain=$("$root/bench/plain_build.sh" "$work")
/usr/bin/python3 "$root/bench/small_runs.py" "$program" "$plain" "${1:-7}"
