#!/usr/bin/env bash
# Animates a run's snapshots (ad_exp_tps --snapshots K writes them into the
# folder <n>_<sigma>_<stept>_<tmax>): the numerical field and the error
# (exact − numerical), one frame per snapshot in the order of the folder's
# times.txt, each with its time in the title, and a fixed colour range over
# all frames (the numerical one from the smallest to the largest value of
# any frame, the error one symmetric about 0). Writes, into the folder (or
# the output directory given):
#   numerical.gif, error.gif   through gnuplot's own GIF terminal
#   numerical.mp4, error.mp4   where ffmpeg is installed, from PNG frames
#   animation.gp               the gnuplot script, with the frames' data (frames/)
#
# Usage: animate.sh [snapshot folder] [output directory]
#        (default folder: the only <n>_<sigma>_<stept>_<tmax> folder in the
#        current directory)
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
for guard in "$here/script_guard.sh" "$here/../share/ad_exp_tps/script_guard.sh"; do [ ! -f "$guard" ] || break; done
# shellcheck source=script_guard.sh
. "$guard"
# shellcheck source=plot_nodes.sh
. "$(dirname "$guard")/plot_nodes.sh"  # frames of scattered nodes
usage() {
  echo "usage: $me [snapshot folder] [output directory]"
  echo
  sed -n '2,/^# Usage:/p' "$0" | sed '$d; s/^# \{0,1\}//'
}
case ${1:-} in -h | --help) usage; exit 0 ;; esac
fail() { echo "$me: $*" >&2; exit 1; }

