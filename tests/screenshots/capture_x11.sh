#!/usr/bin/env bash
# The capture program on the test session's X server: a screen capture has the screen's size, a
# region dragged with xdotool has the drag's size, Escape cancels with "user canceled" and no
# file, and a Wayland session is refused with a reason. In an X session whose environment names
# no session bus (startx with a plain .xinitrc) a region capture shows, takes a drag and Escape,
# and ends, while other programs' round trips to the X server go on.
set -euo pipefail
program=$1
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "needs the X11 test session; skipped"
  exit 77
fi
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
work=$(mktemp -d)
support=$(cd "$(dirname "$0")/../support" && pwd)
pids=()
# A client waiting this long on the X server waits on a program that holds it: far beyond what a
# loaded machine makes anyone wait.
x_bound=60
# Runs an X client that must be answered: a freeze of the server fails the test instead of
# hanging it. The reason goes to the test's own output (3), whatever the client's is.
exec 3>&1
x() {
  local status=0
  timeout "$x_bound" "$@" || status=$?
  [ "$status" -ne 124 ] || { echo "the X server answered no other program for $x_bound s ($1)" >&3; exit 1; }
  return "$status"
}
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

png_size() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
print("%dx%d" % struct.unpack(">II", data[16:24]))
PY
}

# Starts a region capture into $1 (standard error into $2), sets `pid` and waits until the
# overlay is on the screen.
start_region_capture() {
  "$program" -i -s -x "$1" 2>"$2" &
  pid=$!
  pids+=("$pid")
  wait_for_overlay
}

# Waits until the overlay is on the screen.
wait_for_overlay() {
  local _ window=""
  for _ in $(seq 1 600); do
    # Through a file: a freeze found inside a command substitution or a pipeline would end only
    # that, not the test.
    x xdotool search --name '^wrenmantle-capture$' >"$work/found" 2>/dev/null || true
    window=$(head -n 1 "$work/found")
    if [ -n "$window" ]; then
      x xwininfo -id "$window" >"$work/found" 2>/dev/null || true
      grep -q 'IsViewable' "$work/found" && return 0
    fi
    sleep 0.1
  done
  echo "the overlay did not appear"
  exit 1
}

screen=$(xdpyinfo | awk '/dimensions:/ && !seen { print $2; seen = 1 }')
"$program" -m -x "$work/screen.png"
[ "$(png_size "$work/screen.png")" = "$screen" ] || { echo "screen capture is $(png_size "$work/screen.png"), screen $screen"; exit 1; }
echo "screen capture: $screen"

start_region_capture "$work/region.png" "$work/region.err"
xdotool mousemove 100 100 mousedown 1 mousemove 250 200 mousemove 400 300 mouseup 1
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "region capture ended with $status"; cat "$work/region.err"; exit 1; }
[ "$(png_size "$work/region.png")" = "300x200" ] || { echo "region is $(png_size "$work/region.png")"; exit 1; }
echo "region capture: 300x200"

start_region_capture "$work/cancelled.png" "$work/cancel.err"
# The overlay shows with the keyboard: one Escape, pressed as soon as it shows, ends it (a key
# that went to another window would leave it waiting).
xdotool key Escape
for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { echo "Escape did not end the capture: the key went elsewhere"; exit 1; }
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] || { echo "Escape gave exit status $status"; exit 1; }
grep -qx 'user canceled' "$work/cancel.err" || { echo "stderr: $(cat "$work/cancel.err")"; exit 1; }
[ ! -e "$work/cancelled.png" ] || { echo "a file was written after Escape"; exit 1; }
echo "Escape: exit 1, user canceled, no file"

# Escape in the middle of a drag, the button released right after it: the capture ends cancelled,
# however many of those events it reads at once.
start_region_capture "$work/dragged.png" "$work/dragged.err"
x xdotool mousemove 100 100 mousedown 1 mousemove 200 200 mousemove 300 250 key Escape mouseup 1
status=0
wait "$pid" || status=$?
[ "$status" -eq 1 ] && [ ! -e "$work/dragged.png" ] ||
  { echo "Escape in a drag gave exit status $status$([ -e "$work/dragged.png" ] && echo ' and a file')"; exit 1; }
echo "Escape in a drag, the button released after it: exit 1, no file"

# A session without a session bus address, on a display of its own as such a session has: the
# capture program's toolkit looks the bus up over the X server (D-Bus autolaunch), which must not
# wait on the capture. The autolaunched bus ends with that display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/nobus.display" \
  >"$work/nobus-xvfb.log" 2>&1 &
pids+=("$!")
for _ in $(seq 1 1200); do grep -q '^[0-9][0-9]*$' "$work/nobus.display" 2>/dev/null && break; sleep 0.1; done
grep -q '^[0-9][0-9]*$' "$work/nobus.display" || { echo "no display for the session without a bus"; cat "$work/nobus-xvfb.log"; exit 1; }
(
  export DISPLAY=":$(head -n 1 "$work/nobus.display")"
  unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
  x xdpyinfo >/dev/null
  # Debian's Python: a version manager's wrapper would take the signal that ends it.
  /usr/bin/python3 "$support/x11_round_trips.py" >"$work/round-trips" &
  probe=$!
  pid=""
  trap 'kill $probe $pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 1200); do grep -q started "$work/round-trips" && break; sleep 0.1; done
  start_region_capture "$work/nobus.png" "$work/nobus.err"
  x xdotool mousemove 100 100 mousedown 1 mousemove 250 200 mousemove 300 250
  x xdotool key Escape
  x xdotool mouseup 1
  for _ in $(seq 1 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { echo "without a session bus: Escape did not end the capture"; exit 1; }
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 1 ] || { echo "without a session bus: Escape gave exit status $status"; cat "$work/nobus.err"; exit 1; }
  grep -qx 'user canceled' "$work/nobus.err" || { echo "without a session bus: stderr: $(cat "$work/nobus.err")"; exit 1; }
  [ ! -e "$work/nobus.png" ] || { echo "without a session bus: a file was written after Escape"; exit 1; }
  kill "$probe"
  wait "$probe" || true
  echo "without a session bus: shown, dragged, Escape: exit 1, no file; another client's $(tail -n 1 "$work/round-trips")"
)

status=0
XDG_SESSION_TYPE=wayland "$program" -m -x "$work/wayland.png" 2>"$work/wayland.err" || status=$?
[ "$status" -eq 2 ] || { echo "Wayland gave exit status $status"; exit 1; }
grep -q 'Wayland' "$work/wayland.err" || { echo "no reason given: $(cat "$work/wayland.err")"; exit 1; }
[ ! -e "$work/wayland.png" ] || { echo "a file was written under Wayland"; exit 1; }
echo "Wayland: exit 2 with a reason"
