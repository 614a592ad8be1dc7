#!/usr/bin/env bash
# Starts the real program while the login keyring holding its pairing is locked (as after an
# automatic login): reading the pairing waits for an unlock nobody answers, and the main window
# must still appear at once. Runs its own session bus and keyring, so locking it disturbs no
# other test. Needs a display (the test session); skips (77) without one.
set -euo pipefail
binary=$1
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "needs the test session's display"
  exit 77
fi
home=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
mkdir -p "$XDG_DATA_HOME/keyrings"
keyring_env=$(printf 'wm-test-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null || true)
while IFS= read -r line; do
  case "$line" in [A-Z_]*=*) export "${line?}" ;; esac
done <<<"$keyring_env"

# A stored pairing, then the collection locked.
printf 'stored pairing' | timeout 10 secret-tool store --label=pairing \
  service org.wrenmantle.Wrenmantle.pairing account primary
timeout 10 secret-tool lock --collection=login
if timeout 3 secret-tool lookup service org.wrenmantle.Wrenmantle.pairing account primary </dev/null >/dev/null 2>&1; then
  echo "the keyring could not be locked for the test"
  exit 77
fi

started=$(date +%s%N)
"$binary" >"$home/out.log" 2>&1 &
pid=$!
pids+=("$pid")

found=""
for _ in $(seq 1 150); do
  if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then found=1; break; fi
  sleep 0.1
done
shown=$(( ($(date +%s%N) - started) / 1000000 ))
[ -n "$found" ] || { echo "main window did not appear within 15 s while the keyring was locked"; cat "$home/out.log"; exit 1; }
kill -0 "$pid" || { echo "the program ended"; cat "$home/out.log"; exit 1; }
echo "main window shown after ${shown} ms with the keyring locked"
