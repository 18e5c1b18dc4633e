#!/usr/bin/env bash
# Every flow × initial data × scheme × boundary at one n: e_rms, e_inf and
# the wall time of each run, as a markdown table on the standard output.
# Forward Euler takes stept 0.0005, RK4 0.002; the final time is the
# diagonal's 0.4, the rotation's quarter turn and the swirl's T/2. The runs
# go one after another, each with the default thread count, so the times
# compare with each other (on a shared machine, only roughly).
# Usage: bench/flow_matrix.sh [n]   (default 30)
set -euo pipefail
export LC_ALL=C
unset CDPATH
root=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-30}
program=${AD_EXP_TPS:-$("$root/scripts/build.sh")}
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

flows=(
  "diagonal||0.4"
  "rotation|--flow rotation --center 0.5,0.75|0.25"
  "swirl|--flow swirl --center 0.5,0.75|0.75"
)
# name, options, stept
schemes=(
  "Euler||0.0005"
  "Euler fast|--fast|0.0005"
  "Euler nodal|--nodal|0.0005"
  "RK4|--rk4|0.002"
  "RK4 fast|--rk4 --fast|0.002"
  "RK4 nodal|--rk4 --nodal|0.002"
)
echo "| flow | initial | boundary | scheme | stept | t | e_rms | e_inf | wall s |"
echo "|---|---|---|---|---|---|---|---|---|"
for row in "${flows[@]}"; do
  IFS='|' read -r flow flow_options tmax <<< "$row"
  for data in gaussian cosine-bell slotted-cylinder; do
    for boundary in all inflow; do
      for scheme in "${schemes[@]}"; do
        IFS='|' read -r name scheme_options stept <<< "$scheme"
        read -ra words <<< "$scheme_options $flow_options --initial $data --boundary $boundary"
        start=$(date +%s.%N)
        (cd "$work" && "$program" "${words[@]}" "$n" 0.01 "$stept" "$tmax" > transcript 2> messages) ||
          { echo "| $flow | $data | $boundary | $name | failed: $(head -1 "$work/messages") |"; continue; }
        end=$(date +%s.%N)
        blown=""
        ! grep -q '^ad_exp_tps: warning: blown up at t = ' "$work/messages" || blown=" (blown up)"
        awk -v f="$flow" -v d="$data" -v b="$boundary" -v s="$name" -v h="$stept" \
            -v w="$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f", b - a}')" -v bl="$blown" \
            -v t="$(awk '/^t=.*e_rms/ {t = $1} END {sub(/^t=/, "", t); sub(/,$/, "", t); print t}' "$work/transcript")" \
            '{v = $3 + 0; q += v * v; a = v < 0 ? -v : v; if (a > m) m = a; k++}
             END {printf "| %s | %s | %s | %s | %s | %s | %.4e%s | %.4e | %s |\n", f, d, b, s, h, t, sqrt(q / k), bl, m, w}' \
            "$work/realnumericat"
      done
    done
  done
done
