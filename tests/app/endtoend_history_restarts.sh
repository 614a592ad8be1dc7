#!/usr/bin/env bash
# The history across restarts of the real program, with an independent phone (lanpeers.py,
# docs/protocol.md alone) delivering over the local network:
#  1. clips of one huge character (a letter under millions of combining marks, 8 MB each) are
#     all accepted, the ledger stays small, and after a restart every one is still listed;
#  2. a clip folder that cannot be looked into at one start is back once it can: with a mode of
#     000 when run by a normal user, through a loop of links when run by root (root reads any
#     folder whatever its mode);
#  3. a phone's file named like the program's temporary files is still there after a restart.
# The program ends with 0 on SIGTERM each time.
#   endtoend_history_restarts.sh WRENMANTLE [HUGE_CLIPS]
set -euo pipefail
app=$1
huge_clips=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
python3 -c 'import cryptography' 2>/dev/null || { echo "needs python3-cryptography; skipped"; exit 77; }

source "$here/e2e_desktop.sh"
e2e_private_session
e2e_store_local_pairing
data="$XDG_DATA_HOME/Wrenmantle"
ledger="$data/receiver-ledger.json"

# send KIND ARGUMENT: delivers one clip and prints its id once the receipt says accepted.
#   send huge COUNT   a text of "a" and COUNT combining acute accents
#   send text TEXT    an ordinary text
#   send file NAME    a file called NAME whose bytes are "bytes of NAME"
send() {
  python3 - "$here" "$port" "$pairing" "$1" "$2" <<'PY'
import base64, datetime, json, os, sys, uuid
sys.path.insert(0, sys.argv[1])
from lanpeers import REFERENCE, deliver
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

port, pairing, kind, argument = int(sys.argv[2]), json.loads(sys.argv[3]), sys.argv[4], sys.argv[5]
if kind == "huge":
    item = {"kind": "text", "name": "Text", "typeIdentifier": "public.utf8-plain-text",
            "data": ("a" + "\u0301" * int(argument)).encode()}
elif kind == "text":
    item = {"kind": "text", "name": "Text", "typeIdentifier": "public.utf8-plain-text",
            "data": argument.encode()}
else:
    item = {"kind": "file", "name": argument, "typeIdentifier": "public.data",
            "data": ("bytes of " + argument).encode()}
item["data"] = base64.b64encode(item["data"]).decode()
clip_id = str(uuid.uuid4()).upper()
now = datetime.datetime.now(datetime.timezone.utc)
clip = {"id": clip_id, "createdAt": round((now - REFERENCE).total_seconds(), 3),
        "sourceDevice": "lanpeers", "items": [item]}
key = base64.b64decode(pairing["encryptionKey"])
nonce = os.urandom(12)
aad = ("v1" + pairing["channelID"] + "|" + clip_id).encode()
sealed = nonce + AESGCM(key).encrypt(nonce, json.dumps(clip).encode(), aad)
packet = json.dumps({"version": 1, "channelID": pairing["channelID"], "clipID": clip_id,
                     "sealed": base64.b64encode(sealed).decode()}, separators=(",", ":")).encode()
status = deliver(port, packet, key)
if status != 1:
    sys.exit(f"clip {kind} {argument[:40]}: receipt {status}")
print(clip_id)
PY
}

# The ids the ledger lists, one a line, newest first.
listed() {
  python3 -c 'import json,sys; [print(c["id"]) for c in json.load(open(sys.argv[1]))["clips"]]' "$ledger"
}

set_aside() { find "$data" -maxdepth 1 -name 'receiver-ledger.unreadable-*' | wc -l; }

restart() {
  e2e_stop_app
  e2e_start_app "$app"
}

e2e_start_app "$app"

# 1. Clips of one huge character: 8 MB of text each, the most a clip may carry.
marks=$(( (8388608 - 1) / 2 ))
started=$(date +%s%N)
huge_ids=()
for _ in $(seq "$huge_clips"); do
  huge_ids+=("$(send huge "$marks")")
done
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
size=$(stat -c %s "$ledger")
echo "$huge_clips clips of one 8 MB character accepted in $elapsed ms; ledger $size bytes"
[ "$size" -lt $((1024 * 1024)) ] || { echo "the ledger grew to $size bytes"; exit 1; }
restart
# A clip received after the restart is written with the history the program read back.
after=$(send text "after the restart $RANDOM")
[ "$(listed | sed -n 1p)" = "$after" ] || { echo "the clip sent after the restart is not listed first"; exit 1; }
for id in "${huge_ids[@]}"; do
  grep -qx "$id" <<<"$(listed)" || { echo "clip $id is gone after the restart"; exit 1; }
done
[ "$(set_aside)" -eq 0 ] || { echo "the ledger was set aside as unreadable"; exit 1; }
echo "after a restart all $huge_clips are listed, with the clip sent since; nothing set aside; ledger $(stat -c %s "$ledger") bytes"

# 2. A clip folder that cannot be looked into for one start.
kept=$(send text "kept while unreadable $RANDOM")
folder="$data/Received/$kept"
e2e_stop_app
if [ "$(id -u)" -eq 0 ]; then
  how="a loop of links"
  mv "$folder" "$folder.away"
  ln -s "$kept" "$folder"
  mend() { rm "$folder"; mv "$folder.away" "$folder"; }
else
  how="mode 000"
  chmod 000 "$folder"
  mend() { chmod 700 "$folder"; }
fi
e2e_start_app "$app"
e2e_stop_app # its writes are done once it has ended
grep -qx "$kept" <<<"$(listed)" || { echo "the entry of the unreadable folder ($how) left the ledger"; mend; exit 1; }
mend
e2e_start_app "$app"
grep -qx "$kept" <<<"$(listed)" || { echo "the entry of the mended folder is gone"; exit 1; }
[ -s "$folder/payload.json" ] || { echo "the mended clip has no payload"; exit 1; }
echo "an entry whose folder was unreadable for one start ($how) is listed again once mended"

# 3. Phone files named like the program's temporary files.
declare -A stored
for name in .wm-write-Ab12Cd .wm-create-x1Y2z3; do
  stored[$name]=$(send file "$name")
done
restart
for name in "${!stored[@]}"; do
  path="$data/Received/${stored[$name]}/0/$name"
  [ "$(cat "$path" 2>/dev/null || true)" = "bytes of $name" ] ||
    { echo "the received file $name is gone after a restart"; exit 1; }
done
echo "received files .wm-write-Ab12Cd and .wm-create-x1Y2z3 are there after a restart"
e2e_stop_app
echo "the program ended with 0 on SIGTERM after each of its 5 runs"
