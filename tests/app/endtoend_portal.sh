#!/usr/bin/env bash
# The real program in a Wayland session (XDG_SESSION_TYPE=wayland; the windows still on the test
# session's X display) against wrenmantle-fake-portal on its private session bus: the hot keys
# are bound through the GlobalShortcuts portal with the user's combinations and a shortcut the
# portal activates shows and hides the history panel; a capture asks the Screenshot portal
# (interactive) and opens the editor on the picture it answers, whose Ctrl+S saves a copy where
# the FileChooser portal's save dialog answers; a cancel and a refusal end quietly (no editor, no
# window, the capture folder gone); a failing portal brings the main window forward, as a failed
# capture does; a cancel with the main window open brings it back where it stood. Without the GlobalShortcuts portal the commands still work, and the quick shelf
# imports a folder through the FileChooser portal's folder mode into the vault.
#   endtoend_portal.sh WRENMANTLE WRENMANTLE-FAKE-PORTAL
set -euo pipefail
app=$1
fake=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
# Paired, so that the program listens as e2e_start_app expects.
e2e_store_local_pairing
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=wayland
e2e_window_manager
export LANGUAGE=zh_CN

source "$here/e2e_portal.sh"
action() {
  local status=0
  timeout "$e2e_bound" "$app" --action "$1" 2>"$e2e_home/action.err" || status=$?
  [ "$status" -eq 0 ] || fail "'--action $1' ended with $status: $(cat "$e2e_home/action.err")"
}
start_portal() {
  "$fake" "$@" >"$e2e_home/portal.log" 2>&1 &
  portal_pid=$!
  e2e_pids+=("$portal_pid")
  wait_until 1 portal_says '^ready$' || fail "the fake portal did not start"
}

# The picture the portal hands out: 320 × 200, a colour the screen does not have.
picture="$e2e_home/portal-picture.png"
python3 - "$picture" <<'PY'
import struct, sys, zlib
w, h = 320, 200
row = b"\0" + bytes([200, 30, 90]) * w
raw = zlib.compress(row * h)
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", raw) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY

saved="$e2e_home/saved"
mkdir "$saved"
start_portal --screenshot "$picture" --save-folder "$saved"
e2e_start_app "$app"
e2e_dismiss_guide || fail "the setup guide"

# The seven hot keys bound in one session with the default combinations.
wait_until 7 portal_says '^BindShortcuts ' || fail "the hot keys were not bound through the portal"
for expected in 'hotkey-57524d54-1 CTRL+ALT+space 呼出 Wrenmantle' \
  'hotkey-57524d54-2 CTRL+ALT+v 呼出剪贴板历史' 'hotkey-57524d54-3 CTRL+ALT+s 呼出暂存台' \
  'hotkey-57524d54-4 CTRL+ALT+Return 发送当前剪贴板' 'hotkey-57524d54-7 CTRL+ALT+3 截取全屏'; do
  [ "$(portal_says "^BindShortcuts $expected\$")" = 1 ] || fail "not bound: $expected"
done
echo "GlobalShortcuts portal: seven hot keys bound, e.g. $(grep -m1 'hotkey-57524d54-2' "$e2e_home/portal.log")"

control Activate string:hotkey-57524d54-2
wait_until 1 e2e_visible 剪贴板历史 || fail "the activated shortcut did not show the history panel"
control Activate string:hotkey-57524d54-2
wait_until 0 e2e_visible 剪贴板历史 || fail "the activated shortcut did not hide the history panel"
echo "GlobalShortcuts portal: an activation shows the history panel, the next hides it"

captures="$XDG_RUNTIME_DIR/wrenmantle"
folders() { ls -d "$captures"/Wrenmantle-Capture-* 2>/dev/null | wc -l; }

action capture-region
wait_until 1 portal_says '^Screenshot parent= interactive=true$' || fail "no interactive screenshot asked"
wait_until 1 e2e_visible 编辑截图 || fail "no editor on the portal's picture"
folder=$(ls -d "$captures"/Wrenmantle-Capture-* | head -n 1)
[ "$(e2e_png_size "$folder/Screenshot.png")" = 320x200 ] || fail "the editor's picture is $(e2e_png_size "$folder/Screenshot.png")"
cmp -s "$picture" "$folder/Screenshot.png" || fail "the editor's picture is not the portal's"
[ "$(stat -c %a "$folder")" = 700 ] || fail "capture folder mode $(stat -c %a "$folder")"
editor=$(xdotool search --onlyvisible --name '^编辑截图$' | head -n 1)
echo "Screenshot portal: capture-region asked interactively, the editor opened on the 320x200 picture"
# Ctrl+S saves a copy through the desktop's own save dialog (the FileChooser portal), parented to
# the editor's window.
xdotool windowactivate --sync "$editor"
xdotool key ctrl+s
wait_until 1 portal_says '^SaveFile parent=x11 title=保存截图副本 current_name=' || fail "no save dialog asked of the portal"
name=$(sed -n 's/^SaveFile .* current_name=//p' "$e2e_home/portal.log" | head -n 1)
saved_size() { [ -f "$saved/$name" ] && e2e_png_size "$saved/$name"; }
wait_until 320x200 saved_size ||
  fail "the copy was not saved as $saved/$name"
