#!/usr/bin/env bash
# The advection benchmarks of doc/benchmarks.md: for each flow (diagonal,
# rotation, swirl) and initial data (gaussian, cosine-bell, slotted-cylinder)
# a convergence sweep (scripts/convergence.sh, RK4, stept 0.002) over
# n = 20, 30, 40, 60 with each thin-plate kernel, then one table per flow of
# e_rms and e_inf against n for tps4 and the kernel of the smallest e_rms at
# the finest n, and one figure per flow and initial data (errors against n,
# every kernel). Writes into the output directory (default bench-flows/):
# one sweep directory per flow, data and kernel, tables.md, and
# <flow>_<data>.png / .pdf with their gnuplot scripts.
# With REUSE_SWEEPS set, sweeps already in the output directory are kept.
# Usage: bench/flow_benchmarks.sh [output directory]
set -euo pipefail
export LC_ALL=C
unset CDPATH
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-bench-flows}
mkdir -p -- "$out"
out=$(cd -- "$out" && pwd)
program=${AD_EXP_TPS:-$("$root/scripts/build.sh")}
export AD_EXP_TPS=$program
sizes="20 30 40 60" stept=0.002 kernels="tps4 tps6 tps8"

# flow, its options, tmax: the diagonal to (0.7, 0.7), a quarter turn, and
# the swirl at T/2, where its deformation is largest.
flows=(
  "diagonal||0.4"
  "rotation|--flow rotation --center 0.5,0.75|0.25"
  "swirl|--flow swirl --center 0.5,0.75|0.75"
)
datas="gaussian cosine-bell slotted-cylinder"

for row in "${flows[@]}"; do
  IFS='|' read -r flow options tmax <<< "$row"
  for data in $datas; do
    for kernel in $kernels; do
      dir=$out/${flow}_${data}_$kernel
      [ -z "${REUSE_SWEEPS:-}" ] || [ ! -f "$dir/convergence.txt" ] || continue
      "$root/scripts/convergence.sh" -n "$sizes" -s "$stept" -t "$tmax" \
        -a "--rk4 --kernel $kernel --initial $data $options" -o "$dir" > /dev/null
    done
  done
done

# The rows "n e_rms e_inf state" of a sweep's table (state ok or blown-up).
rows() { awk '$1 ~ /^[0-9]+$/ {print $1, $4, $6, ($0 ~ /blown up/ ? "blown-up" : "ok")}' "$1/convergence.txt"; }

{
  echo "RK4, stept = $stept; e_rms and e_inf at the final time, recomputed from the error files."
  for row in "${flows[@]}"; do
    IFS='|' read -r flow options tmax <<< "$row"
    echo
    echo "### $flow (tmax = $tmax${options:+; $options})"
    for data in $datas; do
      # The other kernel with the smallest e_rms at the finest n, a run that
      # did not blow up first.
      best=$(for kernel in $kernels; do
               [ "$kernel" = tps4 ] || rows "$out/${flow}_${data}_$kernel" | tail -1 |
                 awk -v k="$kernel" '{print ($4 == "ok" ? 0 : 1), $2, k}'
             done | sort -k1,1n -k2,2g | head -1 | cut -d' ' -f3)
      echo
      echo "$data: tps4 and $best"
      echo
      echo "| n | e_rms tps4 | e_inf tps4 | e_rms $best | e_inf $best |"
      echo "|---|---|---|---|---|"
      join <(rows "$out/${flow}_${data}_tps4") <(rows "$out/${flow}_${data}_$best") |
        awk 'function mark(s) {return s == "blown-up" ? " (blown up)" : ""}
             {printf "| %s | %s%s | %s | %s%s | %s |\n", $1, $2, mark($4), $3, $5, mark($7), $6}'
    done
  done
} > "$out/tables.md"

# One figure per flow and data: e_rms (solid) and e_inf (dashed) against n.
for row in "${flows[@]}"; do
  IFS='|' read -r flow options tmax <<< "$row"
  for data in $datas; do
    name=${flow}_${data}
    for kernel in $kernels; do rows "$out/${name}_$kernel" > "$out/$name.$kernel.txt"; done
    cat > "$out/$name.gp" <<GP
# $name.pdf and $name.png: gnuplot $name.gp in this directory
do for [format in "pdf png"] {
  if (format eq "pdf") { set terminal pdfcairo enhanced size 8.5cm,7.5cm font "sans,8" linewidth 2 }
  else { set terminal pngcairo enhanced size 723,638 font "sans,8" fontscale 3 linewidth 3 }
  set output "$name.".format
  set logscale xy; set xrange [18:66]; set xtics (20, 30, 40, 60); set format y "10^{%L}"
  set xlabel "n" offset 0, 0.5; set ylabel "error" offset 1, 0
  set key below horizontal maxcols 3 samplen 1.5 width -1
  set title "$flow, $data, t = $tmax" offset 0, -0.5
  plot for [i = 1:words("$kernels")] "$name.".word("$kernels", i).".txt" using 1:2 \\
         with linespoints lc i pt 7 title word("$kernels", i)." e_{rms}", \\
       for [i = 1:words("$kernels")] "$name.".word("$kernels", i).".txt" using 1:3 \\
         with linespoints lc i dt 2 pt 6 title word("$kernels", i)." e_{∞}"
}
GP
    (cd "$out" && gnuplot "$name.gp")
  done
done
echo "wrote $out/tables.md and the figures $out/<flow>_<data>.png"