if [ $# -ge 1 ]; then
  folder=$1
else
  folders=()
  for f in ./*_*_*_*; do [ -f "$f/times.txt" ] && folders+=("$f"); done
  [ ${#folders[@]} -eq 1 ] || fail "give the snapshot folder (found ${#folders[@]} in $(pwd))"
  folder=${folders[0]}
fi
folder=$(guard_path "$folder")
[ -d "$folder" ] || fail "no folder '$folder'"
folder=$(cd "$folder" && pwd)
out=$(guard_path "${2:-$folder}")
[ -d "$out" ] || fail "no output directory '$out'"
out=$(cd "$out" && pwd)
[ -f "$folder/times.txt" ] || fail "no times.txt in $folder (made by ad_exp_tps --snapshots K)"
command -v gnuplot >/dev/null || fail "gnuplot is not installed (on Debian: apt-get install gnuplot-nox)"

# One job at a time in the output directory; everything staged there and
# renamed into place when complete.
guard_lock "$out" "$me"
guard_stage "$out"
work=$stage
mkdir "$work/frames"
# The frames: index and time from times.txt (numbers only), each snapshot's
# two files sorted onto the grid, x y numerical error, a blank line between
# columns of constant x.
number='^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$'
awk -v number="$number" '!/^#/ && NF == 3 && $1 ~ /^[0-9]+$/ && $3 ~ number {printf "%04d %s\n", $1, $3}' \
  "$folder/times.txt" > "$work/times"
[ -s "$work/times" ] || fail "$folder/times.txt lists no snapshot"
frames=0
while read -r index t; do
  numerical=$folder/numerica_$index error=$folder/realnumerica_$index
  [ -f "$numerical" ] && [ -f "$error" ] || fail "snapshot $index is missing in $folder"
  sort -k1,1g -k2,2g "$numerical" > "$work/a"
  sort -k1,1g -k2,2g "$error" > "$work/b"
  paste -d ' ' "$work/a" "$work/b" |
    awk 'NR > 1 && $1 != x {print ""} {x = $1; print $1, $2, $3, $6}' > "$work/frames/$index.dat"
  frames=$((frames + 1))
done < "$work/times"

# A grid is drawn as an image, other node sets as discs at the nodes.
layout_of_data "$folder/numerica_$(head -1 "$work/times" | cut -d' ' -f1)"

# Colour ranges over every frame; a value that is not a finite number is left out.
read -r lo hi e < <(awk 'NF == 4 && $3 ~ /^[-+]?[0-9]/ && $3 !~ /[a-df-z]/ {
    v = $3 + 0; if (lo == "" || v < lo) lo = v; if (hi == "" || v > hi) hi = v
    a = $4 < 0 ? -$4 : $4; if ($4 ~ /^[-+]?[0-9]/ && $4 !~ /[a-df-z]/ && a > e) e = a}
  END {if (lo == "") {lo = -1; hi = 1} if (lo == hi) {lo -= 1; hi += 1} if (e <= 0) e = 1
       printf "%.9g %.9g %.9g\n", lo, hi, e}' "$work/frames/"*.dat)

# One frame per snapshot; the gnuplot script holds numbers and the frames'
# fixed names only.
{
  echo "# numerical.gif and error.gif (and the PNG frames of the MP4s) from frames/*.dat:"
  echo "# x y numerical error; run in this directory: gnuplot animation.gp"
  echo "array T[$frames]"
  k=0
  while read -r index t; do k=$((k + 1)); echo "T[$k] = $t"; done < "$work/times"
  cat <<GP
frame(k) = sprintf("frames/%04d.dat", k - 1)
set xrange [0:1]; set yrange [0:1]; set size ratio -1
set xtics 0.5; set ytics 0.5; set xlabel "x"; set ylabel "y"
# One animation per field, each with its own palette (a GIF frame has one).
do for [field in "numerical error"] {
  if (field eq "numerical") {
    set palette defined (0 "#440154", 1 "#482878", 2 "#3e4a89", 3 "#31688e", 4 "#26828e", \\
                         5 "#1f9e89", 6 "#35b779", 7 "#6dcd59", 8 "#b4de2c", 9 "#fde725")
    set cbrange [$lo:$hi]; column = 3; name = "numerical"
  } else {
    set palette defined (-1 "#2166ac", -0.5 "#67a9cf", 0 "#f7f7f7", 0.5 "#ef8a62", 1 "#b2182b")
    set cbrange [-$e:$e]; column = 4; name = "exact − numerical"
  }
  do for [format in "gif png"] {
    if (format eq "gif") {
      set terminal gif animate delay 20 loop 0 optimize size 560,480 font "DejaVuSans,11"
      set output field . ".gif"
    } else {
      if (!PNG) { continue }
      set terminal pngcairo size 560,480 font "sans,11"
    }
    do for [k = 1:$frames] {
      if (format eq "png") { set output sprintf("png/%s_%04d.png", field, k - 1) }
      set title sprintf("%s, t = %.4f  (%d of %d)", name, T[k], k, $frames)
      plot frame(k) $(field_using column) notitle
    }
  }
}
set output
GP
} > "$work/animation.gp"
png=0
if command -v ffmpeg >/dev/null; then png=1; mkdir "$work/png"; fi
(cd "$work" && gnuplot -e "PNG = $png" animation.gp 2> gnuplot.err) ||
  fail "gnuplot failed: $(cat "$work/gnuplot.err")"
written=("$out/numerical.gif" "$out/error.gif")
if [ "$png" = 1 ]; then
  for field in numerical error; do
    ffmpeg -loglevel error -y -framerate 5 -i "$work/png/${field}_%04d.png" -pix_fmt yuv420p \
      -vf "scale=trunc(iw/2)*2:trunc(ih/2)*2" "$work/$field.mp4" ||
      fail "ffmpeg could not make $field.mp4"
    written+=("$out/$field.mp4")
  done
fi
# Into place by rename: a link or a pipe under a name is replaced, not followed.
[ ! -d "$out/frames" ] || [ -L "$out/frames" ] || rm -rf -- "$out/frames"
published=()
for f in numerical.gif error.gif numerical.mp4 error.mp4 animation.gp frames; do
  [ ! -e "$work/$f" ] || published+=("$f")
done
guard_publish "$out" "${published[@]}"
echo "wrote ${written[*]} ($frames frames)"
