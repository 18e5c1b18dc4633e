#!/usr/bin/env bash
# How much the time step amplifies errors, over a grid of n and stept:
# runs "ad_exp_tps --stability --probe-only n sigma stept tmax" for every pair (each in
# its own directory under the output directory, several at once, each with
# its share of the cores), prints a table of the growth per step g, the
# amplification g^steps over tmax and one largest step for each n (the
# largest a probe measured under 1e6), and draws stability.pdf (8.5 cm wide,
# for print) and stability.png with the gnuplot script stability.gp: the
# amplification against stept, one curve per n, with the 1e6 line and each
# n's largest step on it, so a step can be picked by looking. A probe that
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
# step count, so that it keeps g's digits), the recommended step; "-" where a
# line is missing.
fields() {
  awk '
    /^growth per step g = / {g = $6}
    /^amplification over the run g\^/ {k = substr($5, 3) + 0}
    /^largest step with an amplification/ {for (i = 1; i < NF; ++i) if ($i == "stept" && $(i + 1) == "=") r = $(i + 2)}
    END {
      la = (g == "" || k == "") ? "-" : g + 0 > 0 ? sprintf("%.4f", k * log(g) / log(10)) : "-inf"
      printf "%s %s %s\n", g == "" ? "-" : g, la, r == "" ? "-" : r
    }
  ' "$1"
}
# What was probed, from the program's note.
ran=$(sweep_ran "$out" "$jobs")

# One line per probe: n stept g log10(amplification) recommended-step state.
results="$stage/results.txt"
: > "$results"
failures=""
for n in $sizes; do
  for s in $steps; do
    dir="$out/probe_n${n}_dt$s"
    if [ -s "$dir/exit_status" ]; then
      echo "$n $s - - - failed" >> "$results"
      failures+="$me: the probe n = $n, stept = $s failed: $(sweep_failure "$dir")"$'\n'
    else
      echo "$n $s $(fields "$dir/transcript.txt") ok" >> "$results"
    fi
  done
done
# One largest step for each n: the largest that a probe measured under 10⁶,
# its own stept or the step it recommends, so that the rows of one n agree.
largest="$stage/largest_steps.txt"
awk '$6 == "ok" {if ($4 != "-" && $4 != "-inf" && $4 < 6 && $2 + 0 > best[$1] + 0) best[$1] = $2
                 if ($5 != "-" && $5 + 0 > best[$1] + 0) best[$1] = $5; seen[$1] = 1}
     END {for (n in seen) print n, best[n] == "" ? "-" : best[n]}' "$results" | sort -n > "$largest"

table="$out/stability.txt"
{
  echo "# amplification over tmax = $tmax: $ran; program options: ${options:-none}"
  printf "%6s %10s %12s %16s %14s\n" n stept g amplification "largest stept"
  awk 'FNR == 1 {file++} file == 1 {best[$1] = $2; next}
       {amp = $4 == "-" ? "-" : $4 == "-inf" ? "0" : $4 < 300 ? sprintf("%.2e", 10 ^ $4) : sprintf("10^%.0f", $4)
        if ($6 == "failed") amp = "failed"
        printf "%6s %10s %12s %16s %14s\n", $1, $2, $3, amp, $6 == "failed" ? "-" : best[$1]}' "$largest" "$results"
} | tee "$stage/stability.txt"
sweep_have_gnuplot "stability.pdf or .png" || sweep_finish "$table"
# One series per n, blocks two blank lines apart for gnuplot's index: stept
# and log10 of the amplification; then each n's largest step, on the 10⁶ line.
points="$stage/points.txt"
awk '$6 == "ok" && $4 != "-" && $4 != "-inf" {if (seen && $1 != last) print "\n"; print $2, $4; last = $1; seen = 1}' \
  "$results" > "$points"
