#!/usr/bin/env bash
# The real program records what other programs copy while thousands of copies follow each other
# (xclip, one after another, each taking the clipboard from the one before): no copy may become
# two history entries. The history keeps 300 entries, so its ledger is read all along the burst
# and every entry ever listed is kept by id. Prints the copies made, the entries recorded and the
# doubled ones (a copy recorded under two ids) with the time between the two.
#   endtoend_copy_burst.sh WRENMANTLE [COPIES]       (default 2000)
set -euo pipefail
app=$1
copies=${2:-2000}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
command -v xclip >/dev/null || { echo "xclip is not installed; skipped"; exit 77; }
e2e_private_session
e2e_store_local_pairing
# Recording on, as the switch in the window leaves it.
e2e_recording_on
e2e_start_app "$app"

# Reads the ledger every 50 ms until told to stop, then once more after it has stopped changing;
# writes every entry seen (id, title, date) to $e2e_home/seen.json.
python3 - "$ledger" "$e2e_home/stop" "$e2e_home/seen.json" <<'PY' &
import json, os, sys, time
ledger, stop, out = sys.argv[1:4]
seen = {}
def look():
    try:
        with open(ledger) as f:
            clips = json.load(f)["clips"]
    except (OSError, ValueError, KeyError):
        return None
    for clip in clips:
        seen[clip["id"]] = (clip["title"], clip["createdAt"])
    return os.stat(ledger).st_mtime_ns
last, quiet_since = None, None
while True:
    stamp = look()
    if os.path.exists(stop):
        if stamp != last:
            last, quiet_since = stamp, time.monotonic()
        elif time.monotonic() - quiet_since > 3:
            break
    time.sleep(0.05)
with open(out, "w") as f:
    json.dump(seen, f)
PY
watcher=$!
e2e_pids+=("$watcher")

started=$(date +%s%N)
for i in $(seq 1 "$copies"); do
  printf 'burst copy %d' "$i" | xclip -selection clipboard -i >/dev/null 2>&1
done
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
touch "$e2e_home/stop"
wait "$watcher"

result=$(python3 - "$e2e_home/seen.json" <<'PY'
import collections, json, sys
seen = json.load(open(sys.argv[1]))
by_title = collections.defaultdict(list)
for clip_id, (title, created) in seen.items():
    by_title[title].append(created)
doubled = {t: sorted(c) for t, c in by_title.items() if len(c) > 1}
print(f"{len(seen)} entries for {len(by_title)} copies, {len(doubled)} doubled")
for title, dates in sorted(doubled.items()):
    print(f"  doubled: {title!r}, {round((dates[-1] - dates[0]) * 1000)} ms apart")
sys.exit(1 if doubled else 0)
PY
) && status=0 || status=$?
e2e_stop_app
echo "$copies copies made by xclip in $elapsed ms; recorded: $result"
exit "$status"
