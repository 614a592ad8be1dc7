#!/usr/bin/env bash
# The capture program on the test session's X server: a screen capture has the screen's size, a
# region dragged with xdotool has the drag's size, Escape cancels with "user canceled" and no
# file, and a Wayland session is refused with a reason.
set -euo pipefail
program=$1
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "needs the X11 test session; skipped"
  exit 77
fi
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
work=$(mktemp -d)
pids=()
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
    window=$(xdotool search --name '^wrenmantle-capture$' 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable'; then return 0; fi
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

status=0
XDG_SESSION_TYPE=wayland "$program" -m -x "$work/wayland.png" 2>"$work/wayland.err" || status=$?
[ "$status" -eq 2 ] || { echo "Wayland gave exit status $status"; exit 1; }
grep -q 'Wayland' "$work/wayland.err" || { echo "no reason given: $(cat "$work/wayland.err")"; exit 1; }
[ ! -e "$work/wayland.png" ] || { echo "a file was written under Wayland"; exit 1; }
echo "Wayland: exit 2 with a reason"
