#!/usr/bin/env bash
# The real program under a window manager (openbox) beside a terminal (xterm) used before it: who
# gets the keyboard when a capture ends, and which windows stay minimised. A shaded window (rolled
# up to its title bar) is not a minimised one.
# - Before anything else, the main window active and shaded: hidden during a capture, and active
#   again after one cancelled and one whose editor is closed.
# - The terminal in front, the history panel opened and closed over it; then the main window
#   clicked, active and on top: three region captures, each ended by closing its editor (Alt+F4,
#   the window manager's close button, the editor's own Close button), leave the main window
#   active, on top, with the keyboard, and the terminal where it was.
# - The same with the terminal minimised in between: it stays minimised; the history panel closed
#   with Escape and a capture cancelled with Escape leave it minimised too.
# - A capture started with the terminal in front gives it the keyboard back: typing after the
#   editor closed goes into the terminal.
# - A second terminal active and shaded is active again after the history panel (twice) and the
#   quick shelf are closed with Escape, after two cancelled captures and after one whose editor
#   is closed.
# - The main window minimised, shown by `--action main-window`, minimised again by the window
#   manager: two rounds of a capture ended with Escape and one whose editor is closed leave it
#   minimised.
#   endtoend_capture_keyboard.sh WRENMANTLE
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
command -v xterm >/dev/null || { echo "xterm is not installed; skipped"; exit 77; }
command -v wmctrl >/dev/null || { echo "wmctrl is not installed; skipped"; exit 77; }
e2e_window_manager

e2e_store_local_pairing
# The editor's title is its source text; its Close button is found over the accessibility bus.
export LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_start_app "$app"
e2e_main_window_after_guide

fail() {
  echo "FAILED: $*"
  echo "--- stacking (bottom to top):"
  for w in $(e2e_stacking); do echo "  $w $(xdotool getwindowname "$w" 2>/dev/null) $(xprop -id "$w" _NET_WM_STATE 2>/dev/null | sed 's/^[^=]*= *//')"; done
  echo "--- program:"
  tail -n 20 "$e2e_home/out.log"
  exit 1
}
active_id() { xdotool getactivewindow; }
active_name() { xdotool getactivewindow getwindowname; }
focused() { xdotool getwindowfocus; }
minimised() {
  case "$(xprop -id "$1" _NET_WM_STATE)" in *_NET_WM_STATE_HIDDEN*) echo yes ;; *) echo no ;; esac
}
shaded() {
  case "$(xprop -id "$1" _NET_WM_STATE)" in *_NET_WM_STATE_SHADED*) echo yes ;; *) echo no ;; esac
}
# Rolls window $1 up to its title bar, as its title bar's menu does; it stays active.
shade() {
  wmctrl -i -r "$1" -b add,shaded
  wait_until yes shaded "$1" || fail "$2: the window did not shade"
  wait_until "$1" active_id || fail "$2: the shaded window is not active (active: $(active_name))"
}
captures="$XDG_RUNTIME_DIR/wrenmantle"
# Where a window's own area lies on the screen, under the window manager's frame: x y width.
client_box() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } END { print x, y, w }'
}
no_capture_folder() { ls -d "$captures"/Wrenmantle-Capture-* 2>/dev/null | wc -l; }

# The terminal: what is typed into it ends up in a file, line by line.
typed="$e2e_home/typed"
: >"$typed"
xterm -T 'Test Terminal' -geometry 80x24+700+400 -e sh -c "exec cat >>'$typed'" &
e2e_pids+=("$!")
terminal=$(e2e_find_window 'Test Terminal')
[ -n "$terminal" ] || fail "the terminal did not appear"

