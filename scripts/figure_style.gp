# The one style of every figure, gnuplot's and the Python examples' alike:
# each line "name = value" (a number, or a text in double quotes), loaded by
# every figure's gnuplot script and read as data by examples/figure_style.py.
# Sizes in cm and points; colours "#rrggbb".
style_font = "sans"
style_font_pt = 8
style_column_cm = 8.5
style_page_cm = 17.8
style_png_dpi = 216
style_line_pt = 1.0
style_thin_pt = 0.6
style_marker_pt = 3.2
# The series, one colour each (readable for colour-blind eyes), in this order.
style_series_1 = "#0072b2"
style_series_2 = "#d55e00"
style_series_3 = "#009e73"
style_series_4 = "#cc79a7"
style_series_5 = "#e69f00"
style_series_6 = "#56b4e9"
# Reference lines (slopes, thresholds, other kernels), a run's failure marks,
# the grid, and the quantity on a right-hand axis with its own threshold.
style_reference = "#555555"
style_warning = "#c00000"
style_grid = "#d0d0d0"
style_right_axis = "#9a4a00"
# Field maps: the solution from dark to light, the error diverging about 0.
style_map = "#440154 #482878 #3e4a89 #31688e #26828e #1f9e89 #35b779 #6dcd59 #b4de2c #fde725"
style_error_map = "#2166ac #67a9cf #f7f7f7 #ef8a62 #b2182b"
