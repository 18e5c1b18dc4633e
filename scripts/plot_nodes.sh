# Sourced by plot.sh: how the run's nodes lie, for the field panels, and the
# cut along the diagonal from the expansion (ad_exp_tps --diagonal M).
#
# On the grid on the square a field panel is an image of the grid, as
# always. Other node sets (the program's note "ad_exp_tps: nodes … on the …"
# in the transcript) are drawn as they are: every node a disc in its value's
# colour whose radius is a little over the set's fill distance (from the note), so that
# the discs cover the whole domain without a gap and no value is made up
# between the nodes; the disc's circle is drawn over the panel.

# node_layout transcript data_file: sets node_set and node_domain (grid and
# square without a note), node_text for the titles ("halton nodes on the disc"; empty
# for the grid on the square) and node_radius, the discs' radius in axis
# units (without a fill distance in the note, h/√2 for h = 1/(√N - 1), N
# the data file's lines).
node_layout() {
  local transcript=$1 data=$2 note=""
  node_set=grid node_domain=square node_radius="" node_text=""
  [ ! -f "$transcript" ] || note=$(grep -m 1 '^ad_exp_tps: nodes ' "$transcript" || true)
  if [ -n "$note" ]; then
    node_set=$(echo "$note" | awk '{print $3}')
    node_domain=$(echo "$note" | sed -n -E 's/.* on the ([a-z]+), N = .*/\1/p')
    # Names go into the titles: lower-case words only.
    [[ $node_set =~ ^[a-z]+$ ]] || node_set=scattered
    [[ $node_domain =~ ^[a-z]+$ ]] || node_domain=domain
  fi
  if [ "$node_set" != grid ] || [ "$node_domain" != square ]; then
    node_text="$node_set nodes on the $node_domain"
    # A tenth more than the fill distance, which samples estimate from below.
    node_radius=$(echo "$note" | sed -n -E 's/.*, fill distance ([0-9.e+-]+),.*/\1/p' |
      awk '{printf "%.6g", 1.1 * $1}')
    [ -n "$node_radius" ] ||
      node_radius=$(awk 'END {printf "%.6g", 0.7071 / (sqrt(NR) - 1)}' "$data")
  fi
}

# layout_of_data data_file: node_radius for a data file alone (no note): empty
# when its nodes form a grid (as many as distinct x times distinct y),
# else 1.2/√N, a little over the fill distance of N nodes spread over the
# square.
layout_of_data() {
  node_radius=$(awk '{x[$1]; y[$2]; count++}
    END {nx = length(x); ny = length(y); if (count > 0 && nx * ny != count) printf "%.6g", 1.2 / sqrt(count)}' "$1")
}

# field_using column: the using and with clauses of a panel's plot for the
# value column (a number or a gnuplot expression of the columns).
field_using() {
  if [ -z "$node_radius" ]; then
    echo "using 1:2:$1 with image"
  else
    echo "using 1:2:($node_radius):$1 with circles lc palette fill solid noborder"
  fi
}

# The gnuplot commands that outline the domain, for each panel: for the
# disc, white over the square's corners (where the boundary nodes' discs
# reach past the circle), then the circle.
field_outline() {
  [ "$node_domain" = disc ] || return 0
  awk 'BEGIN {
    printf "set object 2 polygon from 0,0 to 1,0 to 1,1 to 0,1 to 0,0 to 0.5,0"
    for (k = 0; k <= 180; k++) { a = -atan2(0, -1) / 2 - 2 * atan2(0, -1) * k / 180
      printf " to %.6f,%.6f", 0.5 + 0.5 * cos(a), 0.5 + 0.5 * sin(a) }
    print " to 0.5,0 to 0,0 front fillstyle solid noborder fc rgb \"white\"" }'
  echo 'set object 1 circle at 0.5, 0.5 size 0.5 front fillstyle empty border lc rgb "black" lw 0.6'
}

# diagonal_cut run_dir exact_out expansion_out: when the run wrote the cut
# (numericat_diagonal and realt_diagonal, not older than numericat), its
# exact and numerical values along x = y as "s value" lines; status 1 when
# there is none.
diagonal_cut() {
  local dir=$1 f
  for f in numericat_diagonal realt_diagonal; do
    [ -s "$dir/$f" ] && ! [ "$dir/numericat" -nt "$dir/$f" ] || return 1
  done
  awk '{print $1, $3}' "$dir/realt_diagonal" > "$2"
  awk '{print $1, $3}' "$dir/numericat_diagonal" > "$3"
}
