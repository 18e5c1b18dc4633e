#!/usr/bin/env bash
# A convergence study: runs the solver for a list of n (and optionally of
# stept), each in its own directory under the output directory, several at
# once (GNU parallel where installed, which also spreads the runs over
# machines given in PARALLEL_SSHLOGINFILE; xargs -P otherwise), each run with
# its share of the cores as OMP_NUM_THREADS. Prints a table of e_rms and
# e_inf at the final time with the observed order between successive rows,
# log(e_prev / e) / log(h_prev / h) with h = 1/(n - 1), and draws
# convergence.pdf (8.5 cm wide, for print) and convergence.png with the
# gnuplot script convergence.gp: errors against h, log-log, one colour per
# time step, with h², h⁴ (and h⁶ where reached) slopes from the coarsest
# point (below it, named beside each), in the figures' shared style. The header and the title name the scheme, solve and basis from the
# runs' note (no note: forward Euler, exact solve, kernel tps4).
#
# The errors are recomputed from each run's error file "realnumericat"
# (seven significant digits) rather than read from the summary, whose six
# decimals round small errors to 0.000000; a run whose summary reports nan
# or inf shows that instead. A run the program reported blown up (its
# warning on the standard error stream, kept in messages.txt) is marked
# "blown up", left out of the orders and not drawn; a run that failed shows
# "failed", its reason goes to the standard error stream and the sweep
# exits 1.
#
# The program is $AD_EXP_TPS if set, else the ad_exp_tps installed beside
# this script, else the repository's, built by scripts/build.sh.
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_sizes="10 15 20 25 30" default_steps="0.0005" default_sigma="0.01" default_tmax="0.1"
sizes=$default_sizes steps=$default_steps sigma=$default_sigma tmax=$default_tmax program_options=""
usage() {
  cat <<TEXT
usage: $me [-n sizes] [-s steps] [-g sigma] [-t tmax] [-a "program options"] [-o dir]

  -n sizes    n of the runs                     (default: "$default_sizes")
  -s steps    stept of the runs                 (default: "$default_steps")
  -g sigma    pulse width of every run          (default: $default_sigma)
  -t tmax     end time of every run             (default: $default_tmax)
  -a options  program options put before the four numbers of every run,
              e.g. -a "--fast"                  (default: none)
  -o dir      output directory, one subdirectory per run
                                                (default: $default_out)
TEXT
}
for common in "$here/sweep_common.sh" "$here/../share/ad_exp_tps/sweep_common.sh"; do [ ! -f "$common" ] || break; done
# shellcheck source=sweep_common.sh
. "$common"
sweep_start convergence "n:sizes s:steps g:sigma t:tmax a:program_options o:out" "$@"
sweep_plain_words n "$sizes"
sweep_plain_words s "$steps"
sweep_plain_words g "$sigma"
sweep_plain_words t "$tmax"
sweep_prepare results.txt convergence.txt points.txt convergence.gp convergence.pdf convergence.png

# One line per run: its directory and the four numbers.
for s in $steps; do
  for n in $sizes; do echo "n${n}_dt$s $n $sigma $s $tmax"; done
done > "$stage/jobs.txt"
sweep_jobs
sweep_run "$program" "$out" "$program_options" "$jobs"

# What ran, from the program's note (the first run that wrote one).
ran=$(sweep_ran "$out" "$jobs")

# One line per run: n stept h e_rms e_inf state [reason].
results="$stage/results.txt"
: > "$results"
failures="" inaccurate=""
for s in $steps; do
  for n in $sizes; do
    dir="$out/n${n}_dt$s"
    if sweep_complete "$dir"; then
      read -r rms inf state < <(sweep_result "$dir")
      # Inaccurate rows are drawn and named in the table.
      [ "$state" != ok ] || ! sweep_inaccurate "$dir" || inaccurate+=" $n:$s"
    else
      rms=failed inf=failed state=failed
      failures+="$me: the run n = $n, stept = $s failed: $(sweep_failure "$dir")"$'\n'
    fi
    h=$(awk -v n="$n" 'BEGIN {printf "%.6e", 1 / (n - 1)}')
    echo "$n $s $h $rms $inf ${state// /_}" >> "$results"
  done
done

