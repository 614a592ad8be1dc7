#!/usr/bin/env bash
# The display of a test session keeps serving when its last client leaves: what that client
# left on the screen stays, and a program that connects while the last client is leaving gets
# its display. Runs in a session of its own (see CMakeLists.txt), so no other test's client
# is connected while it runs.
set -euo pipefail
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "needs a test session of its own (scripts/with-test-session.sh)"
  exit 77
fi
bound=${WM_E2E_BOUND_SECONDS:-120}
work=$(mktemp -d)
server=""
spy=""
cleanup() {
  if [ -n "$server" ]; then kill -CONT "$server" 2>/dev/null || true; fi
  if [ -n "$spy" ]; then kill "$spy" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Waits for an event (the command succeeds) for at most $bound seconds.
wait_until() {
  local deadline=$((SECONDS + bound))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# 1. A client sets a property on the root window and leaves as the only client: the next
#    client still reads it (a server that resets when its last client leaves has wiped it).
xprop -root -f WM_SESSION_PROBE 8s -set WM_SESSION_PROBE kept ||
  fail "could not set a property on $DISPLAY"
shown=$(xprop -root WM_SESSION_PROBE 2>&1) || fail "second client could not open $DISPLAY: $shown"
[ "$shown" = 'WM_SESSION_PROBE(STRING) = "kept"' ] ||
  fail "the root window lost its property after its last client left: $shown"

# 2. The moment of the failure itself: a program connects while the last client is leaving,
#    before the server has seen it go. The server is stopped so both reach it in one wake-up.
#    The new connection sends its greeting only after the server has handled that wake-up
#    (a third client is served), so the server cannot take it before it sees the other leave.
number=${DISPLAY#:}
number=${number%%.*}
server=$(ss -xlpn | awk -v name="@/tmp/.X11-unix/X$number" '$5 == name' |
  grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2) || true
[ -n "$server" ] || fail "no server listening for $DISPLAY"

xprop -root -spy WM_SESSION_PROBE >"$work/spy.out" 2>&1 &
spy=$!
# -spy prints the property (or that there is none) once connected, then waits for changes.
wait_until test -s "$work/spy.out" || fail "the last client did not connect"
kill -STOP "$server"
kill "$spy"
wait "$spy" 2>/dev/null || true
spy=""
mkfifo "$work/go"
python3 - "$number" "$work/connected" "$work/go" >"$work/late.out" 2>&1 <<'PY' &
import socket, struct, sys
number, connected, go = sys.argv[1:]
late = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
late.connect("\0/tmp/.X11-unix/X" + number)
open(connected, "w").close()
open(go).read()
# The connection setup: little-endian, protocol 11.0, no authorisation.
try:
    late.sendall(struct.pack("<cxHHHH2x", b"l", 11, 0, 0, 0))
    answer = late.recv(8)
except OSError as error:
    answer = str(error)
if answer[:1] != b"\x01":
    print("the server dropped the connection:", answer or "end of stream")
    sys.exit(1)
PY
late=$!
wait_until test -e "$work/connected" || fail "the late client did not connect"
kill -CONT "$server"
server=""
xdpyinfo >"$work/third.out" 2>&1 || fail "a client connecting after the last one left was dropped: $(head -n 3 "$work/third.out")"
echo go >"$work/go"
wait "$late" || fail "a client connecting while the last one left was dropped: $(cat "$work/late.out")"
echo "the display kept its state and served the late client"
