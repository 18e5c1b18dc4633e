#!/usr/bin/env bash
# Installs what building the program needs (a compiler, CMake, make, and the
# header-only nanoflann and Eigen of the local method) and the
# extra Debian packages named, where they are missing. The tests add
# GoogleTest, gnuplot and man-db (scripts/test.sh); a run needs none of them.
# Usage: scripts/setup.sh [extra Debian packages...]
set -euo pipefail

packages=(cmake g++ make libnanoflann-dev libeigen3-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