# The table: the observed order between a row and the previous sound row of
# the same step ("-" for the first, and for rows that failed or blew up).
table="$out/convergence.txt"
{
  echo "# errors at the final time (tmax = $tmax), sigma = $sigma: $ran; program options: ${program_options:-none}"
  printf "%6s %10s %12s %14s %8s %14s %8s\n" n stept h e_rms order e_inf order
  awk 'function order(a, b) {return (a == "" || a + 0 <= 0 || b + 0 <= 0) ? "-" : sprintf("%.2f", log(a / b) / log(ph / $3))}
       $2 != step {step = $2; ph = pr = pi = ""}
       {o_rms = o_inf = "-"; note = ""
        if ($6 == "ok") {o_rms = order(pr, $4); o_inf = order(pi, $5); ph = $3; pr = $4; pi = $5}
        else if ($6 == "blown_up") note = "  blown up"
        if (index(inaccurate " ", " " $1 ":" $2 " ")) note = "  inaccurate"
        printf "%6s %10s %12s %14s %8s %14s %8s%s\n", $1, $2, $3, $4, o_rms, $5, o_inf, note}' \
    inaccurate="${inaccurate:-}" "$results"
} | tee "$stage/convergence.txt"
sweep_have_gnuplot "convergence.pdf or .png" || sweep_finish "$table"
# The sound rows, one block per time step (two blank lines apart, for
# gnuplot's index): h e_rms e_inf.
points="$stage/points.txt"
awk '$6 == "ok" {if (seen && $2 != last) print "\n"; print $3, $4, $5; last = $2; seen = 1}' "$results" > "$points"
if [ ! -s "$points" ]; then
  sweep_finish "$table (no sound run to plot)"
