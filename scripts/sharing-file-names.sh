#!/usr/bin/env bash
# Received and sent files keep their names on the sharing page of the real program, against the
# fake sharing service on 127.0.0.1 and an independent client (tests/app/sharingpeer.py, written
# from docs/sharing.md alone):
#   1. ben is this computer's registered identity, ann his friend. The sharing page is opened
#      (its refresh lists nothing), then ann sends "会议纪要.txt" to ben and ben, from another
#      computer with the same identity, sends "旅行计划.pdf" to ann;
#   2. the program becomes active again, which refreshes the page once: a picture of the inbox
#      is taken after that first refresh;
#   3. ann's client lists what the service holds with the names its manifests carry;
#   4. the program is started again over the same folder and the page is photographed again.
#   scripts/sharing-file-names.sh [BUILD_DIR]        (BUILD_DIR: build)
# Private home, XDG folders, runtime folder, session bus and keyring; runs itself inside the test
# session (scripts/with-test-session.sh) when needed. The pictures are left in
# BUILD_DIR/test-output/ (sharing-names-*.png).
set -euo pipefail
source "$(dirname "$0")/real-program-session.sh"
fake_services="$build/tests/support/wrenmantle-fake-services"
[ -x "$fake_services" ] || { echo "no $fake_services; build wrenmantle-fake-services" >&2; exit 2; }
peer="$root/tests/app/sharingpeer.py"
e2e_private_session
e2e_window_manager
export LANGUAGE=zh_CN # window titles are the source texts
output="$build/test-output"
mkdir -p "$output"

fail() { echo "FAILED: $*"; echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true; exit 1; }

"$fake_services" --port 0 --log-requests >"$e2e_home/fake.log" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for grep -q '^WM_SHARING_ORIGIN=' "$e2e_home/fake.log" || fail "the fake sharing service did not start"
origin=$(sed -n 's/^WM_SHARING_ORIGIN=//p' "$e2e_home/fake.log")
export WM_SHARING_ORIGIN="$origin"

# Two identities, each as a stored identity ({"user", "token", "privateKey", "registered"}) and
# as its public record.
python3 - "$e2e_home" <<'PY'
import base64, json, os, sys, uuid
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey
from cryptography.hazmat.primitives import serialization
home = sys.argv[1]
for name in ("ann", "ben"):
    key = X25519PrivateKey.generate()
    public = key.public_key().public_bytes(serialization.Encoding.Raw,
                                            serialization.PublicFormat.Raw)
    private = key.private_bytes(serialization.Encoding.Raw, serialization.PrivateFormat.Raw,
                                serialization.NoEncryption())
    user = {"id": str(uuid.uuid4()), "username": name, "displayName": name.title(),
            "publicKey": base64.b64encode(public).decode()}
    identity = {"user": user, "token": base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("="),
                "privateKey": base64.b64encode(private).decode(), "registered": True}
    with open(f"{home}/{name}.json", "w") as f:
        json.dump(user, f)
    with open(f"{home}/{name}.identity.json", "w") as f:
        json.dump(identity, f)
PY
field() { python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval("d" + sys.argv[2]))' "$@"; }
api() { # WHO METHOD PATH [BODY]
  curl -sf -X "$2" -H "Authorization: Bearer $(field "$e2e_home/$1.identity.json" '["token"]')" \
    -H 'Content-Type: application/json' ${4:+--data "$4"} "$origin/v2/$3" >/dev/null
}
api ann PUT identities "$(cat "$e2e_home/ann.json")"
api ben PUT identities "$(cat "$e2e_home/ben.json")"
ann_id=$(field "$e2e_home/ann.json" '["id"]')
ben_id=$(field "$e2e_home/ben.json" '["id"]')
api ben POST friends "{\"userID\":\"$ann_id\"}"
api ann POST "friends/$ben_id/accept"

