#!/usr/bin/env bash
# The real program started with a stored sharing identity while the login keyring is locked (as
# after an automatic login), against the fake sharing service on 127.0.0.1:
#   1. the main window appears within a few seconds, although reading the identity (and the
#      pairing) waits for the keyring's unlock prompt; meanwhile the sharing start-up waits
#      (an abandoned send folder is still there) and nothing is asked of the service;
#   2. "contacts.json" pins friend bob's old key while the service now lists a new one; the
#      sharing page is opened and the prompt answered with the keyring's password, as the user
#      does: the stored identity is adopted (no new one registered), the whole start-up runs
#      (the abandoned folder goes), the page's refresh runs, and "contacts.json" keeps its bytes
#      while the page shows the key change.
#   scripts/locked-keyring-sharing.sh [BUILD_DIR]        (BUILD_DIR: build)
# Private home, XDG folders, runtime folder, session bus and keyring; runs itself inside the test
# session (scripts/with-test-session.sh) when needed. A picture of the page after the unlock is
# left in BUILD_DIR/test-output/.
set -euo pipefail
source "$(dirname "$0")/real-program-session.sh"
fake_services="$build/tests/support/wrenmantle-fake-services"
[ -x "$fake_services" ] || { echo "no $fake_services; build wrenmantle-fake-services" >&2; exit 2; }
e2e_private_session
e2e_window_manager
export LANGUAGE=zh_CN # window titles are the source texts
password=wm-e2e-password # e2e_private_session's keyring
window_limit_ms=${WM_WINDOW_LIMIT_MS:-10000}
output="$build/test-output"
mkdir -p "$output"

fail() { echo "FAILED: $*"; echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

"$fake_services" --port 0 --log-requests >"$e2e_home/fake.log" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for grep -q '^WM_SHARING_ORIGIN=' "$e2e_home/fake.log" || fail "the fake sharing service did not start"
origin=$(sed -n 's/^WM_SHARING_ORIGIN=//p' "$e2e_home/fake.log")
export WM_SHARING_ORIGIN="$origin"

# ben: this computer's registered identity. bob: ben's friend; "contacts.json" pins his old key,
# the service lists his new one.
python3 - "$e2e_home" <<'PY'
import base64, json, os, sys, uuid
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives import serialization
raw = dict(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)
def key():
    private = X25519PrivateKey.generate()
    return (base64.b64encode(private.public_key().public_bytes(**raw)).decode(),
            base64.b64encode(private.private_bytes(serialization.Encoding.Raw,
                serialization.PrivateFormat.Raw, serialization.NoEncryption())).decode())
def token():
    return base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("=")
home = sys.argv[1]
ben_public, ben_private = key()
ben = {"id": str(uuid.uuid4()), "username": "ben", "displayName": "Ben", "publicKey": ben_public}
bob_old = {"id": str(uuid.uuid4()), "username": "bob", "displayName": "Bob", "publicKey": key()[0]}
bob_new = dict(bob_old, publicKey=key()[0])
files = {"ben.json": json.dumps(ben), "ben.token": token(), "bob.json": json.dumps(bob_new),
         "bob.token": token(), "bob.id": bob_old["id"],
         "contacts.json": json.dumps({bob_old["id"]: bob_old}, separators=(",", ":"))}
files["identity.json"] = json.dumps({"user": ben, "token": files["ben.token"],
                                     "privateKey": ben_private, "registered": True})
for name, text in files.items():
    with open(f"{home}/{name}", "w") as f:
        f.write(text)
PY
api() { # WHO METHOD PATH [BODY]
  curl -sf -X "$2" -H "Authorization: Bearer $(cat "$e2e_home/$1.token")" \
    -H 'Content-Type: application/json' ${4:+--data "$4"} "$origin/v2/$3" >/dev/null
}
api ben PUT identities "$(cat "$e2e_home/ben.json")"
api bob PUT identities "$(cat "$e2e_home/bob.json")"
ben_id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["id"])' "$e2e_home/ben.json")
api ben POST friends "{\"userID\":\"$(cat "$e2e_home/bob.id")\"}"
api bob POST "friends/$ben_id/accept"

e2e_store_local_pairing
secret-tool store --label="Wrenmantle sharing" service org.wrenmantle.Wrenmantle.sharing \
  account identity <"$e2e_home/identity.json"
sharing="$XDG_DATA_HOME/Wrenmantle/Sharing"
abandoned="$sharing/Outgoing/$(python3 -c 'import uuid; print(uuid.uuid4())')"
(umask 077 && mkdir -p "$abandoned" && printf 'never sent' >"$abandoned/source")
(umask 077 && cp "$e2e_home/contacts.json" "$sharing/contacts.json")
pinned=$(sha256sum <"$sharing/contacts.json")

