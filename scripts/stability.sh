#!/usr/bin/env bash
# How much the time step amplifies errors, over a grid of n and stept:
# runs "ad_exp_tps --stability --probe-only n sigma stept tmax" for every pair (each in
# its own directory under the output directory, several at once, each with
# its share of the cores), prints a table of the growth per step g, the
# amplification g^steps over tmax and one largest step for each n (the
# largest a probe measured under 1e6), and draws stability.pdf (8.5 cm wide,
# for print) and stability.png with the gnuplot script stability.gp: the
# amplification against stept, one curve per n, with the 1e6 line, each n's
# largest step at its measured amplification and, for RK4, each n's step
# limit 2√2/ω, so a step can be picked by looking. A probe that
# fails gives its reason on the standard error stream, and the sweep exits 1.
#
# Usage: scripts/stability.sh [-n sizes] [-s steps] [-t tmax] [-a options] [-o dir]  (-h: defaults)
# -a passes program options to every probe: -a --rk4 probes the RK4 step.
# sigma does not enter the homogeneous step; 0.01 is passed. The program is
# $AD_EXP_TPS if set, else the ad_exp_tps installed beside this script, else
# the repository's, built by scripts/build.sh.
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_sizes="10 20 30" default_steps="0.00025 0.0005 0.001 0.002 0.004" default_tmax="1"
sizes=$default_sizes steps=$default_steps tmax=$default_tmax options=""
usage() {
  cat <<TEXT
usage: $me [-n sizes] [-s steps] [-t tmax] [-a options] [-o dir]

  -n sizes    n of the probes                   (default: "$default_sizes")
  -s steps    stept of the probes               (default: "$default_steps")
  -t tmax     end time the amplification is taken over (default: $default_tmax)
  -a options  program options before --stability, e.g. --rk4 (default: none)
  -o dir      output directory                  (default: $default_out)
TEXT
}
for common in "$here/sweep_common.sh" "$here/../share/ad_exp_tps/sweep_common.sh"; do [ ! -f "$common" ] || break; done
# shellcheck source=sweep_common.sh
. "$common"
sweep_start stability "n:sizes s:steps t:tmax a:options o:out" "$@"
sweep_plain_words n "$sizes"
sweep_plain_words s "$steps"
sweep_plain_words t "$tmax"
sweep_prepare results.txt largest_steps.txt stability.txt points.txt stability.gp stability.pdf stability.png

# One probe per line: its directory and its arguments; each report is the
# transcript in that directory.
for n in $sizes; do
  for s in $steps; do echo "probe_n${n}_dt$s --stability --probe-only $n 0.01 $s $tmax"; done
done > "$stage/jobs.txt"
sweep_jobs
sweep_run "$program" "$out" "$options" "$jobs"

# From one report: g, log10 of the amplification g^steps (from g and the
# step count, so that it keeps g's digits), the recommended step and log10
# of its amplification (the forward-Euler search; for RK4 the step the
# report recommends), and RK4's step limit 2√2/ω; "-" where a line is
# missing.
fields() {
  awk '
    /^growth per step g = / {g = $6}
    /^amplification over the run g\^/ {k = substr($5, 3) + 0}
    /^largest step with an amplification/ {
      for (i = 1; i < NF; ++i) {
        if ($i == "stept" && $(i + 1) == "=" && r == "") r = $(i + 2)
        if ($i == "amplification" && $(i + 1) ~ /^[0-9]/ && ra == "") {ra = $(i + 1); sub(/,$/, "", ra)}
      }
    }
    /^step limit 2 sqrt\(2\) \/ omega = / {limit = $8; sub(/,$/, "", limit)
      for (i = 1; i < NF; ++i) if ($i == "recommended" && $(i + 1) == "stept" && $(i + 2) == "=") r = $(i + 3)}
    /^recommended stept = / {trial = $4}
    END {
      if (limit != "" && trial != "") r = trial  # RK4: the step the program recommends
      la = (g == "" || k == "") ? "-" : g + 0 > 0 ? sprintf("%.4f", k * log(g) / log(10)) : "-inf"
      printf "%s %s %s %s %s\n", g == "" ? "-" : g, la, r == "" ? "-" : r,
        ra == "" ? "-" : sprintf("%.4f", log(ra) / log(10)), limit == "" ? "-" : limit
    }
  ' "$1"
}
# What was probed, from the program's note.
ran=$(sweep_ran "$out" "$jobs")

