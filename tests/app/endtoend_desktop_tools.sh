#!/usr/bin/env bash
# The real program under a window manager (openbox) with a test window in front: a region
# capture ended with Escape leaves the stacking order and the keyboard as they were (the main
# window in front stays in front; with another program's window in front partly over it and a
# third between them, the main window goes back under both and the window in front keeps the
# keyboard, after a region or a window capture, whether or not that window names its process), and
# one ending with a picture puts its editor in front; closing the editor gives the keyboard back to
# the window that had it before the capture, the windows stacked as before, and a main window
# minimised or on another desktop stays so (three rounds each); Ctrl+Alt+V opens the history
# panel with the keyboard, Return copies the first clip (xclip reads it) and the test window is
# active again; Ctrl+Alt+3 runs the capture program and opens an editor on a picture of the
# whole screen, and closing the editor removes the capture folder. With WM_E2E_PICTURES set, the
# screen after each capture is saved there as a PNG file.
#   endtoend_desktop_tools.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY

# The test session started openbox (WM_SESSION_WINDOW_MANAGER=openbox) and waited for it.
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  { echo "no window manager: run in a test session with WM_SESSION_WINDOW_MANAGER=openbox"; exit 1; }

e2e_store_local_pairing
# In Chinese, so the editor's title is its source text.
export LANGUAGE=zh_CN
e2e_start_app "$app"
text="面板里复制的文字 $RANDOM$RANDOM"
"$phone" send --link "$link" --host 127.0.0.1 --port "$port" --local-only \
  --text "$text" >"$e2e_home/phone.log" 2>&1 || { echo "the phone tool failed"; cat "$e2e_home/phone.log"; exit 1; }
[ "$(e2e_first_title)" = "$text" ] || { echo "the clip is not first in the history"; exit 1; }
printf 'something else' | xclip -selection clipboard -i

active_name() { xdotool getactivewindow getwindowname; }
active_id() { xdotool getactivewindow; }

# The test window in front, known by its process.
xmessage -name wmtest -title 'Test Window' 'test window' &
test_pid=$!
e2e_pids+=("$test_pid")
test_window=""
for _ in $(seq 1 300); do
  test_window=$(xdotool search --sync --name '^Test Window$' 2>/dev/null | head -n 1 || true)
  [ -n "$test_window" ] && break
  sleep 0.1
done
[ -n "$test_window" ] || { echo "the test window did not appear"; exit 1; }
xprop -id "$test_window" _NET_WM_PID | grep -q '= ' ||
  xprop -id "$test_window" -f _NET_WM_PID 32c -set _NET_WM_PID "$test_pid"
xdotool windowactivate --sync "$test_window"
wait_until "$test_window" active_id || { echo "the test window is not active"; exit 1; }

# Captures put the windows back as they stood. The test window lies partly over the main window
# (whose setup guide is dismissed first), and another program's window partly over both; that one
# is left as xmessage makes it, without _NET_WM_PID, as Xt, Motif and ssh -X programs are.
e2e_main_window_after_guide
eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/MAIN_/')"
xdotool windowmove --sync "$test_window" $((MAIN_X + MAIN_WIDTH / 2)) $((MAIN_Y + MAIN_HEIGHT / 3))
xmessage -name wmtest -title 'Middle Window' -geometry +$((MAIN_X + MAIN_WIDTH / 2 - 60))+$((MAIN_Y + MAIN_HEIGHT / 3 - 40)) 'middle window' &
e2e_pids+=("$!")
middle=$(e2e_find_window 'Middle Window')
[ -n "$middle" ] || { echo "the middle window did not appear"; exit 1; }
xprop -id "$middle" _NET_WM_PID | grep -q 'not found' ||
  { echo "the middle window names its process: $(xprop -id "$middle" _NET_WM_PID)"; exit 1; }
place() { xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: //p'; }
main_place=$(place "$main")
topmost() { e2e_stacking | tail -n 1; }
focused() { xdotool getwindowfocus; }
# The whole screen as a picture, when WM_E2E_PICTURES names a folder for them.
picture() {
  [ -n "${WM_E2E_PICTURES:-}" ] || return 0
  mkdir -p "$WM_E2E_PICTURES"
  "$(dirname "$app")/wrenmantle-capture" -m -x "$WM_E2E_PICTURES/$1.png"
}
captures="$XDG_RUNTIME_DIR/wrenmantle"
# Starts a capture by its command (capture-region by default, or $1) and waits for its overlay,
# our windows hidden.
start_capture() {
  local action=${1:-capture-region}
  timeout "$e2e_bound" "$app" --action "$action" ||
    { echo "'--action $action' failed"; cat "$e2e_home/out.log"; exit 1; }
  wait_until 1 sh -c "xdotool search --onlyvisible --name '^wrenmantle-capture\$' 2>/dev/null | wc -l" ||
    { echo "the capture overlay did not appear"; cat "$e2e_home/out.log"; exit 1; }
  wait_until 0 e2e_visible Wrenmantle || { echo "the main window was not hidden for the capture"; exit 1; }
  sleep 0.5
}
# Escape ends the capture; the main window comes back, and what follows has a moment to settle
# (a window raised or activated late would show then).
cancel_capture() {
  xdotool key Escape
  wait_until 1 e2e_visible Wrenmantle || { echo "the main window did not come back"; exit 1; }
  wait_until 0 sh -c "ls -d '$captures'/Wrenmantle-Capture-* 2>/dev/null | wc -l" ||
    { echo "the capture folder stayed"; exit 1; }
  sleep 1.5
}

# The main window in front: a cancel brings it back in front, with the keyboard.
xdotool windowactivate --sync "$main"
wait_until "$main" active_id || { echo "the main window is not active"; exit 1; }
start_capture
cancel_capture
[ "$(e2e_stacked_above "$main" "$test_window")" = yes ] ||
  { echo "the main window, in front before, came back under the test window"; e2e_stacking; exit 1; }
[ "$(active_id)" = "$main" ] || { echo "the main window is not active again (active: $(active_name))"; exit 1; }
[ "$(focused)" = "$main" ] || { echo "the keyboard is not with the main window (focus: $(focused))"; exit 1; }
[ "$(place "$main")" = "$main_place" ] || { echo "the main window came back at $(place "$main"), not $main_place"; exit 1; }
picture capture-cancel-main-in-front
echo "region capture cancelled with the main window in front: it is back in front at $main_place, with the keyboard"

# Another program's window in front, partly over the main window, a third between them: a cancel
# leaves the one in front with the keyboard, the main window back under both where it stood.
# First the middle window in front (it names no process), then the test window (it does).
for front in "$middle" "$test_window"; do
  if [ "$front" = "$middle" ]; then between=$test_window; else between=$middle; fi
  front_name=$(xdotool getwindowname "$front")
  for action in capture-region capture-window; do
    xdotool windowactivate --sync "$between"
    xdotool windowactivate --sync "$front"
    wait_until "$front" active_id || { echo "the $front_name is not active"; exit 1; }
    [ "$(e2e_stacked_above "$front" "$between")$(e2e_stacked_above "$between" "$main")" = yesyes ] ||
      { echo "the windows are not stacked main, $(xdotool getwindowname "$between"), $front_name"; e2e_stacking; exit 1; }
    start_capture "$action"
    cancel_capture
    [ "$(e2e_stacked_above "$front" "$between")" = yes ] ||
      { echo "after the $action cancel the $front_name is no longer above the window between"; e2e_stacking; exit 1; }
    [ "$(e2e_stacked_above "$between" "$main")" = yes ] ||
      { echo "the $action cancel put the main window above the window between"; e2e_stacking; exit 1; }
    [ "$(active_id)" = "$front" ] ||
      { echo "after the $action cancel the $front_name is not active again (active: $(active_name))"; exit 1; }
    [ "$(focused)" = "$front" ] ||
      { echo "after the $action cancel the keyboard is not with the $front_name (focus: $(focused))"; exit 1; }
    [ "$(place "$main")" = "$main_place" ] || { echo "the main window came back at $(place "$main"), not $main_place"; exit 1; }
    picture "$action-cancel-other-in-front-$front"
    echo "$action cancelled with the $front_name in front: it stays in front with the keyboard, the window between under it, the main window back under both at $main_place"
  done
done

# A picture: its editor comes to the front with the keyboard; below it everything stands as before.
start_capture
xdotool mousemove 100 100 mousedown 1 mousemove 250 200 mousemove 400 300 mouseup 1
wait_until 1 e2e_visible 编辑截图 || { echo "no editor after the region capture"; cat "$e2e_home/out.log"; exit 1; }
editor=$(e2e_find_window 编辑截图)
wait_until "$editor" active_id || { echo "the editor is not active (active: $(active_name))"; exit 1; }
wait_until "$editor" topmost ||
  { echo "the editor is not on top"; e2e_stacking; exit 1; }
[ "$(e2e_stacked_above "$test_window" "$middle")$(e2e_stacked_above "$middle" "$main")" = yesyes ] ||
  { echo "under the editor the windows are no longer stacked main, middle, test"; e2e_stacking; exit 1; }
[ "$(place "$main")" = "$main_place" ] || { echo "the main window came back at $(place "$main"), not $main_place"; exit 1; }
picture capture-editor-in-front
xdotool key alt+F4
wait_until 0 e2e_visible 编辑截图 || { echo "the editor did not close"; exit 1; }
wait_until 0 sh -c "ls -d '$captures'/Wrenmantle-Capture-* 2>/dev/null | wc -l" || { echo "the capture folder stayed"; exit 1; }
echo "region capture with a picture: the editor in front with the keyboard, under it the windows stacked as before"
# The keyboard the editor leaves goes back to the test window, which had it before the capture;
# what follows has a moment to settle (a window raised or activated late would show then).
wait_until "$test_window" active_id || { echo "after the editor closed the test window is not active (active: $(active_name))"; exit 1; }
sleep 1.5
[ "$(active_id)" = "$test_window" ] || { echo "after the editor closed the test window is not active (active: $(active_name))"; exit 1; }
[ "$(focused)" = "$test_window" ] || { echo "after the editor closed the keyboard is not with the test window (focus: $(focused))"; exit 1; }
[ "$(e2e_stacked_above "$test_window" "$middle")$(e2e_stacked_above "$middle" "$main")" = yesyes ] ||
  { echo "after the editor closed the windows are no longer stacked main, middle, test"; e2e_stacking; exit 1; }
[ "$(place "$main")" = "$main_place" ] || { echo "the main window is at $(place "$main"), not $main_place"; exit 1; }
picture capture-editor-closed
echo "the editor closed: the test window active again with the keyboard, the middle window and the main window under it as before"
xdotool windowactivate --sync "$test_window"
wait_until "$test_window" active_id || { echo "the test window is not active"; exit 1; }

# The test window in front, the main window minimised, then on another desktop: closing the editor
# of a region capture gives the keyboard back to the test window, and the main window stays
# minimised, or on its desktop. Three rounds each.
main_state() { xprop -id "$main" _NET_WM_STATE | sed 's/^[^=]*= *//'; }
minimised() { case "$(main_state)" in *_NET_WM_STATE_HIDDEN*) echo yes ;; *) echo no ;; esac; }
# A region capture whose editor closes with Alt+F4; $1 names the round.
capture_and_close_editor() {
  xdotool windowactivate --sync "$test_window"
  wait_until "$test_window" active_id || { echo "$1: the test window is not active"; exit 1; }
  start_capture
  xdotool mousemove 100 100 mousedown 1 mousemove 250 200 mousemove 400 300 mouseup 1
  wait_until 1 e2e_visible 编辑截图 || { echo "$1: no editor after the region capture"; cat "$e2e_home/out.log"; exit 1; }
  local editor
  editor=$(e2e_find_window 编辑截图)
  wait_until "$editor" active_id || { echo "$1: the editor is not active (active: $(active_name))"; exit 1; }
  xdotool key alt+F4
  wait_until 0 e2e_visible 编辑截图 || { echo "$1: the editor did not close"; exit 1; }
  sleep 1.5
  [ "$(active_id)" = "$test_window" ] || { echo "$1: the test window is not active again (active: $(active_name))"; exit 1; }
  [ "$(focused)" = "$test_window" ] || { echo "$1: the keyboard is not with the test window (focus: $(focused))"; exit 1; }
}
xdotool windowminimize --sync "$main"
wait_until yes minimised || { echo "the main window did not minimise: $(main_state)"; exit 1; }
for round in 1 2 3; do
  capture_and_close_editor "minimised, round $round"
  [ "$(minimised)" = yes ] || { echo "minimised, round $round: the main window was restored: $(main_state)"; exit 1; }
  echo "minimised, round $round: the main window stays minimised ($(main_state)), the test window active with the keyboard"
