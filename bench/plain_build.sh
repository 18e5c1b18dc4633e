#!/usr/bin/env bash
# Builds the plain build of this program (the first version of this
# repository, every routine written literally) into the folder given and
# prints the program's path; prints nothing, after a note on stderr, where
# that commit is not in this clone (a shallow or exported copy).
# Usage: bench/plain_build.sh folder
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=$1
# The plain implementation every result is held against.
plain_commit=2a45515dd4c70c5e8dee72b0995458140d956b64
if ! git -C "$root" cat-file -e "$plain_commit^{commit}" 2>/dev/null; then
  echo "$(basename "$0"): commit $plain_commit (the plain build) is not in this clone:" \
       "the plain rows are skipped" >&2
  exit 0
fi
mkdir -p "$folder/plain" && git -C "$root" archive "$plain_commit" | tar -x -C "$folder/plain"
cmake -S "$folder/plain" -B "$folder/plain/build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$folder/plain/build" --target ad_exp_tps -j "$(nproc)" >/dev/null
echo "$folder/plain/build/ad_exp_tps"
