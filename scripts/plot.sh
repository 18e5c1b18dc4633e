#!/usr/bin/env bash
# Turns the six data files of a run into figures, each as a PDF for print and
# a PNG for the screen, with the gnuplot script and the data that draw it
# kept beside them:
#   fields_t0       (a) numerical, (b) exact, (c) exact − numerical at t = 0,
#                   17.8 cm wide (a double column); data in fields_t0.dat
#   fields_final    the same at the final time
#   diagonal_final  numerical against exact along the diagonal x = y at the
#                   final time, where the pulse travels, 8.5 cm wide (one
#                   column); its data, the exact pulse on a fine grid (and at
#                   every node on the diagonal) and the numerical values at
#                   the nodes, in diagonal_final.txt
# The titles name the scheme, the solve and the basis from the program's note
# in the transcript (no note: forward Euler, exact solve, kernel tps4), and
# give e_rms and e_inf to three digits, recomputed from the error files. A run
# the program reported blown up (its warning in the transcript) is called so
# in the final figures' titles, and its numerical and exact panels get colour
# ranges of their own. The files list the nodes in the solver's order, so
# they are sorted onto the grid. The figures and their files are made in a
# staging directory and renamed into the run directory when done (a link there
# is replaced, not written through), with the directory locked meanwhile.
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
for guard in "$here/script_guard.sh" "$here/../share/ad_exp_tps/script_guard.sh"; do [ ! -f "$guard" ] || break; done
# shellcheck source=script_guard.sh
. "$guard"
# shellcheck source=plot_nodes.sh
. "$(dirname "$guard")/plot_nodes.sh"  # scattered nodes, the domain, the cut along x = y
if [ -f "$here/setup.sh" ]; then default_dir=$(dirname "$here")/run; else default_dir=.; fi

usage() {
  local where="the current directory"
  [ "$default_dir" = . ] || where="run/ in the repository"
  cat <<TEXT
usage: $me [run directory] [transcript file]

Draws the run in the directory (default: $where) as
fields_t0, fields_final and diagonal_final, each a .pdf and a .png, with its
gnuplot script (.gp) and data beside them. The transcript (default
transcript.txt in the run directory: the program's output with its notes)
gives the parameters, the scheme, solve and basis, and sigma and the final
time for the exact pulse; a transcript without a complete run (a refused or
failed run) is refused rather than plotted beside older data.

TEXT
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
}
case ${1:-} in -h | --help) usage; exit 0 ;; esac
dir=$(guard_path "${1:-$default_dir}")
[ ! -d "$dir" ] || dir=$(cd "$dir" && pwd)
[ ! -d "$dir" ] || guard_lock "$dir" "$me"
transcript=${2:-$dir/transcript.txt}
fail() { echo "$me: $*" >&2; exit 1; }

files="numerica real realnumerica numericat realt realnumericat"
for f in $files; do
  [ -s "$dir/$f" ] || fail "no data file '$f' in $dir"
done

