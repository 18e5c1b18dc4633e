# What the sweeps (convergence.sh, stability.sh, shape.sh) share; sourced by
# them, never run. Each sweep sets me (its name) and here (its directory)
# and defines usage before it sources this file; sweep_start sets
# default_out and out, sweep_prepare program. In the repository this file
# lies beside the sweeps; installed, in share/ad_exp_tps beside bin, with
# script_guard.sh and figure_common.sh, which it sources.
# shellcheck source=script_guard.sh
. "$(dirname "${BASH_SOURCE[0]}")/script_guard.sh"
# shellcheck source=figure_common.sh
. "$(dirname "${BASH_SOURCE[0]}")/figure_common.sh"

# The program's stderr line that starts a blown-up run's warning, and an
# inaccurate one's (the largest error past 0.4 of the data's height).
sweep_blow_up_prefix="ad_exp_tps: warning: blown up at t = "
sweep_inaccurate_prefix="ad_exp_tps: warning: inaccurate at t = "

# Starts the sweep named $1: sets default_out (run/$1 in the repository,
# ./$1 when installed), parses the arguments "$3"... by the table $2 of
# "letter:variable" words (each letter takes a value, stored in the
# variable; -o sets out). -h and --help print the usage; a stray operand or
# an unknown option prints it on the standard error stream and exits 2.
sweep_start() {
  local table=$2 letters="" entry opt
  if [ -f "$here/build.sh" ]; then default_out="$(dirname "$here")/run/$1"; else default_out="$1"; fi
  out=$default_out
  shift 2
  for entry in $table; do letters+="${entry%%:*}:"; done
  case ${1:-} in --help) usage; exit 0 ;; esac
  OPTIND=1
  while getopts "${letters}h" opt; do
    case $opt in
      h) usage; exit 0 ;;
      \?) usage >&2; exit 2 ;;
      *) for entry in $table; do [ "$opt" != "${entry%%:*}" ] || printf -v "${entry#*:}" '%s' "$OPTARG"; done ;;
    esac
  done
  if [ "$#" -ge "$OPTIND" ]; then usage >&2; exit 2; fi
}

# Refuses (status 2) the option -$1 unless each of its words ($2) is made of
# letters, digits, '.', '+' and '-' only: the words name the run folders and
# go into the tables and figures (whether they are numbers the program
# judges, run by run).
sweep_plain_words() {  # letter words
  local word
  for word in $2; do
    [[ $word =~ ^[A-Za-z0-9.+-]+$ ]] ||
      { echo "$me: -$1 takes numbers (letters, digits, '.', '+', '-'), not '$word'" >&2; exit 2; }
  done
  [ -n "${2// /}" ] || { echo "$me: -$1 needs at least one number" >&2; exit 2; }
}

# Once the arguments are checked: sets program, makes the output directory
# (out then its absolute path) and locks it, refusing while another job
# writes there; makes the staging directory (script_guard.sh) where the
# sweep writes its files until sweep_finish renames them into out. What an
# earlier sweep left there is removed first, so that no old figure, table
# or run lies beside the new ones: the files named ($@) and the run folders
# its jobs.txt lists.
sweep_prepare() {  # the sweep's files…
  local name
  program=$(sweep_program)
  out=$(guard_path "$out")
  mkdir -p -- "$out"
  out=$(cd "$out" && pwd)
  guard_lock "$out" "$me"
  guard_stage "$out"
  if [ -f "$out/jobs.txt" ]; then
    while read -r name _; do
      [[ $name =~ ^[A-Za-z0-9._+-]+$ && $name != . && $name != .. ]] || continue
      [ ! -f "$out/$name/transcript.txt" ] || rm -rf -- "${out:?}/$name"
    done < "$out/jobs.txt"
  fi
  for name in jobs.txt "$@"; do rm -f -- "${out:?}/$name"; done
}

# Renames the jobs file the sweep wrote in the staging directory, one line
# "directory word..." a run, into out at once (the next sweep there reads
# it to clear the run folders), and sets jobs to it.
sweep_jobs() {
  guard_publish "$out" jobs.txt
  jobs=$out/jobs.txt
}

