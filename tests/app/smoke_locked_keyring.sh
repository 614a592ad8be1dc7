#!/usr/bin/env bash
# Starts the real program while the login keyring holding its pairing is locked (as after an
# automatic login): reading the pairing waits for an unlock nobody answers, and the main window
# must still appear at once. Runs its own session bus and keyring, so locking it disturbs no
# other test. Needs a display (the test session); skips (77) without one.
set -euo pipefail
binary=$1
# A private home, session bus and keyring (skips without the test session's display).
source "$(cd "$(dirname "$0")" && pwd)/e2e_desktop.sh"
e2e_private_session

# A stored pairing, then the collection locked.
printf 'stored pairing' | timeout 60 secret-tool store --label=pairing \
  service org.wrenmantle.Wrenmantle.pairing account primary
if ! e2e_lock_keyring org.wrenmantle.Wrenmantle.pairing primary; then
  echo "the keyring could not be locked for the test"
  exit 77
fi

started=$(date +%s%N)
"$binary" >"$e2e_home/out.log" 2>&1 &
pid=$!
e2e_pids+=("$pid")

# A read of the locked keyring never ends, so the bound only has to be one a loaded machine
# never reaches while starting the program.
found=""
deadline=$((SECONDS + e2e_bound))
while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
  if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then found=1; break; fi
  sleep 0.1
done
shown=$(( ($(date +%s%N) - started) / 1000000 ))
[ -n "$found" ] || { echo "main window did not appear within $e2e_bound s while the keyring was locked"; cat "$e2e_home/out.log"; exit 1; }
kill -0 "$pid" || { echo "the program ended"; cat "$e2e_home/out.log"; exit 1; }
echo "main window shown after ${shown} ms with the keyring locked"
