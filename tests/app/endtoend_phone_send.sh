#!/usr/bin/env bash
# The real program with a local-network pairing in its secret store (a private session bus and
# keyring), private settings and storage folders: the phone tool sends a text clip to its
# listener, and at the moment the tool has the receipt the clip is first in the history's
# ledger and on the clipboard, where another program (xclip) reads it.
#   endtoend_phone_send.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
# The common umask: what the application stores must be private all the same.
umask 022
e2e_store_local_pairing
e2e_start_app "$app"

text="从手机发来的文字 $RANDOM$RANDOM"
started=$(date +%s%N)
if ! LANGUAGE=zh_CN "$phone" send --link "$link" --host 127.0.0.1 --port "$port" --local-only \
     --text "$text" >"$e2e_home/phone.log" 2>&1; then
  echo "the phone tool failed"; cat "$e2e_home/phone.log"; cat "$e2e_home/out.log"; exit 1
fi
first=$(e2e_first_title)
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$first" != "$text" ]; then
  echo "first history entry is '$first', expected '$text'"; cat "$e2e_home/out.log"; exit 1
fi
clipboard=$(timeout 60 xclip -selection clipboard -t UTF8_STRING -o || true)
if [ "$clipboard" != "$text" ]; then
  echo "clipboard holds '$clipboard', expected '$text'"; exit 1
fi

# Only this user reads what was received: folders 700, files 600.
data="$XDG_DATA_HOME/Wrenmantle"
ledger="$data/receiver-ledger.json"
id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["clips"][0]["id"])' "$ledger")
folder="$data/Received/$id"
modes=$(stat -c '%a' "$data" "$data/Received" "$folder" "$folder/payload.json" "$ledger" | tr '\n' ' ')
if [ "$modes" != "700 700 700 600 600 " ]; then
  echo "modes of folder, Received, clip folder, payload, ledger: $modes"; exit 1
fi

e2e_stop_app
echo "clip from the phone tool first in the history and on the clipboard ${elapsed} ms after sending began; modes $modes"