# Prints the program's absolute path (the runs change directory):
# $AD_EXP_TPS if set (a path, or a command on the PATH), else the ad_exp_tps
# beside the sweep, else the repository's, built by scripts/build.sh.
sweep_program() {
  local program=${AD_EXP_TPS:-}
  if [ -z "$program" ] && [ -x "$here/ad_exp_tps" ]; then program=$here/ad_exp_tps; fi
  if [ -z "$program" ]; then program=$("$here/build.sh"); fi
  case $program in
    */*) ;;
    *) program=$(command -v "$program") || { echo "$me: no program '$AD_EXP_TPS'" >&2; exit 2; } ;;
  esac
  echo "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
}

# One run: in out/directory, "program options words..." with its standard
# output in transcript.txt, its standard error stream in messages.txt and,
# when it fails, its exit status in exit_status. The options come from
# SWEEP_PROGRAM_OPTIONS (an empty word would be lost on a command line that
# GNU parallel re-reads). The folder is made anew, so nothing of an earlier
# run (nor a link) is left in it.
sweep_run_one() {  # program out threads "directory word..."
  local options job dir
  read -ra options <<< "$SWEEP_PROGRAM_OPTIONS"
  read -ra job <<< "$4"
  dir="$2/${job[0]}"
  rm -rf -- "$dir"
  mkdir -- "$dir"
  (cd "$dir" && OMP_NUM_THREADS=$3 "$1" "${options[@]}" "${job[@]:1}" > transcript.txt 2> messages.txt) ||
    echo "$?" > "$dir/exit_status"
}
export -f sweep_run_one

# Runs every line "directory word..." of the file $4 with program $1, the
# program options $3, under the output directory $2: several at once (GNU
# parallel where installed, which also spreads the runs over the machines
# given in PARALLEL_SSHLOGINFILE; xargs -P otherwise), the runs that go at
# once sharing the cores as OMP_NUM_THREADS. Each runner is given the words
# apart (GNU parallel's -q: it would otherwise join them into one command
# line and read that again, paths and all).
sweep_run() {  # program out options jobs
  local cores runs at_once threads
  cores=$(nproc)
  runs=$(wc -l < "$4")
  at_once=$((runs < cores ? runs : cores))
  threads=$((cores / (at_once > 0 ? at_once : 1)))
  threads=$((threads > 0 ? threads : 1))
  export SWEEP_PROGRAM_OPTIONS=$3
  if command -v parallel >/dev/null; then
    parallel ${PARALLEL_SSHLOGINFILE:+--sshloginfile "$PARALLEL_SSHLOGINFILE" --env sweep_run_one --env SWEEP_PROGRAM_OPTIONS} \
      -q -j "$at_once" sweep_run_one "$1" "$2" "$threads" {} :::: "$4"
  else
    xargs -d '\n' -n 1 -P "$at_once" bash -c 'sweep_run_one "$0" "$1" "$2" "$3"' "$1" "$2" "$threads" < "$4"
  fi
}

# Whether the run in directory $1 completed: exit status 0, a run header in
# its transcript and an error file.
sweep_complete() {
  [ ! -s "$1/exit_status" ] && grep -q 'Advection - Explicit - TPS' "$1/transcript.txt" 2>/dev/null &&
    [ -s "$1/realnumericat" ]
}

# Why the run in directory $1 failed: the program gives its usage message on
# its standard output (ERROR: …) and every other refusal or failure on its
# standard error stream; else only the exit status is known.
sweep_failure() {
  local reason
  reason=$(grep -m 1 '^ERROR' "$1/transcript.txt" 2>/dev/null | tr -s ' ' || true)
  [ -n "$reason" ] || reason=$(grep -v '^ad_exp_tps: scheme ' "$1/messages.txt" 2>/dev/null | grep . | tail -1 || true)
  [ -n "$reason" ] || if [ -s "$1/exit_status" ]; then reason="exit status $(cat "$1/exit_status")"; else reason="no complete run"; fi
  echo "$reason"
}

# A completed run's "e_rms e_inf state". The errors are recomputed from the
# error file realnumericat (seven significant digits) rather than read from
# the summary, whose six decimals round small errors to 0.000000; a summary
# that is not finite gives "nan nan" or "inf inf" and that state. The state
# is "blown up" when the program warned so on its standard error stream,
# whatever the errors; else "ok", "nan" or "inf".
sweep_result() {
  local summary errors state=ok
  summary=$(grep 'e_rms' "$1/transcript.txt" 2>/dev/null | tail -1 || true)
  if echo "$summary" | grep -qi 'nan'; then errors="nan nan" state=nan
  elif echo "$summary" | grep -qi 'inf'; then errors="inf inf" state=inf
  else
    errors=$(awk '{v = $3 + 0; s += v * v; a = v < 0 ? -v : v; if (a > m) m = a; k++}
                  END {printf "%.6e %.6e", sqrt(s / k), m}' "$1/realnumericat")
  fi
  ! grep -qF "$sweep_blow_up_prefix" "$1/messages.txt" 2>/dev/null || state="blown up"
  echo "$errors $state"
}

# Whether the run in directory $1 was reported inaccurate (and not blown
# up): its errors are data, but large.
sweep_inaccurate() {
  grep -qF "$sweep_inaccurate_prefix" "$1/messages.txt" 2>/dev/null &&
    ! grep -qF "$sweep_blow_up_prefix" "$1/messages.txt" 2>/dev/null
}

# What ran, from the first run of the jobs file $2 (under the output
# directory $1) whose messages.txt holds the program's note "ad_exp_tps:
# scheme S, solve V, kernel K[, shape C]", as "S, V solve, kernel K[, c =
# C]"; no note is the four-argument run.
sweep_ran() {  # out jobs
  local note
  note=$(awk -v out="$1" '{print out "/" $1 "/messages.txt"}' "$2" | xargs -d '\n' cat -- 2>/dev/null |
         grep -m 1 '^ad_exp_tps: scheme ' || true)
  if [ -z "$note" ]; then echo "forward Euler, exact solve, kernel tps4"; return; fi
  echo "${note#ad_exp_tps: scheme }" | sed -E 's/, solve ([^,]+)/, \1 solve/; s/, shape ([^,]+)/, c = \1/'
}

# A title's text as a gnuplot string expression on lines of about 44
# characters at most, broken after a ", " that a word follows (not inside a
# point's coordinates) or before a " --" (an option), the pieces passed as
# data (gp_string); sweep_title_lines says how many lines that makes.
sweep_title_wrap() {  # text
  echo "$1" | awk '{
    text = $0; marked = ""
    for (k = 1; k <= length(text); k++) {
      c = substr(text, k, 1); rest = substr(text, k + 1, 2)
      if ((c == "," && rest ~ /^ [a-z]/) || (c == " " && substr(text, k + 1, 2) == "--")) {
        marked = marked (c == "," ? "," : "") "\001"; if (c == ",") k++
      } else marked = marked c
    }
    line = ""; n = split(marked, pieces, "\001")
    for (i = 1; i <= n; i++) {
      if (line != "" && length(line) + 1 + length(pieces[i]) > 44) { print line; line = pieces[i] }
      else line = line (line == "" ? "" : " ") pieces[i]
    }
    print line }'
}
sweep_title_text() {  # text
  local line expression=""
  while IFS= read -r line; do
    expression+="${expression:+ . \"\\n\" . }$(gp_string "$line")"
  done < <(sweep_title_wrap "$1")
  echo "$expression"
}
sweep_title_lines() { sweep_title_wrap "$1" | wc -l; }

# The words of the program options $1 that the runs' note does not name
# (the scheme, solve, basis, problem and local method it does), for a title:
# the known options are left out with their values.
sweep_unnamed_options() {  # options
  local word skip="" kept=()
  for word in $1; do
    if [ -n "$skip" ]; then skip=""; continue; fi
    case $word in
      --rk4 | --fast | --nodal) ;;
      --kernel | --shape | --flow | --velocity | --initial | --center | --radius | --period | --boundary | \
        --stencil | --degree | --phs | --hyperviscosity) skip=1 ;;
      --kernel=* | --shape=* | --flow=* | --velocity=* | --initial=* | --center=* | --radius=* | --period=* | \
        --boundary=* | --stencil=* | --degree=* | --phs=* | --hyperviscosity=*) ;;
      *) kept+=("$word") ;;
    esac
  done
  echo "${kept[*]}"
}

# Whether gnuplot is installed; if not, says so, naming the files $1 that
# are not drawn.
sweep_have_gnuplot() {
  command -v gnuplot >/dev/null && return 0
  local how="on Debian: apt-get install gnuplot-nox"
  [ ! -f "$here/setup.sh" ] || how="scripts/setup.sh gnuplot-nox installs it"
  echo "$me: gnuplot is not installed, so no $1 ($how)" >&2
  return 1
}

# Renames the files of the staging directory into out, names the files
# written ($@) and ends the sweep: status 1 when a run failed (the reasons,
# collected in $failures, go to the standard error stream), else 0.
sweep_finish() {
  local file
  for file in "$stage"/*; do [ ! -f "$file" ] || guard_publish "$out" "${file##*/}"; done
  echo "wrote $*"
  [ -z "${failures:-}" ] || { printf "%s" "$failures" >&2; exit 1; }
  exit 0
}
