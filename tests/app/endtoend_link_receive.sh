#!/usr/bin/env bash
# A public link through the real program: "wrenmantle://file/<id>#v=1&t=…&k=…" handed to a second
# launch reaches the running program, whose main window brings up the receive sheet; Escape closes
# it, and the same link given again opens it again.
set -euo pipefail
binary=$1
source "$(dirname "$0")/e2e_desktop.sh"
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_window_manager
e2e_store_local_pairing
# In Chinese, so the sheet's title is its source text.
export LANGUAGE=zh_CN

url=$(python3 - <<'PY'
import base64, os, uuid
b64 = lambda raw: base64.urlsafe_b64encode(raw).decode().rstrip("=")
print(f"wrenmantle://file/{uuid.uuid4()}#v=1&t={b64(os.urandom(32))}&k={b64(os.urandom(32))}")
PY
)

e2e_start_app "$binary"

# True once no receive sheet is visible, within 60 s.
sheet_gone() {
  local _
  for _ in $(seq 1 600); do
    xdotool search --onlyvisible --name '^收到一份分享$' >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

for round in first second; do
  "$binary" "$url" >>"$e2e_home/second.log" 2>&1
  sheet=$(e2e_find_window '收到一份分享')
  [ -n "$sheet" ] || { echo "$round time: no receive sheet"; cat "$e2e_home/out.log"; exit 1; }
  xdotool windowactivate --sync "$sheet" 2>/dev/null || true
  wait_until "$sheet" xdotool getactivewindow || { echo "$round time: the sheet is not active"; exit 1; }
  xdotool key --clearmodifiers Escape
  sheet_gone || { echo "$round time: Escape did not close the receive sheet"; exit 1; }
  kill -0 "$app_pid" || { echo "the program ended"; cat "$e2e_home/out.log"; exit 1; }
done
e2e_stop_app
echo "the link opened the receive sheet twice, once after it was closed"