# From the transcript: the parameters (%g), what ran, the final time, and
# whether the program warned that the run blew up.
params="" sigma="" t_final="" blown_up="" ran="" own_problem="" problem=""
node_layout "$transcript" "$dir/numericat"
if [ -f "$transcript" ]; then
  ran="forward Euler, exact solve, kernel tps4"
  grep -q '^Advection - Explicit - TPS' "$transcript" ||
    fail "$transcript holds no complete run (refused or failed); not plotting the data files beside it"
  value() { awk -F'= *' -v key="$1" '$1 ~ "^" key " " {split($2, a, " "); printf "%g", a[1]; exit}' "$transcript"; }
  n=$(value n) sigma=$(value sigma)
  params="n = $n, σ = $sigma, Δt = $(value stept)"
  nodes=$(wc -l < "$dir/numericat")
  [ "$nodes" -eq "$(awk -F'=' '/total\(nxn\)/ {print $3 + 0; exit}' "$transcript")" ] || fail "$transcript is for n = $n but $dir/numericat holds $nodes nodes"
  t_final=$(awk '/^t=.*, e_rms/ {t = $0} END {sub(/^t=/, "", t); sub(/,.*/, "", t); printf "%g", t}' "$transcript")
  # "ad_exp_tps: scheme RK4, solve exact, kernel mq, shape 0.2" -> "RK4, exact solve, kernel mq, c = 0.2"
  note=$(grep -m 1 '^ad_exp_tps: scheme ' "$transcript" || true)
  [ -z "$note" ] || ran=$(echo "${note#ad_exp_tps: scheme }" |
    sed -E 's/, solve ([^,]+)/, \1 solve/; s/, shape ([^,]+)/, c = \1/')
  grep -q '^ad_exp_tps: warning: blown up at t = ' "$transcript" && blown_up=1
  # Another flow or initial data: the pulse's formula no longer gives the exact cut.
  case "$note" in *", flow "* | *", initial "*) own_problem=1 ;; esac
  # The problem's part of the note ("flow rotation, initial …, boundary inflow")
  # goes on a line of its own in the titles.
  problem=$(echo "$ran" | awk '{i = match($0, /, (flow|initial|boundary) /); if (i) print substr($0, i + 2)}')
  [ -z "$problem" ] || ran=${ran%", $problem"}
fi
unknown="parameters unknown (no transcript)"

# The data checked, now the tool.
if ! command -v gnuplot >/dev/null; then
  if [ -f "$here/setup.sh" ]; then fail "gnuplot is not installed; scripts/setup.sh gnuplot-nox installs it"
  else fail "gnuplot is not installed (on Debian: apt-get install gnuplot-nox)"; fi
fi

# A value as printed by %e is finite when it looks like a number (not nan or inf).
finite='$3 ~ /^[-+]?[0-9]/ && $3 !~ /[a-df-z]/'
range() {
  awk "$finite"' {v = $3 + 0; if (min == "" || v < min) min = v; if (max == "" || v > max) max = v}
       END {if (min == "") {min = -1; max = 1} if (min == max) {min -= 1; max += 1} print min, max}' "$@"
}
largest() { awk "$finite"' {v = $3 < 0 ? -$3 : $3; if (v > m) m = v} END {print m + 0}' "$1"; }
# A number to three significant digits in gnuplot's enhanced text: 0.00724, 7.24·10^{-5}.
enhanced_number='function enhanced(x,   k, m) {
    if (x == 0) return "0"
    k = int(log(x < 0 ? -x : x) / log(10) + 1e-9); if ((x < 0 ? -x : x) < 10 ^ k) k--
    m = sprintf("%.2f", x / 10 ^ k) + 0; if (m >= 10) {m /= 10; k++}
    if (k >= -3 && k <= 2) return sprintf("%.3g", x)
    return sprintf("%.2f·10^{%d}", m, k) }'
# A round tick step, 1, 2 or 5 times a power of 10, for about four steps over a range.
nice_step='function nice_step(r,   k, f) {
    r /= 4; k = int(log(r) / log(10)); if (r < 10 ^ k) k--; f = r / 10 ^ k
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * 10 ^ k }'
# "e_{rms} = …, e_{∞} = …" of an error file, or "error not finite at k of N nodes".
errors() {
  awk "$enhanced_number"' '"$finite"' {v = $3 + 0; s += v * v; a = v < 0 ? -v : v; if (a > m) m = a; next} {bad++}
       END {if (bad) printf "error not finite at %d of %d nodes", bad, NR
            else printf "e_{rms} = %s, e_{∞} = %s", enhanced(sqrt(s / NR)), enhanced(m)}' "$1"
}

