#!/usr/bin/env bash
# Turns the six data files of a run into figures, each as a PDF for print and
# a PNG for the screen, with the gnuplot script and the data that draw it
# kept beside them:
#   fields_t0       (a) numerical, (b) exact, (c) exact − numerical at t = 0,
#                   17.8 cm wide (a double column); data in fields_t0.dat
#   fields_final    the same at the final time
#   diagonal_final  numerical against exact along the diagonal x = y at the
#                   final time, where the pulse travels, and below it the
#                   error at the nodes on a log scale, 8.5 cm wide (one
#                   column); its data, the exact pulse on a fine grid (and at
#                   every node on the diagonal), the numerical values and the
#                   errors at the nodes, in diagonal_final.txt
# Every figure has the shared style of figure_style.gp (figure_common.sh).
# The titles name the scheme, the solve and the basis from the program's note
# in the transcript (no note: forward Euler, exact solve, kernel tps4), give
# e_rms and e_inf to three digits (m.mm·10^k), recomputed from the error
# files, and the program's condition warning where it gave one. A run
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
# shellcheck source=figure_common.sh
. "$(dirname "$guard")/figure_common.sh"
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

# A value as printed by %e is finite when it looks like a number (not nan or
# inf); of the third column, or of the second.
finite='$3 ~ /^[-+]?[0-9]/ && $3 !~ /[a-df-z]/'
finite_2='$2 ~ /^[-+]?[0-9]/ && $2 !~ /[a-df-z]/'
range() {
  awk "$finite"' {v = $3 + 0; if (min == "" || v < min) min = v; if (max == "" || v > max) max = v}
       END {if (min == "") {min = -1; max = 1} if (min == max) {min -= 1; max += 1} print min, max}' "$@"
}
largest() { awk "$finite"' {v = $3 < 0 ? -$3 : $3; if (v > m) m = v} END {print m + 0}' "$1"; }
# A round tick step, 1, 2 or 5 times a power of 10, for about four steps over a range.
nice_step='function nice_step(r,   k, f) {
    r /= 4; k = int(log(r) / log(10)); if (r < 10 ^ k) k--; f = r / 10 ^ k
    return (f < 1.5 ? 1 : f < 3.5 ? 2 : f < 7.5 ? 5 : 10) * 10 ^ k }'
# "e_{rms} = …, e_{∞} = …" of an error file (figure_common.sh's notation),
# or "error not finite at k of N nodes".
errors() {
  awk "$figure_awk"' '"$finite"' {v = $3 + 0; s += v * v; a = v < 0 ? -v : v; if (a > m) m = a; next} {bad++}
       END {if (bad) printf "error not finite at %d of %d nodes", bad, NR
            else printf "e_{rms} = %s, e_{∞} = %s", sci(sqrt(s / NR)), sci(m)}' "$1"
}
# The program's condition warning, if the transcript holds one, as a clause
# for a title: "condition 3.60·10^{14} > 10^{14}: digits lost"; with the
# blow-up, the titles' warnings line.
condition_clause=""
if [ -f "$transcript" ]; then
  condition_clause=$(awk "$figure_awk"' /^ad_exp_tps: warning: condition estimate / {
      printf "condition %s > %s: digits lost", sci($5 + 0), decade(log($7 + 0) / log(10)); exit}' "$transcript")
fi
# Column c of the data in units of 10^k, for gnuplot's using: c itself for k = 0.
scaled_column() {  # column k
  if [ "$2" = 0 ]; then echo "$1"; else echo "(\$$1 / 1e$2)"; fi
}
# A range "[lo:hi]" in units of 10^k, k the exponent of its largest bound
# when that passes 10^3 (else 0): "k [lo/10^k:hi/10^k]".
scaled_range() {  # range
  echo "$1" | tr '[:]' '   ' | awk '{m = ($1 < 0 ? -$1 : $1); if ((hi = ($2 < 0 ? -$2 : $2)) > m) m = hi
    k = 0; if (m >= 1000) {k = int(log(m) / log(10)); if (10 ^ k > m) k--}
    printf "%d [%.9g:%.9g]\n", k, $1 / 10 ^ k, $2 / 10 ^ k}'
}
# The error scale: 10^k with k outside -2 … 2 for the largest error e of a
# file (0 inside), and e over it.
error_scale() {  # file
  awk -v e="$(largest "$1")" 'BEGIN {if (e <= 0) {print 0, 1; exit}
    k = int(log(e) / log(10)); if (e < 10 ^ k) k--; if (k >= -2 && k <= 2) k = 0; print k, e / 10 ^ k}'
}