done
xdotool windowactivate --sync "$main"
wait_until no minimised || { echo "the main window was not restored: $(main_state)"; exit 1; }
xdotool set_num_desktops 2
wait_until 2 xdotool get_num_desktops || { echo "openbox did not take two desktops"; exit 1; }
xdotool set_desktop_for_window "$main" 1
wait_until 1 xdotool get_desktop_for_window "$main" || { echo "the main window did not move to desktop 1"; exit 1; }
for round in 1 2 3; do
  capture_and_close_editor "on another desktop, round $round"
  [ "$(xdotool get_desktop_for_window "$main")" = 1 ] ||
    { echo "on another desktop, round $round: the main window is on desktop $(xdotool get_desktop_for_window "$main")"; exit 1; }
  [ "$(xdotool get_desktop)" = 0 ] || { echo "on another desktop, round $round: desktop $(xdotool get_desktop) is shown"; exit 1; }
  echo "on another desktop, round $round: the main window stays on desktop 1 ($(main_state)), desktop 0 shown, the test window active with the keyboard"
done
xdotool set_desktop_for_window "$main" 0
wait_until 0 xdotool get_desktop_for_window "$main" || { echo "the main window did not come back to desktop 0"; exit 1; }
xdotool set_num_desktops 1
xdotool windowactivate --sync "$test_window"
wait_until "$test_window" active_id || { echo "the test window is not active"; exit 1; }