[ -s "$points" ] || sweep_finish "$table (no probe gave a result)"
# The step axis, over the probes' steps and the largest steps, in units of
# 10^k, so that its labels are short (0.25 … 4);
# the amplification out to whole decades, at least 10 to 10⁷ so that an
# amplification of 1 and the 10⁶ line stand clear of the frame.
read -r k s_lo s_hi a_lo a_hi < <(awk 'FNR == 1 {file++}
  file == 1 && $2 != "-" {step($2)}
  file == 2 && NF == 2 {step($1); if (!k++) alo = ahi = $2; if ($2 < alo) alo = $2; if ($2 > ahi) ahi = $2}
  function step(s) {if (lo == "" || s < lo) lo = s; if (hi == "" || s > hi) hi = s}
  END {e = int(log(hi) / log(10)); if (10 ^ e > hi) e--
       alo = int(alo) - (alo < int(alo) ? 1 : 0) - 1; ahi = int(ahi + 0.5) + 1
       if (alo > -1) alo = -1; if (ahi < 7) ahi = 7; if (ahi > 300) ahi = 300
       printf "%d %g %g %d %d\n", e, lo / 1.25 / 10 ^ e, hi * 1.25 / 10 ^ e, alo, ahi}' "$largest" "$points")
# Round tick labels that do not collide: 1, 2 and 5 times the powers of 10,
# or 1 and 3 times, or the powers alone, whichever is the densest whose
# labels stand at least a sixth of the axis apart.
xtics=$(awk -v lo="$s_lo" -v hi="$s_hi" 'BEGIN {gap = log(hi / lo) / 6
  pattern = gap <= log(2) ? "125" : gap <= log(3) ? "13" : "1"
  for (j = -3; j <= 3; j++) for (i = 1; i <= length(pattern); i++) {v = substr(pattern, i, 1) * 10 ^ j
    if (v >= lo && v <= hi) printf "%s\"%g\" %g", c++ ? ", " : "", v, v}}')
series="" marks="" i=0 colours=("#1f77b4" "#d62728" "#2ca02c" "#9467bd" "#ff7f0e" "#8c564b")
for n in $sizes; do
  awk -v n="$n" '$1 == n && $6 == "ok" && $4 != "-" && $4 != "-inf" {found = 1} END {exit !found}' "$results" || continue
  colour=${colours[$((i % ${#colours[@]}))]}
  series+="${series:+, }\"points.txt\" index $i using (\$1 / 1e$k):(10 ** (\$2 < $a_hi ? \$2 : $a_hi)) with linespoints lc rgb \"$colour\" pt 7 title \"n = $n\""
  # The step from the reports, a number or no mark (it goes into gnuplot's code).
  rec=$(awk -v n="$n" '$1 == n {print ($2 ~ /^[0-9.]+([eE][-+]?[0-9]+)?$/ ? $2 : "-")}' "$largest")
  [ "$rec" = "-" ] || marks+="  set label $((20 + i)) \"\" at $rec / 1e$k, 1e6 point pt 9 ps mark lc rgb \"$colour\" front"$'\n'
  i=$((i + 1))
done
# A labelled tick every few decades, a minor one at each decade (listed:
# gnuplot's own log ticks stall on steps of many decades).
ytics=$(awk -v lo="$a_lo" -v hi="$a_hi" 'BEGIN {d = int((hi - lo) / 6) + 1
  for (k = lo; k <= hi; k++) printf("%s\"%s\" 1e%d %d", (k > lo ? ", " : ""), (k % d ? "" : "10^{" k "}"), k, (k % d ? 1 : 0))}')
# The note and the program options go to gnuplot as data (script_guard.sh).
# Long notes and options (another flow, initial data, …) wrap.
title="\"amplification over t = $tmax\\n\" . $(sweep_title_text "$ran")"
extra_lines=$(($(sweep_title_lines "$ran") - 1))
if [ -n "$options" ]; then
  title+=" . \"\\n\" . $(sweep_title_text "options: $options")"
  extra_lines=$((extra_lines + $(sweep_title_lines "options: $options") - 1))
fi
cat > "$stage/stability.gp" <<GP
# stability.pdf and stability.png; run in this directory: gnuplot stability.gp
do for [format in "pdf png"] {
  if (format eq "pdf") {
    set terminal pdfcairo enhanced size 8.5cm,8.5cm font "sans,8" fontscale 1 linewidth 2
    set pointsize 0.45; mark = 0.8
  } else {
    set terminal pngcairo enhanced size 723,723 font "sans,8" fontscale 3 linewidth 3
    set pointsize 1.1; mark = 1.6
  }
  set output "stability.".format
  set label 10 $title at screen 0.5, screen 0.96 center
  set tmargin ${options:+1+}$extra_lines+4
  set logscale xy
  set xrange [$s_lo:$s_hi]; set yrange [1e$a_lo:1e$a_hi]
  set xtics ($xtics)
  set ytics ($ytics)
  set xlabel "Δt (10^{$k})" offset 0, 0.3; set ylabel "amplification g^{steps}"
  set grid lc rgb "#c8c8c8"; set key below center horizontal Left reverse samplen 1.5 maxcols 3 width -3
$marks  plot $series, 1e6 with lines dt 2 lc rgb "gray30" title "10^6", NaN with points pt 9 ps mark lc rgb "gray30" title "largest Δt"
}
set output
GP
(cd "$stage" && gnuplot stability.gp)
sweep_finish "$table, $out/stability.pdf and $out/stability.png"
