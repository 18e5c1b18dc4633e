# How the scripts write their files and hand text to gnuplot; sourced by
# run.sh, plot.sh and the sweeps, never run. In the repository it lies
# beside them; installed, in share/ad_exp_tps beside bin. Each script fixes
# its locale (LC_ALL=C: a point for a decimal mark in awk, sort and printf)
# and unsets CDPATH itself, before its first cd.

# Locks the directory $1 for this script (named $2 in the message) until it
# ends, or, while another job holds it, says so and exits 1: two jobs in one
# directory would mix their files. The lock is on the directory itself, so
# no lock file is written there.
guard_lock() {  # directory, who
  exec {guard_lock_fd}< "$1" || exit 1
  flock -n "$guard_lock_fd" ||
    { echo "$2: another job is writing $1; not starting (run again when it has finished)" >&2; exit 1; }
}

# A directory path that cd, mkdir and the rest take as a path: "-" and names
# starting with "-" are not options or the previous directory, and no
# relative path is looked up in CDPATH.
guard_path() {
  case $1 in /*) printf '%s\n' "$1" ;; *) printf './%s\n' "$1" ;; esac
}

# Makes the staging directory, a fresh private directory in the directory
# $1, and sets stage to it: the files a script writes go there first and are
# renamed into $1 when complete (guard_publish), so no file is written
# through a link left in $1 and no half-written file is left there. It is
# removed when the script ends.
guard_stage() {  # directory
  stage=$(mktemp -d "$1/.staging.XXXXXX") || exit 1
  trap 'rm -rf "$stage"' EXIT
}

# Renames each file named ($2…) from the staging directory into the
# directory $1, replacing whatever is there under that name (a link
# itself, not what it points to).
guard_publish() {  # directory, names…
  local directory=$1 name
  shift
  for name; do mv -f -T -- "$stage/$name" "$directory/$name"; done
}

# Prints the text $1 as a gnuplot string that is data, never code: single
# quotes (inside them gnuplot runs no `command` and reads no escape), each
# quote doubled, a line break (which would end gnuplot's line) made a space.
gp_string() {
  local quote="'" text=${1//$'\n'/ }
  text=${text//$'\r'/ }
  printf "'%s'" "${text//$quote/$quote$quote}"
}