# The history panel takes the keyboard; Return copies the first clip and gives the focus back.
xdotool key ctrl+alt+v
wait_until 剪贴板历史 active_name ||
  { echo "the history panel is not the active window (active: $(active_name))"; cat "$e2e_home/out.log"; exit 1; }
panel=$(active_id)
# Above the others and on every workspace (openbox shows the latter as desktop 0xFFFFFFFF).
states=$(xprop -id "$panel" _NET_WM_STATE)
desktop=$(xprop -id "$panel" _NET_WM_DESKTOP)
case "$states" in *_NET_WM_STATE_ABOVE*) ;; *) echo "the panel is not above: $states"; exit 1 ;; esac
case "$states $desktop" in
  *_NET_WM_STATE_STICKY* | *"= 4294967295"*) ;;
  *) echo "the panel is not on every workspace: $states; $desktop"; exit 1 ;;
esac
xdotool key Return
wait_until "$text" timeout 60 xclip -selection clipboard -t UTF8_STRING -o ||
  { echo "clipboard holds '$(timeout 60 xclip -selection clipboard -o)'"; exit 1; }
wait_until "$test_window" active_id || { echo "the test window is not active again (active: $(active_name))"; exit 1; }
xwininfo -id "$panel" | grep -q 'IsUnMapped' || { echo "the panel is still shown"; exit 1; }
echo "history panel: Return copied the first clip and the test window is active again"

# The quick shelf panel stores its frame when moved (y up, from the bottom of the screen) and
# Escape gives the focus back.
stored_frame() {
  python3 - "$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf" <<'PY'
import json, sys
try:
    frame = json.load(open(sys.argv[1])).get("wrenmantle.quickShelf.frame.v1")
except Exception:
    frame = None
print(" ".join("%d" % v for v in frame) if isinstance(frame, list) else "")
PY
}
xdotool key ctrl+alt+s
wait_until 暂存台 active_name ||
  { echo "the quick shelf panel is not the active window (active: $(active_name))"; exit 1; }
shelf=$(active_id)
xdotool windowmove --sync "$shelf" 100 150
read -r width height < <(xdotool getwindowgeometry --shell "$shelf" | awk -F= '/^WIDTH/ { w = $2 } /^HEIGHT/ { h = $2 } END { print w, h }')
expected="100 $((1000 - 150 - height)) $width $height"
wait_until "$expected" stored_frame || { echo "stored frame '$(stored_frame)', expected '$expected'"; exit 1; }
xdotool windowsize --sync "$shelf" 500 600
resized="100 250 500 600"
wait_until "$resized" stored_frame || { echo "stored frame '$(stored_frame)' after resizing, expected '$resized'"; exit 1; }
xdotool key Escape
wait_until "$test_window" active_id || { echo "Escape did not give the focus back (active: $(active_name))"; exit 1; }
echo "quick shelf panel: moved to 100,150, stored as $expected; resized, stored as $resized; Escape gave the focus back"

# A screen capture opens an editor on a picture of the whole screen.
xdotool key ctrl+alt+3
wait_until 1 sh -c 'xdotool search --onlyvisible --name "^编辑截图$" | wc -l' ||
  { echo "no editor window"; cat "$e2e_home/out.log"; ls -la "$captures" || true;
    for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "$w"; done; exit 1; }
folder=$(ls -d "$captures"/Wrenmantle-Capture-* 2>/dev/null | head -n 1)
[ -n "$folder" ] || { echo "no capture folder in $captures"; exit 1; }
[ "$(stat -c %a "$folder")" = 700 ] || { echo "capture folder mode $(stat -c %a "$folder")"; exit 1; }
size=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%d × %d px" % struct.unpack(">II", d[16:24]))' "$folder/Screenshot.png")
[ "$size" = "1600 × 1000 px" ] || { echo "the picture is $size"; exit 1; }
editor=$(xdotool search --onlyvisible --name '^编辑截图$' | head -n 1)
xdotool windowactivate --sync "$editor"
wait_until "$editor" active_id || { echo "the editor is not active (active: $(active_name))"; exit 1; }
xdotool key alt+F4
wait_until 0 sh -c 'xdotool search --onlyvisible --name "^编辑截图$" | wc -l' || { echo "the editor did not close"; exit 1; }
wait_until absent sh -c "[ -e '$folder' ] && echo present || echo absent" || { echo "the capture folder is still there"; exit 1; }
echo "screen capture: an editor on $size; closing it removed the capture folder"
e2e_stop_app
