#!/usr/bin/env bash
# Starts the real program with a private home, waits for its folder and its main window, then
# asks it to quit with SIGTERM and expects a clean exit.
set -euo pipefail
binary=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

"$binary" >"$home/out.log" 2>&1 &
pid=$!

for _ in $(seq 1 100); do
  [ -d "$XDG_DATA_HOME/Wrenmantle" ] && break
  sleep 0.1
done
[ -d "$XDG_DATA_HOME/Wrenmantle" ] || { echo "application folder was not created"; cat "$home/out.log"; exit 1; }

if [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  found=""
  for _ in $(seq 1 100); do
    if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then found=1; break; fi
    sleep 0.1
  done
  [ -n "$found" ] || { echo "main window titled Wrenmantle did not appear"; cat "$home/out.log"; exit 1; }
fi

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status after SIGTERM"; cat "$home/out.log"; exit 1; fi
echo "started, showed its window and quit cleanly"
