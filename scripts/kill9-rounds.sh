#!/usr/bin/env bash
# Crashes the real program again and again while phones keep sending, then counts what the
# history lost and what it holds twice.
#   scripts/kill9-rounds.sh [BUILD_DIR]        (BUILD_DIR: build)
#   WM_KILLS=6 WM_PHONES=4 WM_CLIPS=30 scripts/kill9-rounds.sh
#
# The program runs with a local-network pairing in a private home (its own HOME, XDG folders
# and runtime folder, session bus and keyring) on the test session's display; outside a test
# session the script starts one (scripts/with-test-session.sh). WM_PHONES phones (lanpeers.py
# phone) each make up to WM_CLIPS text clips, keep them in their outbox until a receipt confirms
# them and resend every unconfirmed one with its own id, also across the crashes. The program is
# ended with SIGKILL WM_KILLS times, at a random moment 0.5 to 3.5 s after its listener is up,
# and started again at once. After the last start the phones make no new clips and send until
# every clip is confirmed; the program then ends on SIGTERM and its ledger is read:
#   lost       clips a phone made that are not in the history
#   duplicates clip ids the history lists more than once
# Prints one line with both figures; exits 0 only when both are 0.
set -euo pipefail
source "$(dirname "$0")/real-program-session.sh"
kills=${WM_KILLS:-6}
phones=${WM_PHONES:-4}
clips=${WM_CLIPS:-30}

e2e_private_session
e2e_store_local_pairing
e2e_start_app "$app"

state="$e2e_home/phones"
mkdir "$state"
echo "$port" >"$state/port"
phone_pids=()
for n in $(seq 1 "$phones"); do
  python3 "$root/tests/app/lanpeers.py" phone "$state/port" "$pairing" "$state/phone$n.json" \
    "$state/stop" "$clips" 2>"$state/phone$n.log" &
  phone_pids+=("$!")
  e2e_pids+=("$!")
done

for round in $(seq 1 "$kills"); do
  sleep "$(python3 -c 'import random; print(round(random.uniform(0.5, 3.5), 2))')"
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  e2e_start_app "$app"
  echo "$port" >"$state/port"
done

touch "$state/stop"
deadline=$((SECONDS + e2e_bound))
for p in "${phone_pids[@]}"; do
  while kill -0 "$p" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.2; done
  if kill -0 "$p" 2>/dev/null; then
    echo "a phone still had unconfirmed clips after $e2e_bound s"; cat "$state"/phone*.log
    exit 1
  fi
  wait "$p" || { echo "a phone failed"; cat "$state"/phone*.log; exit 1; }
done
e2e_stop_app

python3 - "$XDG_DATA_HOME/Wrenmantle" "$state" "$kills" <<'PY'
import collections, glob, json, os, sys
data, state, kills = sys.argv[1:4]
history = [clip["id"] for clip in json.load(open(os.path.join(data, "receiver-ledger.json")))["clips"]]
made = [clip["id"] for path in sorted(glob.glob(os.path.join(state, "phone*.json")))
        for clip in json.load(open(path))]
lost = sorted(set(made) - set(history))
duplicates = sorted(i for i, n in collections.Counter(history).items() if n > 1)
folders = set(os.listdir(os.path.join(data, "Received")))
print(f"kills {kills}, clips made {len(made)}, history entries {len(history)}, "
      f"lost {len(lost)}, duplicates {len(duplicates)}, "
      f"clip folders not in the history {len(folders - set(history))}")
for i in lost:
    print("lost", i)
for i in duplicates:
    print("twice", i)
sys.exit(1 if lost or duplicates else 0)
PY
