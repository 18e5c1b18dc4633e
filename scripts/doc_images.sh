#!/usr/bin/env bash
# Draws every figure of the documentation from a clean run, with the
# commands the documents name, and puts the PNGs into doc/images/ with
# doc/images/sources.sha256: for each picture a digest of what drew it, its
# gnuplot script, the data that script reads and the shared style files.
# With --check it draws them again in a scratch directory and compares: a
# figure whose script or data differ from the recorded ones (the picture in
# doc/images/ is then stale: run this script without --check), or whose
# committed PNG has another size, is named and the status is 1. The digests
# are of what the figure shows, not of the PNG's pixels, which the font and
# cairo versions of a machine change without changing the figure.
#
# Usage: scripts/doc_images.sh [--check]   ($AD_EXP_TPS: the program to run)
set -euo pipefail
export LC_ALL=C
unset CDPATH
root=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
images=$root/doc/images
check=""
case ${1:-} in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: scripts/doc_images.sh [--check]" >&2; exit 2 ;;
esac
command -v gnuplot >/dev/null || { echo "doc_images.sh: gnuplot is not installed (scripts/setup.sh gnuplot-nox)" >&2; exit 77; }
AD_EXP_TPS=$(readlink -f "${AD_EXP_TPS:-$("$root/scripts/build.sh")}")
export AD_EXP_TPS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The documents' commands: README's demo and its pictures, the sweeps of
# README and doc/stability.md.
RUN_DIR=$work/run "$root/scripts/run.sh" > /dev/null 2>&1
"$root/scripts/plot.sh" "$work/run" > /dev/null
"$root/scripts/convergence.sh" -o "$work/convergence" > /dev/null
"$root/scripts/convergence.sh" -n "10 15 20 25 30 35 40" -s 0.005 -t 0.5 -a --rk4 -o "$work/convergence_rk4" > /dev/null
"$root/scripts/stability.sh" -n "10 20 30 50" -o "$work/stability" > /dev/null
"$root/scripts/shape.sh" -o "$work/shape" > /dev/null

# picture (in doc/images), directory, figure name there
figures="fields_t0 run fields_t0
fields_final run fields_final
diagonal_final run diagonal_final
convergence convergence convergence
convergence_rk4 convergence_rk4 convergence
stability stability stability
shape shape shape"

# The digest of a figure: its script, the style files and every data file
# the script names, in that order.
digest() {  # directory figure
  local data
  data=$(grep -o '"[A-Za-z0-9_.]*\.\(txt\|dat\)"' "$1/$2.gp" | tr -d '"' | sort -u)
  (cd "$1" && cat "$2.gp" figure_style.gp figure_setup.gp $data) | sha256sum | cut -d' ' -f1
}
png_size() { head -c 24 "$1" | od -An -tx1 -j 16 -N 8 | tr -d ' \n'; }

status=0
: > "$work/sources.sha256"
while read -r picture directory figure; do
  sum=$(digest "$work/$directory" "$figure")
  echo "$sum  $picture.png" >> "$work/sources.sha256"
  if [ -n "$check" ]; then
    recorded=$(awk -v p="$picture.png" '$2 == p {print $1}' "$images/sources.sha256" 2>/dev/null || true)
    if [ "$sum" != "$recorded" ]; then
      echo "doc_images.sh: doc/images/$picture.png is stale: its script or data changed (run scripts/doc_images.sh)" >&2
      status=1
    elif [ "$(png_size "$images/$picture.png")" != "$(png_size "$work/$directory/$figure.png")" ]; then
      echo "doc_images.sh: doc/images/$picture.png has another size than the one drawn now" >&2
      status=1
    fi
  else
    cp -- "$work/$directory/$figure.png" "$images/$picture.png"
  fi
done <<< "$figures"
if [ -z "$check" ]; then
  cp -- "$work/sources.sha256" "$images/sources.sha256"
  echo "wrote $(awk '{printf "%s ", $2}' "$work/sources.sha256")and sources.sha256 in $images"
elif [ "$status" = 0 ]; then
  echo "doc_images.sh: every figure in doc/images is the one the documents' commands draw"
fi
exit "$status"
