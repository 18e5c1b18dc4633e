# Sets up one output of a figure from the shared style (figure_style.gp,
# loaded before): W and H are the figure's size in cm, figure_name its file
# name, format "pdf" or "png". Loaded by every figure's script once per format.
# The PDF is at its printed size; the PNG at style_png_dpi, so both have the
# same proportions, and text and lines the same size in print.
png_scale = style_png_dpi / 72.0
if (format eq "pdf") {
  set terminal pdfcairo enhanced color size W * 1cm, H * 1cm font style_font . "," . style_font_pt \
      fontscale 1 linewidth 2 * style_line_pt
  set pointsize style_marker_pt / 7.0
} else {
  set terminal pngcairo enhanced color size int(W / 2.54 * style_png_dpi + 0.5), int(H / 2.54 * style_png_dpi + 0.5) \
      font style_font . "," . style_font_pt fontscale png_scale linewidth png_scale * style_line_pt
  set pointsize style_marker_pt / 7.0 * png_scale / 1.2
}
set output figure_name . "." . format
set encoding utf8
set minussign               # U+2212 in tick labels, as in the titles
set tics front
set grid lc rgb style_grid lw 0.5 * style_thin_pt / style_line_pt
set key noopaque samplen 2 spacing 1.1
# Line styles: 1 … 6 the series, 10 reference, 11 warning, 12 the right-hand axis.
do for [k = 1:6] { set style line k lc rgb value("style_series_" . k) lw 1.2 pt 7 }
set style line 10 lc rgb style_reference lw style_thin_pt / style_line_pt
set style line 11 lc rgb style_warning lw 1 pt 2
set style line 12 lc rgb style_right_axis lw 1 pt 4