# The terminals: PDF at its printed size in cm with 8 pt text, and PNG at
# 216 pixels an inch (three times gnuplot's 72), drawn by one script.
figure_script() {  # name, width cm, height cm, body
  local name=$1 width=$2 height=$3 body=$4
  local px py
  px=$(awk -v w="$width" 'BEGIN {printf "%d", w / 2.54 * 216 + 0.5}')
  py=$(awk -v h="$height" 'BEGIN {printf "%d", h / 2.54 * 216 + 0.5}')
  cat > "$stage/$name.gp" <<GP
# $name.pdf and $name.png; run in this directory: gnuplot $name.gp
W = $width; H = $height  # cm
do for [format in "pdf png"] {
  if (format eq "pdf") {
    set terminal pdfcairo enhanced size ${width}cm,${height}cm font "sans,8" fontscale 1 linewidth 2
    set pointsize 0.45
  } else {
    set terminal pngcairo enhanced size $px,$py font "sans,8" fontscale 3 linewidth 3
    set pointsize 1.1
  }
  set output "$name.".format
$body
}
set output
GP
  (cd "$stage" && gnuplot "$name.gp")
}

fields() {  # suffix, time text, figure name, whether blown up
  local s=$1 when=$2 name=$3 blown=$4 lo hi
  # Grid order (x, then y) with a blank line between columns of constant x:
  # x y numerical exact error.
  local f
  for f in numerica real realnumerica; do sort -k1,1g -k2,2g "$dir/$f$s" > "$work/$f"; done
  # Past 200 nodes a side every stride-th column and row is drawn (the
  # titles' errors come from every node): a figure of a million cells is
  # unreadable and its PDF enormous.
  local stride
  stride=$(awk 'END {side = sqrt(NR); s = int((side + 199) / 200); print (s > 1 ? s : 1)}' "$work/numerica")
  paste -d ' ' "$work/numerica" "$work/real" "$work/realnumerica" |
    awk -v stride="$stride" '$1 != x {if (NR > 1 && (c - 1) % stride == 0) print ""; c++; r = 0; x = $1}
      (c - 1) % stride == 0 && r++ % stride == 0 {print $1, $2, $3, $6, $9}' > "$stage/$name.dat"
  # A gnuplot string expression: the note from the transcript as data.
  local title="$(gp_string "${ran:+$ran; }${params:-$unknown}")${problem:+ . \"\\n\" . $(gp_string "$problem")} . \"\\n${when}: $(errors "$dir/realnumerica$s")\""
  local range_a range_b
  if [ -n "$blown" ]; then
    title="${title%\"} — blown up (colour scales of their own)\""
    read -r lo hi < <(range "$dir/numerica$s"); range_a="[$lo:$hi]"
    # The exact panel keeps at least the pulse's range, 0 … 1, so that a pulse
    # that has left the square shows as gone rather than as rounding noise.
    read -r lo hi < <(range "$dir/real$s")
    range_b=$(awk -v lo="$lo" -v hi="$hi" 'BEGIN {printf "[%g:%g]", (lo < 0 ? lo : 0), (hi > 1 ? hi : 1)}')
  else
    read -r lo hi < <(range "$dir/numerica$s" "$dir/real$s"); range_a="[$lo:$hi]" range_b=$range_a
  fi
  local step_a step_b step_e
  step_a=$(echo "$range_a" | tr '[:]' '   ' | awk "$nice_step"' {print nice_step($2 - $1)}')
  step_b=$(echo "$range_b" | tr '[:]' '   ' | awk "$nice_step"' {print nice_step($2 - $1)}')
  # The error panel symmetric about 0, in units of 10^k where k is outside -2 … 2.
  local e k
  e=$(largest "$dir/realnumerica$s")
  k=$(awk -v e="$e" 'BEGIN {if (e <= 0) print 0; else {k = int(log(e) / log(10)); if (e < 10 ^ k) k--; print (k < -2 || k > 2) ? k : 0}}')
  e=$(awk -v e="$e" -v k="$k" 'BEGIN {print (e > 0 ? e / 10 ^ k : 1)}')
  step_e=$(awk "$nice_step"' BEGIN {print nice_step(2 * '"$e"')}')
  # A line more above the panels for the problem's line in the title.
  figure_script "$name" 17.8 "$([ -z "$problem" ] && echo 6.6 || echo 7.0)" "$(cat <<GP
  # Three square panels of side S cm, each with its colour bar; only (a)
  # carries the y axis' labels, so the panels pack tight.
  L = 1.0; B = 1.15; S = 3.85; BAR = 0.25; GAP = 0.15; STEP = S + GAP + BAR + 1.25
  set multiplot title $title
  set xrange [0:1]; set yrange [0:1]; set xtics 0.5; set ytics 0.5; set mxtics 5; set mytics 5
  set tics front; set xlabel "x" offset 0, 0.4
  set cbtics scale 0.5 offset -0.6, 0
  set bmargin at screen B / H; set tmargin at screen (B + S) / H
  array panel_name[3] = ["(a) numerical", "(b) exact", "(c) exact − numerical"]
  viridis = '0 "#440154", 1 "#482878", 2 "#3e4a89", 3 "#31688e", 4 "#26828e", 5 "#1f9e89", 6 "#35b779", 7 "#6dcd59", 8 "#b4de2c", 9 "#fde725"'
  do for [panel = 0:2] {
    x0 = L + panel * STEP
    set lmargin at screen x0 / W; set rmargin at screen (x0 + S) / W
    set colorbox user origin screen (x0 + S + GAP) / W, screen B / H size screen BAR / W, screen S / H
    set label 1 panel_name[panel + 1] at graph 0, graph 1.06 left
    $(field_outline)
    if (panel == 0) { set ylabel "y" offset 1.2, 0; set format y "%g" } else { unset ylabel; set format y "" }
    if (panel < 2) {
      eval 'set palette defined (' . viridis . ')'
      if (panel == 0) { set cbrange $range_a; set cbtics $step_a; plot "$name.dat" $(field_using 3) notitle }
      else { set cbrange $range_b; set cbtics $step_b; plot "$name.dat" $(field_using 4) notitle }
    } else {
      set palette defined (-1 "#2166ac", -0.5 "#67a9cf", 0 "#f7f7f7", 0.5 "#ef8a62", 1 "#b2182b")
      set cbrange [-$e:$e]
      set cbtics $step_e
      if ($k != 0) { set label 2 "×10^{$k}" at screen (x0 + S + GAP + BAR) / W, screen (B + S + 0.25) / H left }
      plot "$name.dat" $(field_using "(\$5 / 1e$k)") notitle
    }
  }
  unset multiplot
GP
)"
}

