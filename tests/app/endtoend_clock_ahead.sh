#!/usr/bin/env bash
# A copy recorded while the computer's clock ran a day ahead (a dual-boot clock kept in local
# time, put right since) must not keep the phone's clips off the clipboard. The real program
# records a copy made by another program (xclip); its history entry and the newest accepted date
# are then moved a day ahead in the ledger, as that clock would have dated them, and the program
# starts again. A clip from an independent phone (lanpeers.py, docs/protocol.md only) must reach
# the clipboard and the top of the history.
#   endtoend_clock_ahead.sh WRENMANTLE
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
command -v xclip >/dev/null || { echo "xclip is not installed; skipped"; exit 77; }
e2e_private_session
e2e_store_local_pairing
e2e_recording_on

e2e_start_app "$app"
copied="copied while the clock ran a day ahead"
printf '%s' "$copied" | xclip -selection clipboard -i >/dev/null 2>&1
wait_until "$copied" e2e_first_title || { cat "$e2e_home/out.log"; exit 1; }
e2e_stop_app

python3 - "$ledger" <<'PY'
import json, sys
path = sys.argv[1]
ledger = json.load(open(path))
ledger["clips"][0]["createdAt"] += 86400
ledger["latestCreatedAt"] += 86400
json.dump(ledger, open(path, "w"))
PY

e2e_start_app "$app"
sent="from the phone after the clock was put right"
answer=$(python3 "$here/lanpeers.py" halfclose "$port" "$pairing" "$sent" || true)
clipboard=$(timeout 60 xclip -selection clipboard -t UTF8_STRING -o || true)
first=$(e2e_first_title)
e2e_stop_app
echo "phone: $answer; clipboard: '$clipboard'; newest history entry: '$first'"
[ "$answer" = accepted ] && [ "$clipboard" = "$sent" ] && [ "$first" = "$sent" ]
