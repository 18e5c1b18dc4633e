#!/usr/bin/env bash
# The spectrum against the time schemes' stability regions: runs
# "ad_exp_tps --spectrum n sigma stept 1" (stept times every eigenvalue of the
# semi-discrete operator, formed densely: n up to 50) and draws spectrum.pdf
# (8.5 cm wide, for print) and spectrum.png with the gnuplot script
# spectrum.gp: the points stept·λ in the complex plane over the regions
# where forward Euler (|1 + z| <= 1) and RK4 (|1 + z + z²/2 + z³/6 + z⁴/24|
# <= 1) do not amplify. A point outside a region is a mode that scheme
# amplifies at this step; a point right of the imaginary axis grows at any
# step. The list is kept in spectrum.txt, the program's messages in
# messages.txt.
#
# Usage: scripts/spectrum.sh [-n n] [-g sigma] [-s stept] [-a options] [-o dir]  (-h: defaults)
# -a passes program options (kernel, shape, flow) before --spectrum. The
# program is $AD_EXP_TPS if set, else the ad_exp_tps installed beside this
# script, else the repository's, built by scripts/build.sh.
set -euo pipefail
export LC_ALL=C
unset CDPATH
me=$(basename "$0")
here=$(cd "$(dirname "$(readlink -f "$0")")" && pwd)
default_n=30 default_sigma=0.01 default_step=0.01
n=$default_n sigma=$default_sigma step=$default_step options=""
usage() {
  cat <<TEXT
usage: $me [-n n] [-g sigma] [-s stept] [-a options] [-o dir]

  -n n        nodes per side, 3 to 50           (default: $default_n)
  -g sigma    pulse width                       (default: $default_sigma)
  -s stept    the time step the eigenvalues are scaled by (default: $default_step)
  -a options  program options before --spectrum, e.g. "--kernel mq --shape 0.2"
                                                (default: none)
  -o dir      output directory                  (default: $default_out)
TEXT
}
for common in "$here/sweep_common.sh" "$here/../share/ad_exp_tps/sweep_common.sh"; do [ ! -f "$common" ] || break; done
# shellcheck source=sweep_common.sh
. "$common"
sweep_start spectrum "n:n g:sigma s:step a:options o:out" "$@"
[[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge 3 ] && [ "$n" -le 50 ] ||
  { echo "$me: -n needs a whole number from 3 to 50, not '$n'" >&2; exit 2; }
sweep_plain_words g "$sigma"
sweep_plain_words s "$step"
sweep_prepare spectrum.txt messages.txt spectrum.gp spectrum.pdf spectrum.png

read -ra words <<< "$options"
status=0
(cd "$stage" && "$program" "${words[@]}" --spectrum "$n" "$sigma" "$step" 1 > spectrum.txt 2> messages.txt) ||
  status=$?
if [ "$status" -ne 0 ] || ! grep -q '^# stept times' "$stage/spectrum.txt"; then
  failures="$me: the program failed: $(grep . "$stage/messages.txt" | tail -1 || echo "exit status $status")"$'\n'
  sweep_finish "$out/messages.txt"
fi
sweep_have_gnuplot "spectrum.png or .pdf" || sweep_finish "$out/spectrum.txt"

# The frame: RK4's region reaches 2.83 up the imaginary axis and 2.79 to the
# left; wider where points lie beyond, with a tic step for that width.
read -r reach tic < <(awk '!/^#/ {a = $1 < 0 ? -$1 : $1; b = $2 < 0 ? -$2 : $2
                               if (a > m) m = a; if (b > m) m = b}
                       END {m = m * 1.1; if (m < 3.2) m = 3.2
                            raw = 1.8 * m / 7; p = 10 ^ int(log(raw) / log(10) + 100) / 10 ^ 100
                            f = raw / p; t = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * p
                            printf "%g %g\n", m, t}' "$stage/spectrum.txt")
# The title: n, the step and the count, then what the program's header says
# of the basis and the operator, which goes to gnuplot as data
# (script_guard.sh).
header=$(head -1 "$stage/spectrum.txt")
count=$(grep -vc '^#' "$stage/spectrum.txt" || true)
basis=${header#*, kernel }
title="\"n = $n, {/Symbol D}t = $step: $count eigenvalues of L\\n\" . $(gp_string "kernel ${basis%%, largest*}") . \"\\n\" . $(gp_string "largest${basis#*, largest}")"
plot_commands() {
  cat <<GP
set lmargin at screen 0.2; set rmargin at screen 0.8
set tmargin at screen 0.82; set bmargin at screen 0.22
set size ratio -1
set xrange [-$reach * 1.25:$reach * 0.55]; set yrange [-$reach:$reach]
set xtics $tic; set ytics $tic
set xlabel "Re {/Symbol D}t{/Symbol l}" offset 0,0.5
set ylabel "Im {/Symbol D}t{/Symbol l}" offset 1.5,0
set label 1 $title at screen 0.5,0.97 center font ",7"
set grid lc rgb "gray85"
set xzeroaxis lt 1 lc rgb "gray50"; set yzeroaxis lt 1 lc rgb "gray50"
set key at screen 0.5,0.0 center bottom horizontal maxrows 1 samplen 1.2 width -1 font ",7"
set parametric
set trange [0:2 * pi]
plot "rk4_boundary.txt" using 1:2 with lines lc rgb "#1b9e77" lw 1.5 title "RK4", \\
     -1 + cos(t), sin(t) with lines lc rgb "#d95f02" lw 1.5 dt 2 title "Euler", \\
     "spectrum.txt" using 1:2 with points lc rgb "black" pt 7 ps 0.25 title "{/Symbol D}t{/Symbol l}"
GP
}
{
  echo "# spectrum.pdf and spectrum.png; run in this directory: gnuplot spectrum.gp"
  # RK4's boundary |R(z)| = 1 as a contour of |R| on a grid, into a table.
  echo "set table 'rk4_boundary.txt'"
  echo "unset surface; set contour base; set cntrparam levels discrete 1; set view map"
  echo "set isosamples 241, 241; set xrange [-3.2:1]; set yrange [-3.2:3.2]"
  echo "R(x, y) = abs(1 + {1,0} * (x + {0,1} * y) * (1 + (x + {0,1} * y) * (0.5 + (x + {0,1} * y) * (1.0 / 6 + (x + {0,1} * y) / 24))))"
  echo "splot R(x, y)"
  echo "unset table; unset contour; set surface"
  # The PDF terminal halves fonts and lines unless told otherwise.
  echo "set terminal pdfcairo enhanced color size 8.5cm,8cm font \"Sans,8\" fontscale 1 linewidth 1.7"
  echo "set output \"spectrum.pdf\""
  plot_commands
  # 8.5 cm at 300 dpi; the PNG terminal sizes fonts and lines at 72 dpi.
  echo "set terminal pngcairo enhanced color size 1004,945 font \"Sans,8\" fontscale 4.17 linewidth 4.17 pointscale 4.17"
  echo "set output \"spectrum.png\""
  echo "replot"
  echo "set output"
} > "$stage/spectrum.gp"
(cd "$stage" && gnuplot spectrum.gp && rm -f rk4_boundary.txt)
sweep_finish "$out/spectrum.txt, $out/spectrum.png and $out/spectrum.pdf"