e2e_store_local_pairing
secret-tool store --label="Wrenmantle sharing" service org.wrenmantle.Wrenmantle.sharing \
  account identity <"$e2e_home/ben.identity.json"

listings() { grep -c '^request GET /v2/messages$' "$e2e_home/fake.log" || true; }
# Opens the sharing page as a friend link does (ben's own code asks nothing of the service
# beyond the look-up) and waits for the refresh of its appearing.
open_sharing_page() {
  local before own_code
  before=$(listings)
  own_code="wrenmantle://friend?data=$(python3 -c 'import base64,sys; print(base64.urlsafe_b64encode(open(sys.argv[1],"rb").read()).decode().rstrip("="))' "$e2e_home/ben.json")"
  timeout "$e2e_bound" "$app" "$own_code" >>"$e2e_home/out.log" 2>&1 || fail "the friend link was not handed over"
  e2e_wait_for sh -c "[ \$(grep -c '^request GET /v2/messages\$' '$e2e_home/fake.log') -gt $before ]" ||
    fail "the page's refresh did not reach the service"
  sleep 1
}
main_window() { xdotool search --onlyvisible --name '^Wrenmantle$' | head -n 1; }
photograph() { # NAME
  local main
  main=$(main_window)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  /usr/bin/python3 -c 'import sys; from PIL import ImageGrab; x, y, w, h = map(int, sys.argv[1:5]); ImageGrab.grab(bbox=(x, y, x + w, y + h)).save(sys.argv[5])' \
    "$X" "$Y" "$WIDTH" "$HEIGHT" "$output/sharing-names-$1.png"
  echo "picture: $output/sharing-names-$1.png (${WIDTH}x${HEIGHT} at $X,$Y)"
}
# 1. The page, before anything was sent.
e2e_start_app "$app"
e2e_dismiss_guide || fail "the setup guide"
open_sharing_page
photograph 0-empty

printf 'minutes of the meeting\n' >"$e2e_home/minutes.txt"
head -c 6000 /dev/urandom >"$e2e_home/plan.bin"
python3 "$peer" "$origin" send "$e2e_home/ann.identity.json" "$e2e_home/ben.json" \
  "$e2e_home/minutes.txt" "会议纪要.txt" >/dev/null || fail "ann's client could not send"
python3 "$peer" "$origin" send "$e2e_home/ben.identity.json" "$e2e_home/ann.json" \
  "$e2e_home/plan.bin" "旅行计划.pdf" >/dev/null || fail "ben's other computer could not send"
echo "sent through the independent client: 会议纪要.txt (ann to ben), 旅行计划.pdf (ben to ann)"

# 2. The program becomes active again: one refresh.
before=$(listings)
xmessage -name other -center 'another window' &
other=$!
e2e_pids+=("$other")
e2e_wait_for xdotool search --onlyvisible --name '^other$' || true
xdotool windowactivate --sync "$(xdotool search --onlyvisible --classname xmessage | head -n 1)" 2>/dev/null || true
sleep 1
xdotool windowactivate --sync "$(main_window)" 2>/dev/null || true
e2e_wait_for sh -c "[ \$(grep -c '^request GET /v2/messages\$' '$e2e_home/fake.log') -gt $before ]" ||
  fail "becoming active did not refresh the page"
kill "$other" 2>/dev/null || true
echo "listings of the messages so far: $(listings) (the second is the refresh that lists both files)"
sleep 1
photograph 1-inbox-after-first-refresh

# 3. What the service holds, as ann's client reads it.
echo "ann's client lists:"
python3 "$peer" "$origin" list "$e2e_home/ann.identity.json" "$e2e_home/ben.json" | sed 's/^/  /'

e2e_stop_app

# 4. Started again over the same folder.
e2e_start_app "$app"
open_sharing_page
photograph 2-inbox-after-restart
kill -0 "$app_pid" || fail "the program ended"
e2e_stop_app
echo "done; look at the pictures: the inbox card must read 会议纪要.txt, not 加密文件"
