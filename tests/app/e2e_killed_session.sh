#!/usr/bin/env bash
# A test killed at its time limit leaves no process running and no folder. ctest kills a test and
# every descendant it finds at that moment with SIGKILL (each stopped, its children killed
# likewise, then itself): no trap runs, and what has left that tree, a daemon handed to init, is
# not found and ran on for good. Here a test session (scripts/with-test-session.sh, with openbox)
# runs an end-to-end script's private session (e2e_desktop.sh: a bus and a keyring of its own) and
# the program, with the accessibility bus up on both buses. Once all is up the session is killed
# as ctest kills a test, and everything started in it must end: what was in its tree then, and
# whatever carries its mark in its environment (a bus passes its own to what it activates); and
# its temporary folder (TMPDIR) must be left empty.
#   e2e_killed_session.sh WRENMANTLE
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
# How long the session may take to come up, and what it started to end, on a loaded machine.
bound=${WM_E2E_BOUND_SECONDS:-120}
work=$(mktemp -d)
"$scripts/remove-when-gone.sh" "$$" "$work"
mark="wm-killed-session-$$-$RANDOM$RANDOM"
session=""
cleanup() {
  # A session the test did not get to kill ends as any session does.
  if [ -n "$session" ]; then
    kill "$session" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/e2e_identity.sh"
# The children of process $1, from one read of the process table (the name, in parentheses, may
# hold spaces).
children() {
  local line fields
  while IFS= read -r line; do
    read -r -a fields <<<"${line##*) }"
    [ "${fields[1]:-}" = "$1" ] && echo "${line%% *}"
  done < <(cat /proc/[0-9]*/stat 2>/dev/null)
  return 0
}
# Kills process $1 and its descendants as ctest does: stopped first, so that it starts nothing
# more and its children stay its own, then its children likewise, then itself.
kill_tree() {
  local child
  kill -STOP "$1" 2>/dev/null || return 0
  for child in $(children "$1"); do kill_tree "$child"; done
  kill -KILL "$1" 2>/dev/null || true
}
# Every process in the tree of $1, as "pid start-time" lines.
tree() {
  local child
  echo "$1 $(identity "$1")"
  for child in $(children "$1"); do tree "$child"; done
}
# The processes that carry the mark in their environment ("pid start-time").
marked() {
  local file pid
  for file in $(grep -lzx -F "WM_KILLED_SESSION_MARK=$mark" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}
    pid=${pid%/environ}
    echo "$pid $(identity "$pid")"
  done
}
# Those of the "pid start-time" lines on standard input whose process still runs, with its
# command line.
running() {
  local pid start
  while read -r pid start; do
    [ -n "$start" ] && [ "$(identity "$pid")" = "$start" ] &&
      echo "$pid $(tr '\0\n' '  ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done
  return 0
}

# Inside the session: the accessibility bus on the session's bus, an end-to-end private session
# with the accessibility bus on its bus too, the program; then it waits to be killed.
cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
accessibility_bus() {
  local address
  address=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress | sed -n 's/.*string "\(.*\)"/\1/p')
  DBUS_SESSION_BUS_ADDRESS=$address dbus-send --session --print-reply \
    --dest=org.a11y.atspi.Registry /org/a11y/atspi/registry org.freedesktop.DBus.Peer.Ping >/dev/null
}
accessibility_bus
source "$1/e2e_desktop.sh"
e2e_private_session
accessibility_bus
e2e_window_manager
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_store_local_pairing
e2e_start_app "$2"
touch "$3/up"
sleep 100000
EOF
mkdir "$work/tmp"
env WM_KILLED_SESSION_MARK="$mark" WM_SESSION_WINDOW_MANAGER=openbox TMPDIR="$work/tmp" \
  "$scripts/with-test-session.sh" bash "$work/inside.sh" "$here" "$app" "$work" \
  >"$work/session.log" 2>&1 &
session=$!
deadline=$((SECONDS + 3 * bound))
until [ -e "$work/up" ]; do
  if ! kill -0 "$session" 2>/dev/null || ((SECONDS > deadline)); then
    echo "the session did not come up"
    cat "$work/session.log"
    exit 1
  fi
  sleep 0.2
done

{
  tree "$session"
  marked
} | sort -u >"$work/started"
echo "started: $(wc -l <"$work/started") processes, among them" \
  "$(running <"$work/started" | awk '{ print $2 }' | xargs -n 1 basename | sort -u | xargs)"
kill_tree "$session"
wait "$session" 2>/dev/null || true
session=""

deadline=$((SECONDS + bound))
while :; do
  { running <"$work/started"; marked | running; } | sort -u >"$work/left"
  [ -s "$work/left" ] || [ -n "$(ls -A "$work/tmp")" ] || break
  if ((SECONDS > deadline)); then
    if [ -s "$work/left" ]; then
      echo "FAILED: $bound s after the session was killed these still run:"
      cat "$work/left"
      # They are the test's own: end them rather than leave them to the machine.
      while read -r pid _; do kill "$pid" 2>/dev/null || true; done <"$work/left"
    fi
    [ -z "$(ls -A "$work/tmp")" ] ||
      echo "FAILED: $bound s after the session was killed its temporary folder holds: $(ls -A "$work/tmp")"
    exit 1
  fi
  sleep 0.5
done
echo "killed as ctest kills a test, the session left no process running and no folder"
