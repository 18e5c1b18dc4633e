# What every figure shares; sourced by plot.sh and the sweeps, never run.
# The style itself is data, in figure_style.gp (sizes, type, lines, colours:
# the Python examples read it too); figure_setup.gp sets each output from
# it. figure_draw writes a figure's gnuplot script around its plot commands,
# with both files beside it so that the script runs again there, and draws
# the PDF and the PNG. In the repository these files lie beside the scripts;
# installed, in share/ad_exp_tps.
figure_files=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# awk functions for the figures' text, one notation everywhere:
#   sci(x)    three significant digits, trailing zeros kept, as m·10^{k}
#             (plain m for k = 0), with a minus sign (U+2212): 9.00·10^{−2}
#   minus(s)  s with a leading '-' made a minus sign
#   decade(k) 10^{k} as enhanced text, 1 and 10 plain
figure_awk='
function minus(s) { s = s ""; sub(/^-/, "\342\210\222", s); return s }
function sci(x,   a, k, m) {
  if (x == 0) return "0"
  a = x < 0 ? -x : x
  k = int(log(a) / log(10)); if (10 ^ k > a) k--
  m = sprintf("%.2f", a / 10 ^ k); if (m + 0 >= 10) { k++; m = sprintf("%.2f", a / 10 ^ k) }
  return (x < 0 ? "\342\210\222" : "") m (k == 0 ? "" : "·10^{" minus(k) "}")
}
function decade(k) { return k == 0 ? "1" : k == 1 ? "10" : "10^{" minus(k) "}" }
'

# Writes $stage/NAME.gp, which draws NAME.pdf and NAME.png at W × H cm with
# the plot commands read from the standard input, puts the style files
# beside it and runs it there.
figure_draw() {  # name width-cm height-cm < commands
  local name=$1 width=$2 height=$3
  {
    echo "# $name.pdf and $name.png; run in this directory: gnuplot $name.gp"
    echo "# (figure_style.gp beside it holds the style every figure shares)"
    echo "load \"figure_style.gp\""
    echo "W = $width; H = $height; figure_name = \"$name\""
    echo "do for [format in \"pdf png\"] {"
    echo "  reset; load \"figure_setup.gp\""
    sed 's/^/  /'
    echo "}"
    echo "set output"
  } > "$stage/$name.gp"
  cp -- "$figure_files/figure_style.gp" "$figure_files/figure_setup.gp" "$stage/"
  # A point for the decimal mark, UTF-8 for the minus sign.
  (cd "$stage" && LC_ALL=C.UTF-8 gnuplot "$name.gp")
}

# Prints the gnuplot commands of a legend drawn entry by entry below the
# frame (gnuplot's own key keeps to one column where two would fit): in
# COLUMNS columns COLUMN_CM wide from 0.6 cm, rows 0.4 cm apart with the
# last at 0.3 cm from the bottom; each further argument is an entry
# "text|line style|point type|dash type", a point type -1 for none, a dash
# type 0 for no line. Its rows: (entries + COLUMNS - 1) / COLUMNS.
figure_legend() {  # columns column-cm entries…
  local columns=$1 width=$2 k=0 rows entry text style point dash x y
  shift 2
  rows=$(( ($# + columns - 1) / columns ))
  for entry; do
    IFS='|' read -r text style point dash <<< "$entry"
    x="(0.6 + $((k % columns)) * $width)" y="(0.3 + $((rows - 1 - k / columns)) * 0.4)"
    k=$((k + 1))
    [ "$dash" = 0 ] ||
      echo "set arrow $((100 + k)) from screen $x / W, screen $y / H to screen ($x + 0.6) / W, screen $y / H nohead ls $style dt $dash"
    [ "$point" = -1 ] || echo "set label $((100 + k)) \"\" at screen ($x + 0.3) / W, screen $y / H point ls $style pt $point"
    echo "set label $((200 + k)) \"$text\" at screen ($x + 0.75) / W, screen $y / H left"
  done
}