# Starts a region capture by its command and waits for the capture program's overlay.
start_capture() {
  timeout "$e2e_bound" "$app" --action capture-region || fail "$1: '--action capture-region' failed"
  wait_until 1 sh -c "xdotool search --onlyvisible --name '^wrenmantle-capture\$' 2>/dev/null | wc -l" ||
    fail "$1: the capture overlay did not appear"
  sleep 0.5
}
cancel_capture() {
  xdotool key Escape
  wait_until 0 no_capture_folder || fail "$1: the capture folder stayed"
  sleep 1.5 # a window raised, restored or activated late would show by then
}
# Drags a region, waits for its editor and closes it the way $2 says: alt+F4, frame (the window
# manager's close button on the title bar) or button (the editor's own Close button).
capture_to_editor_and_close() {
  xdotool mousemove 100 100 mousedown 1 mousemove 250 200 mousemove 400 300 mouseup 1
  wait_until 1 e2e_visible 编辑截图 || fail "$1: no editor after the region capture"
  local editor
  editor=$(e2e_find_window 编辑截图)
  wait_until "$editor" active_id || fail "$1: the editor is not active (active: $(active_name))"
  case $2 in
    alt+F4) xdotool key alt+F4 ;;
    frame)
      local x y width right top
      read -r x y width < <(client_box "$editor")
      read -r _ right top _ < <(xprop -id "$editor" _NET_FRAME_EXTENTS | sed 's/^[^=]*= *//; s/,//g')
      # Openbox's close button ends its title bar, on the right.
      xdotool mousemove $((x + width + right - 12)) $((y - top / 2)) click 1 ;;
    button)
      # The accessibility bus may take a moment to list the program.
      local spot=""
      for _ in $(seq 1 300); do
        spot=$(atspi where "$app_pid" 关闭 "push button" 2>/dev/null) && break
        sleep 0.2
      done
      [ -n "$spot" ] || fail "$1: no Close button in the editor"
      xdotool mousemove ${spot% *} ${spot#* } click 1 ;;
  esac
  wait_until 0 e2e_visible 编辑截图 || fail "$1: the editor did not close ($2)"
  wait_until 0 no_capture_folder || fail "$1: the capture folder stayed"
  sleep 1.5
}
e2e_atspi_python
click_main() {
  local x y top
  read -r x y _ < <(client_box "$main")
  read -r _ _ top _ < <(xprop -id "$main" _NET_FRAME_EXTENTS | sed 's/^[^=]*= *//; s/,//g')
  # Its title bar near the left, clear of the terminal: a click inside would open a menu or
  # press a control.
  xdotool mousemove $((x + 60)) $((y - top / 2)) click 1
  wait_until "$main" active_id || fail "$1: the main window is not active after a click (active: $(active_name))"
}
# The window manager makes the panel active before the program hears of it: a key pressed in
# between would still go to the program's window that had the keyboard.
panel_has_keyboard() { atspi focused "$app_pid" | grep -q 剪贴板历史 && echo yes; }
main_in_front_with_keyboard() {
  [ "$(active_id)" = "$main" ] || fail "$1: the main window is not active (active: $(active_name))"
  [ "$(focused)" = "$main" ] || fail "$1: the keyboard is not with the main window (focus: $(focused))"
  [ "$(e2e_stacked_above "$main" "$terminal")" = yes ] || fail "$1: the terminal was raised over the main window"
}

# Our main window active and shaded, before any other program was in front at a panel or a
# capture (a cancelled capture gives the keyboard to such a one): hidden during a capture as any
# window of ours in view, and given the keyboard back after it.
for ending in Escape editor; do
  name="main window active and shaded, capture ended by $ending"
  click_main "$name"
  shade "$main" "$name"
  start_capture "$name"
  xwininfo -id "$main" | grep -q IsViewable && fail "$name: the main window is in view during the capture"
  if [ "$ending" = Escape ]; then
    cancel_capture "$name"
  else
    capture_to_editor_and_close "$name" alt+F4
  fi
  [ "$(active_id)" = "$main" ] || fail "$name: the main window is not active (active: $(active_name))"
  echo "$name: hidden during the capture, active again after it"
done

# The terminal in front; the history panel opened over it and closed, so that the terminal is
# remembered in front.
xdotool windowactivate --sync "$terminal"
wait_until "$terminal" active_id || fail "the terminal is not active"
timeout "$e2e_bound" "$app" --action history-panel || fail "--action history-panel failed"
wait_until 剪贴板历史 active_name || fail "the history panel is not active (active: $(active_name))"
wait_until yes panel_has_keyboard || fail "the history panel does not have the keyboard"
xdotool key Escape
wait_until "$terminal" active_id || fail "Escape in the panel did not give the terminal the keyboard back"

closes=(alt+F4 frame button)
for round in 1 2 3; do
  name="main window in front, round $round"
  click_main "$name"
  start_capture "$name"
  capture_to_editor_and_close "$name" "${closes[round - 1]}"
  main_in_front_with_keyboard "$name"
  echo "$name: editor closed by ${closes[round - 1]}, the main window active and on top with the keyboard"
done

# The terminal minimised in between.
for round in 1 2 3; do
  name="main window in front, the terminal minimised, round $round"
  click_main "$name"
  xdotool windowminimize --sync "$terminal"
  wait_until yes minimised "$terminal" || fail "$name: the terminal did not minimise"
  wait_until "$main" active_id || fail "$name: the main window is not active"
  # The history panel, closed with Escape, leaves the terminal remembered before minimised too.
  timeout "$e2e_bound" "$app" --action history-panel || fail "$name: --action history-panel failed"
  wait_until 剪贴板历史 active_name || fail "$name: the history panel is not active (active: $(active_name))"
  wait_until yes panel_has_keyboard || fail "$name: the history panel does not have the keyboard"
  xdotool key Escape
  wait_until 0 e2e_visible 剪贴板历史 || fail "$name: Escape did not close the history panel"
  sleep 1.5
  [ "$(minimised "$terminal")" = yes ] || fail "$name: closing the history panel restored the terminal"
  click_main "$name"
  start_capture "$name"
  if [ "$round" -eq 3 ]; then
    cancel_capture "$name"
    how="cancelled with Escape"
  else
    capture_to_editor_and_close "$name" "${closes[round - 1]}"
    how="editor closed by ${closes[round - 1]}"
  fi
  [ "$(minimised "$terminal")" = yes ] || fail "$name: the terminal was restored"
  main_in_front_with_keyboard "$name"
  echo "$name: $how, the terminal still minimised, the main window active and on top with the keyboard"
  xdotool windowactivate --sync "$terminal"
  wait_until no minimised "$terminal" || fail "$name: the terminal did not come back"