# The most characters of a tick label (%g, a minus sign one) on the range
# "[lo:hi]" with ticks every step from 0, at least the third argument if given.
tick_chars() {  # range step [least]
  echo "$1 $2" | tr '[:]' '   ' | awk -v w="${3:-1}" '{lo = $1; hi = $2; s = $3
    for (k = int(lo / s) - 1; k * s <= hi + s / 1e6; k++) if (k * s >= lo - s / 1e6) {
      l = length(sprintf("%g", (k * s == 0 ? 0 : k * s))); if (l > w) w = l }
    print w}'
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
  # Half the spacing of the cells drawn around the square, so the boundary
  # cells are whole.
  local half
  half=$(awk 'NR == 1 {x0 = $1} NF && $1 != x0 {printf "%.9g", ($1 - x0) / 2; exit}' "$stage/$name.dat")
  # The title as a gnuplot string expression, the note from the transcript as data.
  local second="${when}: $(errors "$dir/realnumerica$s")" warnings=$condition_clause
  local range_a range_b
  if [ -n "$blown" ]; then
    warnings="blown up (colour scales of their own)${warnings:+; $warnings}"
    read -r lo hi < <(range "$dir/numerica$s"); range_a="[$lo:$hi]"
    # The exact panel keeps at least the pulse's range, 0 … 1, so that a pulse
    # that has left the square shows as gone rather than as rounding noise.
    read -r lo hi < <(range "$dir/real$s")
    range_b=$(awk -v lo="$lo" -v hi="$hi" 'BEGIN {printf "[%g:%g]", (lo < 0 ? lo : 0), (hi > 1 ? hi : 1)}')
  else
    read -r lo hi < <(range "$dir/numerica$s" "$dir/real$s"); range_a="[$lo:$hi]" range_b=$range_a
  fi
  local title
  title="$(gp_string "${ran:+$ran; }${params:-$unknown}")${problem:+ . \"\\n\" . $(gp_string "$problem")} . \"\\n\" . $(gp_string "$second")"
  [ -z "$warnings" ] || title+=" . \"\\n\" . $(gp_string "$warnings")"
  # Values beyond 10^3 (a run that blew up) in units of 10^k, named on the bar.
  local k_a k_b unit_a unit_b
  read -r k_a range_a < <(scaled_range "$range_a")
  read -r k_b range_b < <(scaled_range "$range_b")
  unit_a=$(awk "$figure_awk"' BEGIN {k = '"$k_a"'; if (k) printf " (×%s)", decade(k)}')
  unit_b=$(awk "$figure_awk"' BEGIN {k = '"$k_b"'; if (k) printf " (×%s)", decade(k)}')
  local step_a step_b step_e
  step_a=$(echo "$range_a" | tr '[:]' '   ' | awk "$nice_step"' {print nice_step($2 - $1)}')
  step_b=$(echo "$range_b" | tr '[:]' '   ' | awk "$nice_step"' {print nice_step($2 - $1)}')
  # The error panel symmetric about 0, in units of 10^k (named on its colour
  # bar) where k is outside -2 … 2.
  local e k unit
  read -r k e < <(error_scale "$dir/realnumerica$s")
  step_e=$(awk "$nice_step"' BEGIN {print nice_step(2 * '"$e"')}')
  unit=$(awk "$figure_awk"' BEGIN {k = '"$k"'; if (k) printf " (×%s)", decade(k)}')
  # A line more above the panels for each further line of the title.
  local height
  height=$(awk -v more="$(( ${problem:+1} + ${warnings:+1} + 0 ))" 'BEGIN {print 6.2 + 0.4 * more}')
  figure_draw "$name" style_page_cm "$height" <<GP
