# Sourced by the scripts that check which processes a test left: a process told by its start time.

# Process $1's start time, which tells it from a later process given the same number (numbers
# come round fast on a busy machine); nothing when it has ended (a zombie has too). Read in one go:
# the process may end meanwhile.
identity() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  # shellcheck disable=SC2086 # the fields after the name, from the state on
  set -- ${stat##*) }
  [ "$1" = Z ] || echo "${20}"
}