guard_stage "$dir"
work=$stage/.work
mkdir "$work"
fields "" "${node_text:+$node_text, }t = 0" fields_t0 ""
fields "t" "${node_text:+$node_text, }${t_final:+t = }${t_final:-the final time}" fields_final "$blown_up"

# Along the diagonal: the exact pulse exp(-((s - 0.3 - t)² + (s - 0.3 - t)²)/sigma)
# on 500 intervals plus the nodes, or, without a transcript, with a sigma
# printed as 0 or not finite, or for another flow or initial data, the exact
# values at the nodes; then the numerical values at the nodes.
diagonal=$stage/diagonal_final.txt
awk '$1 == $2 {print $1, $3}' "$dir/numericat" | sort -k1,1g > "$work/diag_numerical"
: > "$work/diag_expansion"
# No node on the diagonal (scattered nodes): one undefined point keeps the block.
on_diagonal=1
[ -s "$work/diag_numerical" ] || { echo "NaN NaN" > "$work/diag_numerical"; on_diagonal=""; }
if diagonal_cut "$dir" "$work/diag_exact" "$work/diag_expansion"; then
  exact_title="exact, along the cut" exact_legend="exact"
elif [ -z "$own_problem" ] && awk -v s="$sigma" 'BEGIN {exit !(s ~ /^-?[0-9.]+(e[-+]?[0-9]+)?$/ && s + 0 != 0)}'; then
  exact_title="exact pulse" exact_legend="exact"
  { awk 'BEGIN {for (i = 0; i <= 500; i++) printf "%.6f\n", i / 500}'; cut -d' ' -f1 "$work/diag_numerical"; } |
    sort -g -u |
    awk -v sigma="$sigma" -v t="$t_final" '{d = ($1 - 0.3) - t; printf "%s %.9e\n", $1, exp(-(d * d + d * d) / sigma)}' \
      > "$work/diag_exact"
