#!/usr/bin/env bash
# How long other programs wait on the X server while region captures start: each round starts
# `wrenmantle-capture -i -s -x FILE`, presses Escape once its overlay shows and checks that the
# capture ended cancelled (status 1, no file), while another client asks the server a round trip
# every 10 ms (tests/support/x11_round_trips.py). Prints each round's longest wait and the
# longest of all.
#   scripts/capture-server-waits.sh [ROUNDS]     CAPTURE_BIN=… to pick another build
#   NO_BUS=1   on a display of its own with no session bus address in the environment, as an X
#              session started with a plain .xinitrc has (D-Bus autolaunch then looks the bus up
#              over the X server)
#   STOP=1     each capture stopped (SIGSTOP) at a random moment 30-250 ms after its start, for
#              3 s, then continued
#   LOADED=1   with `stress-ng --cpu $(nproc)` beside it
# Runs inside scripts/with-test-session.sh (restarting itself there when started outside one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
program=${CAPTURE_BIN:-$root/build/src/app/wrenmantle-capture}
[ -x "$program" ] || { echo "no capture program at $program (build first, or set CAPTURE_BIN)" >&2; exit 1; }
if [ -z "${WM_TEST_SESSION:-}" ]; then
  exec "$root/scripts/with-test-session.sh" "$0" "$@"
fi

work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

if [ -n "${NO_BUS:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 1200); do grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null && break; sleep 0.1; done
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
fi
if [ -n "${LOADED:-}" ]; then
  stress-ng --cpu "$(nproc)" --timeout 3600 >/dev/null 2>&1 &
  pids+=("$!")
fi

longest=0
for round in $(seq 1 "$rounds"); do
  rm -f "$work/shot.png" "$work/round-trips"
  /usr/bin/python3 "$root/tests/support/x11_round_trips.py" >"$work/round-trips" &
  probe=$!
  pids+=("$probe")
  for _ in $(seq 1 600); do grep -q started "$work/round-trips" && break; sleep 0.05; done
  "$program" -i -s -x "$work/shot.png" 2>"$work/err" &
  capture=$!
  pids+=("$capture")
  stopped=""
  if [ -n "${STOP:-}" ]; then
    at=$((30 + RANDOM % 221))
    sleep "$(printf '0.%03d' "$at")"
    kill -STOP "$capture" 2>/dev/null && stopped=" (stopped ${at} ms in for 3 s)"
    sleep 3
    kill -CONT "$capture" 2>/dev/null || true
  fi
  shown=""
  for _ in $(seq 1 1200); do
    window=$(timeout 60 xdotool search --name '^wrenmantle-capture$' 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ] && timeout 60 xwininfo -id "$window" 2>/dev/null | grep -q IsViewable; then
      shown=yes
      break
    fi
    kill -0 "$capture" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$shown" ] || { echo "round $round: the overlay did not show"; cat "$work/err"; exit 1; }
  timeout 60 xdotool key Escape
  status=0
  for _ in $(seq 1 600); do kill -0 "$capture" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$capture" 2>/dev/null && { echo "round $round: Escape did not end the capture"; exit 1; }
  wait "$capture" || status=$?
  kill "$probe"
  wait "$probe" || true
  wait_ms=$(awk '/longest wait/ { print $3 }' "$work/round-trips")
  file=no
  [ -e "$work/shot.png" ] && file=yes
  echo "round $round$stopped: status $status, file $file, another client's longest wait ${wait_ms} ms"
  [ "$status" -eq 1 ] && [ "$file" = no ] || { echo "round $round: not cancelled"; cat "$work/err"; exit 1; }
  [ "${wait_ms:-0}" -gt "$longest" ] && longest=$wait_ms
done
echo "longest wait of another client over $rounds rounds: $longest ms"