# Three square panels of side S cm, each with its colour bar and the bar's
# quantity; only (a) carries the y axis' labels, so the panels pack tight.
L = 1.45; B = 1.2; S = 3.35; BAR = 0.25; GAP = 0.15; STEP = S + GAP + BAR + 1.5
# The bar's quantity just right of its tick labels (about 0.24 cm a character).
array bar_labels_width[3] = [$(tick_chars "$range_a" "$step_a" 3), $(tick_chars "$range_b" "$step_b" 3), $(tick_chars "[-$e:$e]" "$step_e" 3)]
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set xrange [-$half:1 + $half]; set yrange [-$half:1 + $half]
set xtics 0.5 out scale 0.6; set ytics 0.5 out scale 0.6; set mxtics 5; set mytics 5
set xtics nomirror; set ytics nomirror
set xlabel "x" offset 0, 0.6
set cbtics scale 0.5 offset -0.5, 0
set bmargin at screen B / H; set tmargin at screen (B + S) / H
array panel_name[3] = ["(a) numerical", "(b) exact", "(c) exact − numerical"]
array bar_name[3] = ["u$unit_a", "u$unit_b", "error$unit"]
set multiplot
do for [panel = 0:2] {
  x0 = L + panel * STEP
  set lmargin at screen x0 / W; set rmargin at screen (x0 + S) / W
  set colorbox user origin screen (x0 + S + GAP) / W, screen B / H size screen BAR / W, screen S / H
  set label 1 panel_name[panel + 1] at graph 0, graph 1.08 left
  $(field_outline)
  set label 2 bar_name[panel + 1] at screen (x0 + S + GAP + BAR + 0.3 + 0.24 * bar_labels_width[panel + 1]) / W, \
      screen (B + S / 2) / H center rotate by 90
  if (panel == 0) { set label 3 "y" at screen 0.22 / W, screen (B + S / 2) / H center; set format y "%g" }
  else { unset label 3; set format y "" }
  if (panel < 2) {
    set palette defined (0 word(style_map, 1), 1 word(style_map, 2), 2 word(style_map, 3), 3 word(style_map, 4), 4 word(style_map, 5), 5 word(style_map, 6), 6 word(style_map, 7), 7 word(style_map, 8), 8 word(style_map, 9), 9 word(style_map, 10))
    if (panel == 0) { set cbrange $range_a; set cbtics $step_a; plot "$name.dat" $(field_using "$(scaled_column 3 "$k_a")") notitle }
    else { set cbrange $range_b; set cbtics $step_b; plot "$name.dat" $(field_using "$(scaled_column 4 "$k_b")") notitle }
  } else {
    set palette defined (-1 word(style_error_map, 1), -0.5 word(style_error_map, 2), 0 word(style_error_map, 3), 0.5 word(style_error_map, 4), 1 word(style_error_map, 5))
    set cbrange [-$e:$e]
    set cbtics $step_e
    plot "$name.dat" $(field_using "$(scaled_column 5 "$k")") notitle
  }
  unset label 10
}
unset multiplot
GP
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
# The error at the diagonal's nodes, exact − numerical.
# The error along x = y: at the nodes there, or, with the cut from the
# expansion, at the cut's points (exact − numerical, the same points).
error_where="nodes"
awk '$1 == $2 {print $1, $3}' "$dir/realnumericat" | sort -k1,1g > "$work/diag_error"
if [ "$exact_title" = "exact, along the cut" ] && [ -s "$work/diag_expansion" ]; then
  paste -d ' ' "$work/diag_exact" "$work/diag_expansion" | awk '$1 == $3 {print $1, $2 - $4}' > "$work/diag_error"
  error_where="cut"
fi
{
  echo "# x = y, $exact_title"
  cat "$work/diag_exact"
  printf '\n\n# x = y at the nodes, numerical u\n'
  cat "$work/diag_numerical"
  printf '\n\n# x = y, numerical u from the expansion between the nodes (--diagonal)\n'
  # An undefined point where there is none, so the blocks keep their numbers.
  if [ -s "$work/diag_expansion" ]; then cat "$work/diag_expansion"; else echo "NaN NaN"; fi
  printf '\n\n# x = y at the %s, exact - numerical\n' "$( [ "$error_where" = nodes ] && echo nodes || echo "cut's points")"
  cat "$work/diag_error"
} > "$diagonal"
expansion_curve=""
[ ! -s "$work/diag_expansion" ] ||
  expansion_curve=', "diagonal_final.txt" index 2 using 1:2 with lines ls 2 lw 0.8 title "numerical"'