e2e_lock_keyring org.wrenmantle.Wrenmantle.sharing identity || fail "the keyring could not be locked"
# The lookup above may have left an unlock prompt open: dismiss it, so the program's is the one.
for w in $(xdotool search --onlyvisible --classname gcr-prompter 2>/dev/null || true); do
  xdotool windowclose "$w" 2>/dev/null || true
done
requests_before=$(wc -l <"$e2e_home/fake.log")
service_requests() { tail -n +"$((requests_before + 1))" "$e2e_home/fake.log" | grep '^request ' || true; }

# 1. The main window, while the keyring waits.
started=$(now_ms)
"$app" >"$e2e_home/out.log" 2>&1 &
app_pid=$!
e2e_pids+=("$app_pid")
main=""
deadline=$((SECONDS + e2e_bound))
while ((SECONDS < deadline)) && kill -0 "$app_pid" 2>/dev/null; do
  main=$(xdotool search --onlyvisible --name '^Wrenmantle$' 2>/dev/null | head -n 1 || true)
  [ -n "$main" ] && break
  sleep 0.1
done
shown=$(($(now_ms) - started))
[ -n "$main" ] || fail "the main window did not appear within $e2e_bound s with the keyring locked"
echo "main window shown after $shown ms with the keyring locked (limit $window_limit_ms ms)"
((shown <= window_limit_ms)) || fail "the main window took $shown ms"
e2e_wait_for xdotool search --onlyvisible --classname gcr-prompter || fail "no unlock prompt appeared"
prompt=$(xdotool search --onlyvisible --classname gcr-prompter | head -n 1)
echo "unlock prompt open: \"$(xdotool getwindowname "$prompt")\""

# The sharing page, opened as a friend link does (a second launch hands the link over; the
# running program shows the page and looks the link up): ben's own code, which asks nothing of
# the service beyond the look-up and pins nothing.
own_code="wrenmantle://friend?data=$(python3 -c 'import base64,sys; print(base64.urlsafe_b64encode(open(sys.argv[1],"rb").read()).decode().rstrip("="))' "$e2e_home/ben.json")"
timeout "$e2e_bound" "$app" "$own_code" >>"$e2e_home/out.log" 2>&1 || fail "the friend link was not handed over"
sleep 2
[ -d "$abandoned" ] || fail "the sharing start-up ran before the identity was read"
[ "$(sha256sum <"$sharing/contacts.json")" = "$pinned" ] || fail "contacts.json changed before the unlock"
[ -z "$(service_requests)" ] || fail "the service was asked before the identity was read: $(service_requests)"
kill -0 "$app_pid" || fail "the program ended"
echo "while the prompt is open: the abandoned send folder is still there, contacts.json unchanged, no request to the service"

# 2. The user answers the prompt with the keyring's password.
xdotool windowactivate --sync "$prompt" 2>/dev/null || xdotool windowfocus --sync "$prompt"
xdotool type --delay 20 "$password"
xdotool key Return
unlocked=$(now_ms)
e2e_wait_for test ! -d "$abandoned" || fail "the sharing start-up did not run after the unlock"
e2e_wait_for sh -c "tail -n +$((requests_before + 1)) '$e2e_home/fake.log' | grep -q '^request GET /v2/messages'" ||
  fail "the page's refresh did not reach the service: $(service_requests)"
echo "after the unlock ($(($(now_ms) - unlocked)) ms): the abandoned send folder is gone; the service was asked:"
service_requests | sed 's/^/  /'
service_requests | grep -q '^request GET /v2/me$' || fail "the identity was not adopted"
! service_requests | grep -q '^request PUT /v2/identities' || fail "a new identity was registered"
! service_requests | grep -q '^request POST /v2/friends' || fail "a friend request was sent"
sleep 1
[ "$(sha256sum <"$sharing/contacts.json")" = "$pinned" ] || fail "contacts.json changed: $(cat "$sharing/contacts.json")"
echo "contacts.json keeps its bytes (bob's old key pinned): $(cat "$sharing/contacts.json")"
# The first start's setup guide (the prompt held the keyboard until now).
e2e_dismiss_guide || fail "the setup guide"
main=$(xdotool search --onlyvisible --name '^Wrenmantle$' | head -n 1)
xdotool windowactivate --sync "$main" 2>/dev/null || true
sleep 1
eval "$(xdotool getwindowgeometry --shell "$main")"
/usr/bin/python3 -c 'import sys; from PIL import ImageGrab; x, y, w, h = map(int, sys.argv[1:5]); ImageGrab.grab(bbox=(x, y, x + w, y + h)).save(sys.argv[5])' \
  "$X" "$Y" "$WIDTH" "$HEIGHT" "$output/locked-keyring-sharing.png"
echo "the sharing page after the unlock: $output/locked-keyring-sharing.png"
kill -0 "$app_pid" || fail "the program ended"
e2e_stop_app
echo "the main window came while the keyring waited; the unlock adopted the stored identity with the whole start-up, and the pinned key held"
