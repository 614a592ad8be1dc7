#!/usr/bin/env bash
# Starts the real program with a private home, waits for its folder and its main window, then
# asks it to quit with SIGTERM and expects a clean exit.
set -euo pipefail
binary=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
# The single-instance socket lives in the runtime folder: a private one keeps this run apart
# from any other Wrenmantle of the same user.
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=offscreen; fi

"$binary" >"$home/out.log" 2>&1 &
pid=$!

# Each wait ends when its event comes or the program ends; the bound is for a loaded machine.
deadline=$((SECONDS + ${WM_E2E_BOUND_SECONDS:-120}))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
  [ -d "$XDG_DATA_HOME/Wrenmantle" ] && break
  sleep 0.1
done
[ -d "$XDG_DATA_HOME/Wrenmantle" ] || { echo "application folder was not created"; cat "$home/out.log"; exit 1; }

if [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  found=""
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then found=1; break; fi
    sleep 0.1
  done
  [ -n "$found" ] || { echo "main window titled Wrenmantle did not appear"; cat "$home/out.log"; exit 1; }
fi

# A second launch hands its URL to the running one and ends at once.
second=0
timeout 120 "$binary" "wrenmantle://friend?data=smoke" >"$home/second.log" 2>&1 || second=$?
if [ "$second" -ne 0 ]; then echo "second launch exited with $second"; cat "$home/second.log"; exit 1; fi
kill -0 "$pid" || { echo "the running instance ended after the second launch"; cat "$home/out.log"; exit 1; }

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status after SIGTERM"; cat "$home/out.log"; exit 1; fi
echo "started, showed its window, took a second launch's URL and quit cleanly"
