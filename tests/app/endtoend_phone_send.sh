#!/usr/bin/env bash
# The real program with a local-network pairing in its secret store (a private session bus and
# keyring), private settings and storage folders: the phone tool sends a text clip to its
# listener, and at the moment the tool has the receipt the clip is first in the history's
# ledger and on the clipboard, where another program (xclip) reads it.
#   endtoend_phone_send.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
# A private home, session bus and keyring.
. "$(dirname "$0")/private_session.sh"
# The common umask: what the application stores must be private all the same.
umask 022

# A pairing for the local network only, as the application stores it, and its link.
{ read -r pairing; read -r link; } < <(python3 - <<'PY'
import base64, json, os, uuid
channel = str(uuid.uuid4())
configuration = {
    "channelID": channel,
    "relayToken": base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("="),
    "encryptionKey": base64.b64encode(os.urandom(32)).decode(),
    "receiverName": "E2E Desktop",
    "serviceName": channel,
}
data = json.dumps(configuration, separators=(",", ":"))
print(data)
print("wrenmantle://pair?data=" + base64.urlsafe_b64encode(data.encode()).decode().rstrip("="))
PY
)
printf '%s' "$pairing" | secret-tool store --label="Wrenmantle pairing" \
  service org.wrenmantle.Wrenmantle.pairing account primary

"$app" >"$home/out.log" 2>&1 &
pid=$!
pids+=("$pid")

found=""
for _ in $(seq 1 100); do
  if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then found=1; break; fi
  sleep 0.1
done
[ -n "$found" ] || { echo "main window titled Wrenmantle did not appear"; cat "$home/out.log"; exit 1; }

# The port the application's listener took for the stored pairing.
port=""
for _ in $(seq 1 100); do
  port=$(ss -ltnpH 2>/dev/null | awk -v p="pid=$pid," 'index($0, p) { n = split($4, a, ":"); print a[n]; exit }')
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the application is not listening"; cat "$home/out.log"; exit 1; }

text="从手机发来的文字 $RANDOM$RANDOM"
started=$(date +%s%N)
if ! LANGUAGE=zh_CN "$phone" send --link "$link" --host 127.0.0.1 --port "$port" --local-only \
     --text "$text" >"$home/phone.log" 2>&1; then
  echo "the phone tool failed"; cat "$home/phone.log"; cat "$home/out.log"; exit 1
fi
ledger="$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json"
first=$(python3 -c 'import json,sys; c=json.load(open(sys.argv[1]))["clips"]; print(c[0]["title"] if c else "")' "$ledger")
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
if [ "$first" != "$text" ]; then
  echo "first history entry is '$first', expected '$text'"; cat "$home/out.log"; exit 1
fi
clipboard=$(timeout 10 xclip -selection clipboard -t UTF8_STRING -o || true)
if [ "$clipboard" != "$text" ]; then
  echo "clipboard holds '$clipboard', expected '$text'"; exit 1
fi

# Only this user reads what was received: folders 700, files 600.
data="$XDG_DATA_HOME/Wrenmantle"
id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["clips"][0]["id"])' "$ledger")
folder="$data/Received/$id"
modes=$(stat -c '%a' "$data" "$data/Received" "$folder" "$folder/payload.json" "$ledger" | tr '\n' ' ')
if [ "$modes" != "700 700 700 600 600 " ]; then
  echo "modes of folder, Received, clip folder, payload, ledger: $modes"; exit 1
fi

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 0 ]; then echo "exit status $status after SIGTERM"; cat "$home/out.log"; exit 1; fi
echo "clip from the phone tool first in the history and on the clipboard ${elapsed} ms after sending began; modes $modes"
