#!/usr/bin/env bash
# Installs what building and testing need, where it is missing (Debian).
# Usage: scripts/setup.sh [extra Debian packages...]
set -euo pipefail

# The Python module and its tests and examples: pybind11, the interpreter's
# headers, NumPy, pytest, matplotlib.
packages=(cmake g++ make libgtest-dev pybind11-dev python3-dev python3-numpy python3-pytest
          python3-matplotlib "$@")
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