# One line per probe: n stept g log10(amplification) recommended-step
# log10(its amplification) RK4-limit state.
results="$stage/results.txt"
: > "$results"
failures=""
for n in $sizes; do
  for s in $steps; do
    dir="$out/probe_n${n}_dt$s"
    if [ -s "$dir/exit_status" ]; then
      echo "$n $s - - - - - failed" >> "$results"
      failures+="$me: the probe n = $n, stept = $s failed: $(sweep_failure "$dir")"$'\n'
    else
      echo "$n $s $(fields "$dir/transcript.txt") ok" >> "$results"
    fi
  done
done
# One largest step for each n, and log10 of its measured amplification
# ("-" where unknown): for RK4 its recommended step, below the limit
# 2√2/ω, as the program names it; for forward Euler the largest that a
# probe measured under 10⁶, its own stept or the step it recommends, so that
# the rows of one n agree.
largest="$stage/largest_steps.txt"
awk '$8 == "ok" {seen[$1] = 1
                 if ($7 != "-") {if ($5 != "-") {best[$1] = $5; amp[$1] = "-"}; next}
                 if ($4 != "-" && $4 != "-inf" && $4 < 6 && $2 + 0 > best[$1] + 0) {best[$1] = $2; amp[$1] = $4}
                 if ($5 != "-" && $5 + 0 > best[$1] + 0) {best[$1] = $5; amp[$1] = $6}}
     END {for (n in seen) print n, best[n] == "" ? "-" : best[n], amp[n] == "" ? "-" : amp[n]}' "$results" |
  sort -n > "$largest"
table="$out/stability.txt"
{
  echo "# amplification over tmax = $tmax: $ran; program options: ${options:-none}"
  printf "%6s %10s %12s %16s %14s\n" n stept g amplification "largest stept"
  awk 'FNR == 1 {file++} file == 1 {best[$1] = $2; next}
       {amp = $4 == "-" ? "-" : $4 == "-inf" ? "0" : $4 < 300 ? sprintf("%.2e", 10 ^ $4) : sprintf("10^%.0f", $4)
        if ($8 == "failed") amp = "failed"
        printf "%6s %10s %12s %16s %14s\n", $1, $2, $3, amp, $8 == "failed" ? "-" : best[$1]}' "$largest" "$results"
} | tee "$stage/stability.txt"
sweep_have_gnuplot "stability.pdf or .png" || sweep_finish "$table"
# One series per n, blocks two blank lines apart for gnuplot's index: stept
# and log10 of the amplification.
points="$stage/points.txt"
awk '$8 == "ok" && $4 != "-" && $4 != "-inf" {if (seen && $1 != last) print "\n"; print $2, $4; last = $1; seen = 1}' \
  "$results" > "$points"