fi
# The slopes start at the coarsest point of the first step's e_rms, where
# the spatial error dominates (at the finest points the error in time may),
# a factor 2.5 below it so that no slope hides the data; h⁶ only where two
# observed orders of e_rms pass 5 (one may be pre-asymptotic).
sixth=$(awk '$6 == "ok" && step == "" {step = $2}
  $6 == "ok" && $2 == step {if (ph != "" && log(pr / $4) / log(ph / $3) > 5) found++; ph = $3; pr = $4}
  END {print (found >= 2 ? 1 : 0)}' "$results")
# Ranges: h with a margin, the errors out to whole decades; the anchor h0, e0
# and its n.
read -r h_lo h_hi e_lo e_hi h0 e0 < <(awk 'NF == 3 {
    if (!k++) {hl = hh = $1; el = eh = $2}
    if ($1 < hl) hl = $1; if ($1 > hh) hh = $1
    if (!block && (h0 == "" || $1 > h0)) {h0 = $1; e0 = $2}
    for (i = 2; i <= 3; i++) {if ($i < el) el = $i; if ($i > eh) eh = $i} }
  NF == 0 {block = 1}
  END {printf "%g %g %g %g %s %s\n", hl / 1.1, hh * 1.1, decade(el / 1.5, 0), decade(eh * 1.5, 1), h0, e0 / 2.5}
  function decade(e, up,   k) {k = int(log(e) / log(10)); if (10 ^ k > e) k--; if (up && 10 ^ k < e) k++; return 10 ^ k}' "$points")
n0=$(awk -v h="$h0" '$6 == "ok" && $3 + 0 == h + 0 {print $1; exit}' "$results")
# Tick labels that do not collide: a label is kept when it lies at least a
# fraction of the axis' decades from every label kept before it. On the h
# axis the round values 1, 2, 5, then 3, then 1.5, 4 and 7 times a power of 10; on
# the n axis the runs' n from the finest.
spaced_tics='function far(v,   i) {for (i = 1; i <= kept; i++) if (abs(log(v / at[i])) < gap) return 0; return 1}
  function abs(x) {return x < 0 ? -x : x}
  function keep(v, label) {if (v >= lo && v <= hi && far(v)) {at[++kept] = v; tics = tics (kept > 1 ? ", " : "") "\"" label "\" " v}}'
xtics=$(awk -v lo="$h_lo" -v hi="$h_hi" "$spaced_tics"' BEGIN {gap = log(hi / lo) / 5
  for (p = 1; p <= 3; p++) for (k = -6; k <= 1; k++) {
    split(p == 1 ? "1 2 5" : p == 2 ? "3" : "1.5 4 7", m, " ")
    for (i in m) keep(m[i] * 10 ^ k, m[i] * 10 ^ k) }
  print tics}')
x2tics=$(sort -k3,3g "$results" | awk -v lo="$h_lo" -v hi="$h_hi" "$spaced_tics"' BEGIN {gap = log(hi / lo) / 12}
  !seen[$1]++ {keep($3 + 0, $1)} END {print tics}')
# Each slope named beside it, 0.25 decades below it (the data mostly lie
# above the slopes), where the label is farthest from every data point and
# every label placed before it, inside the frame.
slope_labels=$(awk -v powers="2 4$([ "$sixth" = 0 ] || echo " 6")" -v h0="$h0" -v e0="$e0" -v lo="$h_lo" -v hi="$h_hi" \
    -v bottom="$e_lo" -v top="$e_hi" '
  function lg(v) {return log(v) / log(10)}
  NF == 3 {n++; px[n] = lg($1); py[n] = lg($2); n++; px[n] = px[n - 1]; py[n] = lg($3)}
  END {
    xs = lg(lo); xw = lg(hi) - xs; ys = lg(bottom); yw = lg(top) - ys
    np = split(powers, power, " ")
    for (j = 1; j <= np; j++) {
      p = power[j]; best = -1
      for (i = 1; i <= 19; i++) {
        x = xs + xw * i / 20; y = lg(e0) + p * (x - lg(h0)) - 0.25
        if (y < ys + 0.06 * yw || y > ys + 0.94 * yw) continue
        d = 1e9
        for (k = 1; k <= n; k++) {dx = (px[k] - x) / xw; dy = (py[k] - y) / yw; if (dx * dx + dy * dy < d) d = dx * dx + dy * dy}
        if (d > best) {best = d; bx = x; by = y}
      }
      if (best < 0) continue
      printf "set label %d \"h^%d\" at %g, %g center tc ls 10 front\n", 20 + p, p, 10 ^ bx, 10 ^ by
      n++; px[n] = bx; py[n] = by
    }
  }' "$points")
# One step: it goes in the title. The legend below the frame, in two
# columns (figure_legend); with several steps one entry a step (its colour)
# and one each for e_rms and e_∞ (their marks and dashes).
series="" i=0 one_step="" entries=()
[ "$(echo $steps | wc -w)" -ne 1 ] || one_step=", Δt = $steps"
for s in $steps; do
  if awk -v s="$s" '$2 == s && $6 == "ok" {found = 1} END {exit !found}' "$results"; then
    style=$((i % 6 + 1))
    series+="${series:+, }\"points.txt\" index $i using 1:2 with linespoints ls $style pt 7 notitle"
    series+=", \"points.txt\" index $i using 1:3 with linespoints ls $style pt 5 dt 2 notitle"
    [ -n "$one_step" ] || entries+=("Δt = $s|$style|-1|1")
    i=$((i + 1))
  fi
done
if [ -n "$one_step" ]; then
  entries=("e_{rms}|1|7|1" "e_{∞}|1|5|2" "${entries[@]}")
else
  entries+=("e_{rms}|10|7|1" "e_{∞}|10|5|2")
fi
slopes="h2(x) with lines ls 10 dt 3 notitle, h4(x) with lines ls 10 dt 3 notitle"
[ "$sixth" = 0 ] || slopes+=", h6(x) with lines ls 10 dt 3 notitle"
entries+=("slopes from n = $n0|10|-1|3")
rows=$(( (${#entries[@]} + 1) / 2 ))
legend_commands=$(figure_legend 2 4.1 "${entries[@]}")
# Runs that are not drawn, named under the picture.
left_out=$(awk '$6 != "ok" {list = list (k++ ? ", " : "") $1 (steps > 1 ? " at Δt = " $2 : "") " (" $6 ")"}
  END {if (k) printf "not drawn: n = %s", list}' steps="$(echo $steps | wc -w)" "$results" | sed 's/_/ /g')
# 0.38 cm a line of the title, 0.4 cm a row of the legend.
# The title: the parameters, what ran (the note names every option the
# program knows; other words are listed), what is not drawn. Text from the
# note and the options goes to gnuplot as data (script_guard.sh).
other_options=$(sweep_unnamed_options "$program_options")
# Long notes and options (another flow, initial data, …) wrap (sweep_title_text).
title="\"errors at t = $tmax, σ = $sigma$one_step\\n\" . $(sweep_title_text "$ran")"
lines=$((1 + $(sweep_title_lines "$ran") + ${left_out:+1} + 0))
if [ -n "$other_options" ]; then
  title+=" . \"\\n\" . $(sweep_title_text "options: $other_options")"
  lines=$((lines + $(sweep_title_lines "options: $other_options")))
fi
[ -z "$left_out" ] || title+=" . \"\\n$left_out\""
height=$(awk -v lines="$lines" -v rows="$rows" 'BEGIN {print 7.2 + 0.38 * lines + 0.4 * rows}')
figure_draw convergence style_column_cm "$height" <<GP
TOP = 0.38 * $lines + 0.85   # cm above the frame: the title and the n axis
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set tmargin at screen 1 - TOP / H; set bmargin at screen (1.2 + 0.4 * $rows) / H
set lmargin at screen 1.6 / W; set rmargin at screen 1 - 0.35 / W
set logscale xy
set xrange [$h_lo:$h_hi]; set yrange [$e_lo:$e_hi]
set xtics ($xtics) nomirror; set mxtics default
set logscale x2; set x2range [$h_lo:$h_hi]; set x2tics ($x2tics) scale 0.5
set label 13 "n" at graph 0, graph 1 offset -1.2, 0.75 right
set format y "10^{%L}"; set ytics 10; set mytics 10
set xlabel "h = 1/(n − 1)" offset 0, 0.5
set label 12 "error" at screen 0.22 / W, graph 0.5 center rotate by 90
set grid
$legend_commands
h2(h) = $e0 * (h / $h0) ** 2
h4(h) = $e0 * (h / $h0) ** 4
h6(h) = $e0 * (h / $h0) ** 6
$slope_labels
plot $series, $slopes
GP
sweep_finish "$table, $out/convergence.pdf and $out/convergence.png"
