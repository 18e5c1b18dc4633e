#!/usr/bin/env bash
# Builds the solver into build/ and runs it in run/ (or $RUN_DIR), where its
# six data files are written; the transcript is also kept there, in
# transcript.txt, for scripts/plot.sh.
# Usage: scripts/run.sh [n sigma stept tmax]    (default: 20 0.01 0.001 0.3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -ne 0 ] && [ $# -ne 4 ]; then
  echo "usage: scripts/run.sh [n sigma stept tmax]" >&2
  exit 2
fi
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" --target ad_exp_tps -j "$(nproc)" >/dev/null

run_dir=${RUN_DIR:-$root/run}
mkdir -p "$run_dir"
cd "$run_dir"
if [ $# -eq 0 ]; then set -- 20 0.01 0.001 0.3; fi
"$root/build/ad_exp_tps" "$@" | tee transcript.txt
