#!/usr/bin/env bash
# The history figure (through plot.sh), the snapshot animation and the record
# scripts/run.sh keeps, on a tiny run. Skipped (status 77) without gnuplot.
# Usage: tests/animation_script_test.sh path/to/ad_exp_tps
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "$1")
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
png_size() {
  local bytes; bytes=$(head -c 24 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "${bytes:0:16}" = "89504e470d0a1a0a" ] || return 0
  echo "$((16#${bytes:32:8})) $((16#${bytes:40:8}))"
}
# Frames of a GIF: its image descriptors (0x2c after a graphic control block).
gif_frames() { od -An -v -tx1 "$1" | tr -d '\n' | grep -o '21 f9 04 .. .. .. .. 00 2c' | wc -l; }

# run.sh keeps run.json beside the data files, and plot.sh draws the history
# when there is one.
dir=$work/run
AD_EXP_TPS=$program RUN_DIR=$dir "$root/scripts/run.sh" --history --snapshots 4 8 0.01 0.01 0.05 \
  > /dev/null 2>&1 || fail "run.sh with --history --snapshots 4"
/usr/bin/python3 -c 'import json, sys; r = json.load(open(sys.argv[1])); sys.exit(not (r["options"]["record"] and r["options"]["snapshots"] == 4 and r["final"]["steps"] == 5))' \
  "$dir/run.json" || fail "run.sh's run.json: $(cat "$dir/run.json")"
AD_EXP_TPS=$program RUN_DIR=$work/plain "$root/scripts/run.sh" 8 0.01 0.01 0.05 > /dev/null 2>&1
[ -f "$work/plain/run.json" ] || fail "run.sh without options wrote no run.json"
[ ! -e "$work/plain/history.txt" ] || fail "run.sh without --history wrote a history"

if ! command -v gnuplot >/dev/null; then
  echo "SKIPPED: gnuplot is not installed (scripts/setup.sh gnuplot-nox)" >&2
  exit 77
fi
"$root/scripts/plot.sh" "$dir" > "$work/out" || fail "plot.sh"
grep -q "history.png" "$work/out" || fail "plot.sh did not draw the history: $(cat "$work/out")"
[ "$(png_size "$dir/history.png")" = "723 935" ] || fail "history.png is not a 723 x 935 PNG"
[ "$(head -c 5 "$dir/history.pdf")" = "%PDF-" ] || fail "history.pdf is not a PDF"
# One row a progress line and the final one, with the errors of the history.
[ "$(grep -c . "$dir/history.dat")" = "$(grep -c -v '^#' "$dir/history.txt")" ] || fail "history.dat rows"
"$root/scripts/plot.sh" "$work/plain" > "$work/out" || fail "plot.sh on a run without history"
! grep -q history "$work/out" || fail "plot.sh drew a history that is not there"

# A blown-up line is marked: its state in the data, and the marker's legend.
blown=$work/blown
mkdir "$blown"
(cd "$blown" && "$program" --history 20 0.01 0.01 0.6 > /dev/null 2>&1)
"$root/scripts/plot_history.sh" "$blown" > /dev/null || fail "plot_history.sh on a blown-up run"
grep -q '^ *blown = [1-9][0-9]*; inaccurate = [1-9]' "$blown/history.gp" || fail "the blown-up and inaccurate lines are not counted"
[ "$(awk '$5 == 1' "$blown/history.dat" | wc -l)" = "$(grep -v '^#' "$blown/history.txt" | grep -c ' blown-up ')" ] ||
  fail "blown-up rows not marked"

# The animation: two GIFs of one frame per snapshot, a fixed colour range.
folder=$dir/8_0.01_0.01_0.05
(cd "$dir" && "$root/scripts/animate.sh") > "$work/out" || fail "animate.sh: $(cat "$work/out")"
for field in numerical error; do
  [ "$(head -c 6 "$folder/$field.gif")" = "GIF89a" ] || fail "$field.gif is not a GIF"
  [ "$(gif_frames "$folder/$field.gif")" = 4 ] || fail "$field.gif has $(gif_frames "$folder/$field.gif") frames"
done
[ "$(grep -c '^    set cbrange \[' "$folder/animation.gp")" = 2 ] || fail "one colour range per field"
grep -q 'sprintf("%s, t = %.4f' "$folder/animation.gp" || fail "no time in the frames' titles"
# Where ffmpeg is installed, an MP4 per field from one PNG frame per
# snapshot: a stand-in records the frames it is given.
mkdir "$work/bin"
cat > "$work/bin/ffmpeg" <<'EOF2'
#!/usr/bin/env bash
while [ $# -gt 1 ]; do [ "$1" != -i ] || pattern=$2; shift; done
frames=0
for k in 0000 0001 0002 0003 0004; do
  f=${pattern/\%04d/$k}
  [ ! -f "$f" ] || [ "$(head -c 4 "$f" | od -An -tx1 | tr -d ' ')" != 89504e47 ] || frames=$((frames + 1))
done
echo "frames $frames" > "$1"
EOF2
chmod +x "$work/bin/ffmpeg"
PATH=$work/bin:$PATH "$root/scripts/animate.sh" "$folder" > "$work/out" || fail "animate.sh with ffmpeg"
for field in numerical error; do
  [ "$(cat "$folder/$field.mp4")" = "frames 4" ] || fail "$field.mp4: $(cat "$folder/$field.mp4" 2>&1)"
done
grep -q "numerical.mp4" "$work/out" || fail "animate.sh did not name the MP4s: $(cat "$work/out")"
# A link under an output's name is replaced, not followed.
ln -sf "$work/target" "$folder/numerical.gif"
"$root/scripts/animate.sh" "$folder" > /dev/null || fail "animate.sh over a link"
[ ! -e "$work/target" ] && [ ! -L "$folder/numerical.gif" ] || fail "animate.sh followed a link"
if "$root/scripts/animate.sh" "$work/plain" > /dev/null 2> "$work/err"; then
  fail "animate.sh animated a folder without snapshots"
fi
grep -q "no times.txt" "$work/err" || fail "animate.sh's refusal: $(cat "$work/err")"