else
  exact_title="exact, at the nodes only ($unknown)" exact_legend="exact (nodes)"
  [ -z "$sigma" ] || exact_title="exact, at the nodes only (sigma printed as $sigma)"
  [ -z "$own_problem" ] || exact_title="exact, at the nodes only (the run's own flow or initial data)"
  awk '$1 == $2 {print $1, $3}' "$dir/realt" | sort -k1,1g > "$work/diag_exact"
fi
{
  echo "# x = y, $exact_title"
  cat "$work/diag_exact"
  printf '\n\n# x = y at the nodes, numerical u\n'
  cat "$work/diag_numerical"
  printf '\n\n# x = y, numerical u from the expansion between the nodes (--diagonal)\n'
  cat "$work/diag_expansion"
} > "$diagonal"
expansion_curve=""
[ ! -s "$work/diag_expansion" ] ||
  expansion_curve=', "diagonal_final.txt" index 2 using 1:2 with lines lw 1 lc rgb "#b2182b" title "numerical"'
marker_title="numerical"
[ -z "$expansion_curve" ] || marker_title="nodes"
[ -n "$on_diagonal" ] || marker_title=""
# The problem's parts one to a line in the narrow figure, the margin above grown to hold them.
problem_lines="" top_margin=5
while IFS= read -r line; do
  problem_lines="$problem_lines . $(gp_string "$line") . \"\\n\"" top_margin=$((top_margin + 1))
done < <([ -z "$problem" ] || echo "$problem" | sed -E 's/, (initial|boundary) /\n\1 /g; s/ at \(/\nat (/')
# The node set on a line of its own.
[ -z "$node_text" ] ||
  problem_lines="$problem_lines . $(gp_string "$node_text") . \"\\n\"" top_margin=$((top_margin + 1))
title="$(gp_string "$ran") . \"${ran:+\\n}\"$problem_lines . \"${params:-$unknown}${t_final:+, t = $t_final}\\n$(errors "$dir/realnumericat")"
[ -z "$blown_up" ] || title="$title — blown up"
title="$title\""
figure_script diagonal_final 8.5 "$(awk -v m="$top_margin" 'BEGIN {print 6.5 + 0.35 * (m - 5)}')" "$(cat <<GP
  set label 10 $title at screen 0.5, screen 0.96 center  # the title, centred on the page
  set tmargin $top_margin
  set xlabel "x = y" offset 0, 0.5; set ylabel "u" offset 1.5, 0
  set xrange [0:1]; set xtics 0.2; set mxtics 2
  set offsets 0, 0, graph 0.06, graph 0.03
  set key top left Left reverse samplen 1.5
  set grid lc rgb "#c8c8c8"
  plot "diagonal_final.txt" index 0 using 1:2 with lines lw 1.5 lc rgb "#31688e" title "$exact_legend", \
       "diagonal_final.txt" index 1 using 1:2 with points pt 7 lc rgb "#b2182b" title "$marker_title"$expansion_curve
GP
)"
guard_publish "$dir" fields_t0.{dat,gp,pdf,png} fields_final.{dat,gp,pdf,png} diagonal_final.{txt,gp,pdf,png}
echo "wrote $(for f in fields_t0 fields_final diagonal_final; do printf '%s ' "$dir/$f.pdf" "$dir/$f.png"; done)"
# A run with --history: its figure too, from the script beside this one (or
# where the installation puts it).
if [ -f "$dir/history.txt" ]; then
  for history in "$here/plot_history.sh" "$here/../share/ad_exp_tps/plot_history.sh"; do [ ! -f "$history" ] || break; done
  bash "$history" "$dir"
fi