[ -s "$points" ] || sweep_finish "$table (no probe gave a result)"
# RK4's step limit for each n, where the probes give it.
limits=$(awk '$8 == "ok" && $7 != "-" && !seen[$1]++ {print $1, $7}' "$results")
# The step axis over the probes' steps, the largest steps and the limits,
# with room on both sides for the marks; the amplification out to whole
# decades, at least 10 to 10⁷ so that an amplification of 1 and the 10⁶
# line stand clear of the frame.
read -r s_lo s_hi a_lo a_hi < <({ cat "$largest"; echo "$limits" | awk 'NF == 2 {print $1, $2, "-"}'; } | awk 'FNR == NR && NF == 3 && $2 != "-" {step($2); next}
  NF == 2 {step($1); if (!k++) alo = ahi = $2; if ($2 < alo) alo = $2; if ($2 > ahi) ahi = $2}
  function step(s) {if (lo == "" || s < lo) lo = s; if (hi == "" || s > hi) hi = s}
  END {alo = int(alo) - (alo < int(alo) ? 1 : 0) - 1; ahi = int(ahi + 0.5) + 1
       if (alo > -1) alo = -1; if (ahi < 7) ahi = 7; if (ahi > 300) ahi = 300
       printf "%g %g %d %d\n", lo / 1.4, hi * 1.4, alo, ahi}' - "$points")
# Round tick labels that do not collide: 1, 2 and 5 times the powers of 10,
# or 1 and 3 times, or the powers alone, whichever is the densest whose
# labels stand at least a sixth of the axis apart; plain numbers.
xtics=$(awk -v lo="$s_lo" -v hi="$s_hi" 'BEGIN {gap = log(hi / lo) / 6
  pattern = gap <= log(2) ? "125" : gap <= log(3) ? "13" : "1"
  for (j = -8; j <= 3; j++) for (i = 1; i <= length(pattern); i++) {v = substr(pattern, i, 1) * 10 ^ j
    if (v >= lo && v <= hi) printf "%s\"%g\" %g", c++ ? ", " : "", v, v}}')
series="" marks="" i=0
for n in $sizes; do
  awk -v n="$n" '$1 == n && $8 == "ok" && $4 != "-" && $4 != "-inf" {found = 1} END {exit !found}' "$results" || continue
  style=$((i % 6 + 1))
  series+="${series:+, }\"points.txt\" index $i using 1:(10 ** (\$2 < $a_hi ? \$2 : $a_hi)) with linespoints ls $style pt 7 title \"n = $n\""
  # The largest step at its measured amplification (on the 10⁶ line when
  # that is not known); for RK4 instead its limit, a line of the n's colour.
  # From the reports, numbers or no mark: they go into gnuplot's code.
  number='^[0-9.]+([eE][-+]?[0-9]+)?$'
  read -r rec rec_amp < <(awk -v n="$n" -v number="$number" '$1 == n {print ($2 ~ number ? $2 : "-"), ($3 ~ "^-?" substr(number, 2) ? $3 : "-")}' "$largest")
  if [ "$rec" != "-" ] && [ -z "$limits" ]; then
    at=$(awk -v a="$rec_amp" 'BEGIN {print a == "-" ? "1e6" : sprintf("10**%.4f", a)}')
    marks+="set label $((20 + i)) \"\" at $rec, $at point pt 9 ps mark lc rgb style_series_$style front"$'\n'
  fi
  limit=$(echo "$limits" | awk -v n="$n" -v number="$number" '$1 == n && $2 ~ number {print $2}')
  [ -z "$limit" ] || marks+="set arrow $((20 + i)) from $limit, graph 0 to $limit, graph 1 nohead ls $style dt 4 lw 0.8"$'\n'
  i=$((i + 1))
done
extra=", NaN with points ls 10 pt 9 ps mark title \"largest Δt\""
[ -z "$limits" ] || extra=", NaN with lines ls 10 dt 4 title \"limit 2√2/ω\""
# A labelled tick every few decades, a minor one at each decade (listed:
# gnuplot's own log ticks stall on steps of many decades).
ytics=$(awk "$figure_awk"' BEGIN {lo = '"$a_lo"'; hi = '"$a_hi"'; d = int((hi - lo) / 6) + 1
  for (k = lo; k <= hi; k++) printf("%s\"%s\" 1e%d %d", (k > lo ? ", " : ""), (k % d ? "" : decade(k)), k, (k % d ? 1 : 0))}')
# The note and the options beyond it go to gnuplot as data (script_guard.sh).
other_options=$(sweep_unnamed_options "$options")
# Long notes and options (another flow, initial data, …) wrap (sweep_title_text).
title="\"amplification over t = $tmax\\n\" . $(sweep_title_text "$ran")"
lines=$((1 + $(sweep_title_lines "$ran")))
if [ -n "$other_options" ]; then
  title+=" . \"\\n\" . $(sweep_title_text "options: $other_options")"
  lines=$((lines + $(sweep_title_lines "options: $other_options")))
fi
entries=$(( i + 2 ))
rows=$(( (entries + 1) / 2 ))
height=$(awk -v lines="$lines" -v rows="$rows" 'BEGIN {print 7.0 + 0.38 * lines + 0.45 * rows}')
figure_draw stability style_column_cm "$height" <<GP
mark = 1.6
TOP = 0.38 * $lines + 0.45
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set tmargin at screen 1 - TOP / H; set bmargin at screen (1.35 + 0.45 * $rows) / H
set lmargin at screen 1.6 / W; set rmargin at screen 1 - 0.35 / W
set logscale xy
set xrange [$s_lo:$s_hi]; set yrange [1e$a_lo:1e$a_hi]
set xtics ($xtics); set format x "%g"
set ytics ($ytics)
set xlabel "time step Δt" offset 0, 0.5
set label 12 "amplification g^{steps}" at screen 0.22 / W, graph 0.5 center rotate by 90
set grid
set key at screen 0.5, screen 0.15 / H center bottom horizontal Left reverse maxcols 2 samplen 1.5 width -3
$marks
plot $series, 1e6 with lines ls 10 dt 2 title "10^6"$extra
GP
sweep_finish "$table, $out/stability.pdf and $out/stability.png"