echo "FileChooser portal: Ctrl+S in the editor saved $name (320x200) where the portal answered"
e2e_close_window "$editor"
wait_until 0 e2e_visible 编辑截图 || fail "the editor did not close"
wait_until 0 folders || fail "the capture folder stayed after the editor closed"

# A cancel (1) and a refusal (2): nothing opens, nothing stays.
main=$(e2e_find_window Wrenmantle)
[ -z "$main" ] || { e2e_close_window "$main"; }
wait_until 0 e2e_visible Wrenmantle || fail "the main window did not close"
for response in 1 2; do
  control SetScreenshotResponse uint32:$response
  asked=$(portal_says '^Screenshot ')
  action capture-screen
  wait_until $((asked + 1)) portal_says '^Screenshot ' || fail "no screenshot asked (response $response)"
  wait_until 0 folders || fail "a capture folder stayed after response $response"
  sleep 1
  [ "$(e2e_visible 编辑截图)" = 0 ] || fail "an editor opened after response $response"
  [ "$(e2e_visible Wrenmantle)" = 0 ] || fail "the main window opened after response $response"
  kill -0 "$app_pid" || fail "the program ended after response $response"
done
echo "Screenshot portal: a cancel and a refusal end quietly"

# A portal whose screenshot fails: the main window comes forward (saying why; the hub's test reads
# the sentence), as after a failed run of the capture program, and nothing stays or is logged.
control FailScreenshots string:org.freedesktop.portal.Error.Failed
action capture-window
wait_until 1 portal_says '^Screenshot .* error=org.freedesktop.portal.Error.Failed$' ||
  fail "no failing screenshot asked"
wait_until 1 e2e_visible Wrenmantle || fail "the main window did not come forward after the failure"
wait_until 0 folders || fail "a capture folder stayed after the failure"
[ "$(e2e_visible 编辑截图)" = 0 ] || fail "an editor opened after the failure"
! grep -qi 'portal\|screenshot' "$e2e_home/out.log" || fail "the program wrote the failure out"
control FailScreenshots string:
echo "Screenshot portal: a failing portal brings the main window forward with the reason, quietly"

# A cancel while the main window is open: the capture hides it, the cancel brings it back where it
# stood.
main=$(e2e_find_window Wrenmantle)
[ -n "$main" ] || fail "no main window before the cancel"
place() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: //p'; }
before=$(place "$main")
control SetScreenshotResponse uint32:1
asked=$(portal_says '^Screenshot ')
action capture-region
wait_until $((asked + 1)) portal_says '^Screenshot ' || fail "no screenshot asked with the main window open"
wait_until 0 folders || fail "a capture folder stayed after the cancel"
wait_until 1 e2e_visible Wrenmantle || fail "the main window stayed hidden after the cancel"
[ "$(place "$main")" = "$before" ] || fail "the main window came back at $(place "$main"), not $before"
[ "$(e2e_visible 编辑截图)" = 0 ] || fail "an editor opened after the cancel"
echo "Screenshot portal: a cancel brings the hidden main window back at $before"
e2e_stop_app

# A portal without global shortcuts: no binding, the commands still run. Its file chooser picks
# files, or in its folder mode the folder below.
tree="$e2e_home/项目资料"
mkdir -p "$tree/图片"
echo contract >"$tree/合同.pdf"
cp "$picture" "$tree/图片/photo.png"
kill "$portal_pid"
wait "$portal_pid" 2>/dev/null || true
start_portal --no-global-shortcuts --screenshot "$picture" --open-folder "$tree"
e2e_start_app "$app"
action quick-shelf
wait_until 1 e2e_visible 暂存台 || fail "quick-shelf did not show the shelf"
[ "$(portal_says '^CreateSession ')" = 0 ] || fail "a session was asked of a portal without global shortcuts"

# The shelf's drop zone imports a folder through the desktop's own dialog: a menu asks for files
# or folders, the portal's folder mode answers, and the folder lands in the vault with its tree.
shelf=$(e2e_find_window 暂存台)
eval "$(xdotool getwindowgeometry --shell "$shelf")"
xdotool mousemove $((X + 120)) $((Y + 85)) click 1
wait_until 1 e2e_visible 导入文件或文件夹 || fail "no menu asked what to import"
xdotool key Down Down Return
wait_until 1 portal_says '^OpenFile parent=x11 title=导入文件夹 multiple=true directory=true$' ||
  fail "no folder dialog asked of the portal"
vault_tree() {
  python3 - "$XDG_DATA_HOME/Wrenmantle/Vault/index.json" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))["entries"]
names = {e["id"]: e["name"] for e in entries}
print(" ".join(sorted(e["name"] + "<" + names.get(e.get("parentID"), "/") for e in entries)))
PY
}
wait_until "photo.png<图片 合同.pdf<项目资料 图片<项目资料 项目资料</" vault_tree ||
  fail "the vault holds: $(vault_tree)"
echo "FileChooser portal: the shelf imported a folder in the dialog's folder mode, its tree in the vault index"
action quick-shelf
wait_until 0 e2e_visible 暂存台 || fail "quick-shelf did not hide the shelf"
e2e_stop_app
echo "no GlobalShortcuts portal: no binding asked, the commands show and hide the shelf"