done

# A capture started with the terminal in front gives it the keyboard back.
xdotool windowactivate --sync "$terminal"
wait_until "$terminal" active_id || fail "the terminal is not active"
start_capture "terminal in front"
capture_to_editor_and_close "terminal in front" alt+F4
[ "$(active_id)" = "$terminal" ] || fail "terminal in front: the terminal is not active again (active: $(active_name))"
xdotool type --delay 20 'typed after the editor'
xdotool key Return
wait_until 'typed after the editor' cat "$typed" || fail "terminal in front: the typing did not reach the terminal: '$(cat "$typed")'"
echo "terminal in front: the editor closed, the terminal active again, and typing went into it"

# A second terminal active and shaded: the keyboard goes back to it, not to the first one.
xterm -T 'Second Terminal' -geometry 60x12+150+520 -e sh -c 'exec cat >/dev/null' &
e2e_pids+=("$!")
second=$(e2e_find_window 'Second Terminal')
[ -n "$second" ] || fail "the second terminal did not appear"
shelf_has_keyboard() { atspi active "$app_pid" | grep -qx 暂存台 && echo yes; }
for step in history history shelf Escape Escape editor; do
  name="second terminal active and shaded, $step"
  xdotool windowactivate --sync "$terminal"
  wait_until "$terminal" active_id || fail "$name: the first terminal is not active"
  xdotool windowactivate --sync "$second"
  wait_until "$second" active_id || fail "$name: the second terminal is not active"
  shade "$second" "$name"
  case $step in
    history)
      timeout "$e2e_bound" "$app" --action history-panel || fail "$name: --action history-panel failed"
      wait_until 剪贴板历史 active_name || fail "$name: the history panel is not active (active: $(active_name))"
      wait_until yes panel_has_keyboard || fail "$name: the history panel does not have the keyboard"
      xdotool key Escape
      wait_until 0 e2e_visible 剪贴板历史 || fail "$name: Escape did not close the history panel" ;;
    shelf)
      timeout "$e2e_bound" "$app" --action quick-shelf || fail "$name: --action quick-shelf failed"
      wait_until 暂存台 active_name || fail "$name: the quick shelf is not active (active: $(active_name))"
      wait_until yes shelf_has_keyboard || fail "$name: the quick shelf does not have the keyboard"
      xdotool key Escape
      wait_until 0 e2e_visible 暂存台 || fail "$name: Escape did not close the quick shelf" ;;
    Escape)
      start_capture "$name"
      cancel_capture "$name" ;;
    editor)
      start_capture "$name"
      capture_to_editor_and_close "$name" alt+F4 ;;
  esac
  wait_until "$second" active_id || fail "$name: the second terminal is not active again (active: $(active_name))"
  echo "$name: the second terminal active again"
done
wmctrl -i -r "$second" -b remove,shaded

# The main window minimised, shown again by its command, minimised again by the window manager.
xdotool windowminimize --sync "$main"
wait_until yes minimised "$main" || fail "the main window did not minimise"
timeout "$e2e_bound" "$app" --action main-window || fail "--action main-window failed"
wait_until no minimised "$main" || fail "--action main-window did not show the main window"
wait_until "$main" active_id || fail "the main window is not active after --action main-window"
xdotool windowminimize --sync "$main"
wait_until yes minimised "$main" || fail "the main window did not minimise again"
for round in 1 2; do
  for ending in Escape editor; do
    name="main window minimised after its command, round $round, $ending"
    xdotool windowactivate --sync "$terminal"
    wait_until "$terminal" active_id || fail "$name: the terminal is not active"
    start_capture "$name"
    if [ "$ending" = Escape ]; then
      cancel_capture "$name"
    else
      capture_to_editor_and_close "$name" alt+F4
    fi
    [ "$(minimised "$main")" = yes ] || fail "$name: the main window was restored"
    xwininfo -id "$main" | grep -q IsViewable && fail "$name: the main window is mapped"
    [ "$(active_id)" = "$terminal" ] || fail "$name: the terminal is not active again (active: $(active_name))"
    echo "$name: the main window still minimised, the terminal active"
  done
done
e2e_stop_app