marker_title="numerical"
[ -z "$expansion_curve" ] || marker_title="nodes"
[ -n "$on_diagonal" ] || marker_title=""
# Two title lines: what ran, then the parameters and the time (a third for
# the warnings: blown up, the condition); the errors head the error panel,
# whose scale is that of the diagonal's nodes.
# In one column: a long note in two lines, before the kernel; the condition
# without its comment.
short_condition=${condition_clause%%: *}
warnings="${blown_up:+blown up}${blown_up:+${short_condition:+; }}$short_condition"
title="$(gp_string "${ran:-$unknown}")" lines=1
if [ "${#ran}" -gt 40 ] && [[ $ran == *", kernel "* ]]; then
  title="$(gp_string "${ran%%, kernel *},") . \"\\n\" . $(gp_string "kernel ${ran#*, kernel }")" lines=2
fi
# The problem's parts one to a line in the narrow figure, then the node set.
while IFS= read -r line; do
  title+=" . \"\\n\" . $(gp_string "$line")" lines=$((lines + 1))
done < <([ -z "$problem" ] || echo "$problem" | sed -E 's/, (initial|boundary) /\n\1 /g; s/ at \(/\nat (/')
[ -z "$node_text" ] || { title+=" . \"\\n\" . $(gp_string "$node_text")"; lines=$((lines + 1)); }
# The error at the diagonal's nodes; without any (scattered nodes), the panel
# says so.
if [ -s "$work/diag_error" ]; then
  error_plot='plot "diagonal_final.txt" index 3 using 1:(abs($2) > 0 ? abs($2) : NaN) with linespoints ls 2 pt 7 lw 0.8 notitle'
  [ "$error_where" = nodes ] ||
    error_plot='plot "diagonal_final.txt" index 3 using 1:(abs($2) > 0 ? abs($2) : NaN) with lines ls 2 lw 0.8 notitle'
else
  error_plot='set label 13 "no node on x = y" at graph 0.5, graph 0.5 center; plot 1e-300 notitle'
fi
[ -z "$ran" ] || { title+=" . \"\\n\" . $(gp_string "${params}${t_final:+, t = $t_final}")"; lines=$((lines + 1)); }
[ -z "$warnings" ] || { title+=" . \"\\n\" . $(gp_string "$warnings")"; lines=$((lines + 1)); }
# Values beyond 10^3 (a run that blew up) in units of 10^k, named on the axis.
k_u=$(cat "$work/diag_exact" "$work/diag_numerical" | awk "$finite_2"' {v = $2 < 0 ? -$2 : $2; if (v > m) m = v}
  END {k = 0; if (m >= 1000) {k = int(log(m) / log(10)); if (10 ^ k > m) k--}; print k}')
unit_u=$(awk "$figure_awk"' BEGIN {k = '"$k_u"'; if (k) printf " (×%s)", decade(k)}')
# The error panel in decades of |exact − numerical|: from the largest down
# six decades at most (smaller errors, and the boundary's exact zeros, left
# out), a label every decade or every few.
read -r d_lo d_hi < <(awk '{v = $2 < 0 ? -$2 : $2; if (v > m) m = v; if (v > 0 && (lo == "" || v < lo)) lo = v}
  END {if (m <= 0) {print -1, 0; exit}
       hi = int(log(m) / log(10)); if (10 ^ hi < m) hi++
       l = int(log(lo) / log(10)); if (10 ^ l > lo) l--; if (l < hi - 6) l = hi - 6; if (l > hi - 2) l = hi - 2
       print l, hi}' "$work/diag_error")
error_tics=$(awk "$figure_awk"' BEGIN {lo = '"$d_lo"'; hi = '"$d_hi"'; d = hi - lo > 4 ? 2 : 1
  for (k = lo; k <= hi; k++) printf "%s\"%s\" 1e%d %d", (k > lo ? ", " : ""), ((hi - k) % d ? "" : decade(k)), k, ((hi - k) % d ? 1 : 0)}')
figure_draw diagonal_final style_column_cm "$(awk -v lines="$lines" 'BEGIN {print 8.5 + 0.38 * (lines > 2 ? lines - 2 : 0)}')" <<GP
# The pulse on top, the error at the nodes below, on one x axis; the title
# takes TOP cm, about 0.38 cm a line.
TOP = 0.38 * $lines + 0.5
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set multiplot
set lmargin at screen 1.6 / W; set rmargin at screen 1 - 0.3 / W
set xrange [0:1]; set xtics 0.2; set mxtics 2
set grid
set tmargin at screen 1 - TOP / H; set bmargin at screen 3.6 / H
set format x ""
set label 12 "u$unit_u" at screen 0.2 / W, graph 0.5 center rotate by 90
set offsets 0, 0, graph 0.06, graph 0.03
set key top left Left reverse samplen 1.5
plot "diagonal_final.txt" index 0 using 1:(\$2 / 1e$k_u) with lines ls 1 lw 1.2 title "$exact_legend", \\
     "diagonal_final.txt" index 1 using 1:(\$2 / 1e$k_u) with points ls 2 pt 7 title "$marker_title"$expansion_curve
unset label 10
set tmargin at screen 3.0 / H; set bmargin at screen 1.15 / H
set format x "%g"; set xlabel "x = y" offset 0, 0.35
set label 12 "|error|" at screen 0.2 / W, graph 0.5 center rotate by 90
set logscale y; set yrange [1e$d_lo:1e$d_hi]; set ytics ($error_tics); set offsets 0, 0, 0, 0
set label 11 $(gp_string "$(errors "$dir/realnumericat")") at graph 0, graph 1.12 left front
$error_plot
unset multiplot
GP
guard_publish "$dir" fields_t0.{dat,gp,pdf,png} fields_final.{dat,gp,pdf,png} diagonal_final.{txt,gp,pdf,png} \
  figure_style.gp figure_setup.gp
echo "wrote $(for f in fields_t0 fields_final diagonal_final; do printf '%s ' "$dir/$f.pdf" "$dir/$f.png"; done)"
# A run with --history: its figure too, from the script beside this one (or
# where the installation puts it).
if [ -f "$dir/history.txt" ]; then
  for history in "$here/plot_history.sh" "$here/../share/ad_exp_tps/plot_history.sh"; do [ ! -f "$history" ] || break; done
  bash "$history" "$dir"
fi
