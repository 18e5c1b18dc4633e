#!/usr/bin/env bash
# The spectrum against the time schemes' stability regions: runs
# "ad_exp_tps --spectrum n sigma stept 1" (stept times every eigenvalue of the
# semi-discrete operator, formed densely: n up to 50) and draws eigenvalues.pdf
# (8.5 cm wide, for print) and eigenvalues.png with the gnuplot script
# eigenvalues.gp: the points stept·λ in the complex plane over the regions
# where forward Euler (|1 + z| <= 1) and RK4 (|1 + z + z²/2 + z³/6 + z⁴/24|
# <= 1) do not amplify. A point outside a region is a mode that scheme
# amplifies at this step; a point right of the imaginary axis grows at any
# step. The list is kept in eigenvalues.txt, the program's messages in
# messages.txt.
#
# Usage: scripts/eigenvalues.sh [-n n] [-g sigma] [-s stept] [-a options] [-o dir]  (-h: defaults)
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
sweep_start eigenvalues "n:n g:sigma s:step a:options o:out" "$@"
[[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge 3 ] && [ "$n" -le 50 ] ||
  { echo "$me: -n needs a whole number from 3 to 50, not '$n'" >&2; exit 2; }
sweep_plain_words g "$sigma"
sweep_plain_words s "$step"
sweep_prepare eigenvalues.txt messages.txt eigenvalues.gp eigenvalues.pdf eigenvalues.png

read -ra words <<< "$options"
status=0
(cd "$stage" && "$program" "${words[@]}" --spectrum "$n" "$sigma" "$step" 1 > eigenvalues.txt 2> messages.txt) ||
  status=$?
if [ "$status" -ne 0 ] || ! grep -q '^# stept times' "$stage/eigenvalues.txt"; then
  failures="$me: the program failed: $(grep . "$stage/messages.txt" | tail -1 || echo "exit status $status")"$'\n'
  sweep_finish "$out/messages.txt"
fi
sweep_have_gnuplot "eigenvalues.png or .pdf" || sweep_finish "$out/eigenvalues.txt"

# The frame: RK4's region reaches 2.83 up the imaginary axis and 2.79 to the
# left; wider where points lie beyond, with a tic step for that width.
read -r reach tic < <(awk '!/^#/ {a = $1 < 0 ? -$1 : $1; b = $2 < 0 ? -$2 : $2
                               if (a > m) m = a; if (b > m) m = b}
                       END {m = m * 1.1; if (m < 3.2) m = 3.2
                            raw = 1.8 * m / 7; p = 10 ^ int(log(raw) / log(10) + 100) / 10 ^ 100
                            f = raw / p; t = (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * p
                            printf "%g %g\n", m, t}' "$stage/eigenvalues.txt")
# The title: n, the step and the count, then what the program's header says
# of the basis and the operator, which goes to gnuplot as data
# (script_guard.sh).
header=$(head -1 "$stage/eigenvalues.txt")
count=$(grep -vc '^#' "$stage/eigenvalues.txt" || true)
basis=${header#*, kernel }
# The header's words wrap to the column (sweep_title_text).
described="kernel ${basis%%, largest*}, largest${basis#*, largest}"
# Its numbers in the figures' one notation (m·10^k).
described=$(echo "$described" | awk "$figure_awk"' {out = ""
  while (match($0, /-?[0-9.]+e[-+][0-9]+/)) {out = out substr($0, 1, RSTART - 1) sci(substr($0, RSTART, RLENGTH) + 0)
    $0 = substr($0, RSTART + RLENGTH)}
  print out $0}')
title="\"n = $n, Δt = $step: $count eigenvalues of L\\n\" . $(sweep_title_text "$described")"
lines=$((1 + $(sweep_title_lines "$described")))
legend=$(figure_legend 3 2.6 "RK4|3|-1|1" "Euler|2|-1|2" "Δtλ|10|7|0")
# In the figures' shared style (figure_common.sh), one column wide; the
# plane at its true aspect.
figure_draw eigenvalues style_column_cm "$(awk -v lines="$lines" 'BEGIN {print 8.2 + 0.38 * lines}')" <<GP
# RK4's boundary |R(z)| = 1 as a contour of |R| on a grid, into a table.
set table 'rk4_boundary.txt'
unset surface; set contour base; set cntrparam levels discrete 1; set view map
set isosamples 241, 241; set xrange [-3.2:1]; set yrange [-3.2:3.2]
R(x, y) = abs(1 + {1,0} * (x + {0,1} * y) * (1 + (x + {0,1} * y) * (0.5 + (x + {0,1} * y) * (1.0 / 6 + (x + {0,1} * y) / 24))))
splot R(x, y)
unset table; unset contour; set surface
set tmargin at screen 1 - (0.38 * $lines + 0.45) / H; set bmargin at screen 1.65 / H
set size ratio -1
set label 10 $title at screen 0.5, screen 1 - 0.28 / H center
set xrange [-$reach * 1.25:$reach * 0.55]; set yrange [-$reach:$reach]
set xtics $tic; set ytics $tic
set xlabel "Re Δtλ" offset 0, 0.5; set ylabel "Im Δtλ" offset 1, 0
set grid
set xzeroaxis ls 10; set yzeroaxis ls 10
$legend
set parametric
set trange [0:2 * pi]
plot "rk4_boundary.txt" using 1:2 with lines ls 3 lw 1.2 notitle, \\
     -1 + cos(t), sin(t) with lines ls 2 lw 1.2 dt 2 notitle, \\
     "eigenvalues.txt" using 1:2 with points ls 10 lc rgb "black" pt 7 ps 0.25 notitle
GP
rm -f -- "$stage/rk4_boundary.txt"  # the script draws it again when run
sweep_finish "$out/eigenvalues.txt, $out/eigenvalues.png and $out/eigenvalues.pdf"
