#!/usr/bin/env bash
# A friend link through the real program: with a registered sharing identity in the keyring and
# the fake sharing service, a "wrenmantle://friend?data=…" link handed to a second launch of the
# program reaches the running one, which looks the user up and sends the friend request: the
# other user then sees it as an incoming request.
set -euo pipefail
binary=$1
fake_services=$2
source "$(dirname "$0")/e2e_desktop.sh"
e2e_private_session
e2e_store_local_pairing

"$fake_services" --port 0 >"$e2e_home/fake.log" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for grep -q '^WM_SHARING_ORIGIN=' "$e2e_home/fake.log" || true
origin=$(sed -n 's/^WM_SHARING_ORIGIN=//p' "$e2e_home/fake.log")
[ -n "$origin" ] || { echo "the fake sharing service did not start"; cat "$e2e_home/fake.log"; exit 1; }
export WM_SHARING_ORIGIN="$origin"

# Two users: "ann" only at the service (her friend codes below), "ben" also as this computer's
# stored, registered identity.
python3 - "$e2e_home" <<'PY'
import base64, json, os, sys, uuid
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives import serialization
raw = dict(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)
def person(name):
    key = X25519PrivateKey.generate()
    user = {"id": str(uuid.uuid4()), "username": name, "displayName": name.title(),
            "publicKey": base64.b64encode(key.public_key().public_bytes(**raw)).decode()}
    private = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                serialization.NoEncryption())
    token = base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("=")
    return user, token, base64.b64encode(private).decode()
home = sys.argv[1]
ann, ann_token, _ = person("ann")
ben, ben_token, ben_private = person("ben")
def code(user):
    data = json.dumps(user, separators=(",", ":")).encode()
    return "wrenmantle://friend?data=" + base64.urlsafe_b64encode(data).decode().rstrip("=")
files = {"ann.json": json.dumps(ann), "ann.token": ann_token, "ben.json": json.dumps(ben),
         "ben.token": ben_token, "ann.code": code(ann),
         "identity.json": json.dumps({"user": ben, "token": ben_token,
                                      "privateKey": ben_private, "registered": True})}
for name, text in files.items():
    with open(f"{home}/{name}", "w") as f:
        f.write(text)
PY
for who in ann ben; do
  curl -sf -X PUT -H "Authorization: Bearer $(cat "$e2e_home/$who.token")" \
    -H 'Content-Type: application/json' --data @"$e2e_home/$who.json" "$origin/v2/identities" >/dev/null
done
secret-tool store --label="Wrenmantle sharing" service org.wrenmantle.Wrenmantle.sharing \
  account identity <"$e2e_home/identity.json"

incoming() {
  curl -sf -H "Authorization: Bearer $(cat "$e2e_home/ann.token")" "$origin/v2/friends" |
    python3 -c 'import json,sys; print(",".join(u["id"] for u in json.load(sys.stdin)["incomingRequests"]))'
}
ben_id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["id"])' "$e2e_home/ben.json")

e2e_start_app "$binary"

# The link, given to a second launch, is handed over to the running program.
"$binary" "$(cat "$e2e_home/ann.code")" >>"$e2e_home/out.log" 2>&1
wait_until "$ben_id" incoming || true
asked=$(incoming)
[ "$asked" = "$ben_id" ] || { echo "ann's incoming requests: '$asked', wanted '$ben_id'"; cat "$e2e_home/out.log"; exit 1; }
kill -0 "$app_pid" || { echo "the program ended"; cat "$e2e_home/out.log"; exit 1; }
e2e_stop_app
echo "the friend link reached the running program and ann has ben's request"
