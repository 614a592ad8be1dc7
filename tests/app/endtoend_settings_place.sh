#!/usr/bin/env bash
# The real program under a window manager (openbox): the Settings page keeps its place when the
# window gets the keyboard back. The keyboard on a control near the page's top (reached by Tab
# from the Settings tab, or by a click on Help whose sheet Escape closes), the page scrolled to
# its end with the mouse wheel, another program's window activated and then the main window
# again: the page is still at its end, the keyboard on the same control. ROUNDS rounds each
# (three by default).
#   endtoend_settings_place.sh WRENMANTLE [ROUNDS]
set -euo pipefail
app=$1
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_atspi_python
e2e_window_manager

e2e_store_local_pairing
export LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_start_app "$app"
e2e_main_window_after_guide

fail() { echo "FAILED: $*"; echo "--- program:"; tail -n 20 "$e2e_home/out.log"; exit 1; }
active_id() { xdotool getactivewindow; }
atspi_has() { atspi dump "$app_pid" | grep -q -F -- "$1"; }
focused() { atspi focused "$app_pid" | head -n 1; }
scrolled() { atspi scrolled "$app_pid" Wrenmantle; }

xmessage -name wmtest -title 'Other Program' -geometry +900+600 'another program' &
e2e_pids+=("$!")
other=$(e2e_find_window 'Other Program')
[ -n "$other" ] || fail "the other program's window did not appear"

xdotool windowactivate --sync "$main"
e2e_wait_for atspi_has 设置 || fail "the program is not on the accessibility bus"
atspi press "$app_pid" 设置 >/dev/null || fail "no Settings tab"
e2e_wait_for atspi_has 账户与安全 || fail "no account row on the Settings page"

# Scrolls the page with the mouse wheel over it, down (button 5) or up (4), until it stops;
# prints where it ended.
wheel_to_end() {
  local button=${1:-5} spot last="" now
  read -r left top _ < <(xwininfo -id "$main" | awk '/Absolute upper-left X/ { x = $NF }
    /Absolute upper-left Y/ { y = $NF } END { print x, y }')
  # Over the page, right of the section list and below the menu bar.
  xdotool mousemove $((left + 500)) $((top + 300))
  for _ in $(seq 1 100); do
    xdotool click --repeat 40 --delay 10 "$button"
    sleep 0.3
    now=$(scrolled)
    [ "$now" = "$last" ] && break
    last=$now
  done
  # Away from the page, so that nothing under the pointer moves it.
  xdotool mousemove 5 5
  echo "$now"
}

for reached in Tab click; do
  for round in $(seq 1 "$rounds"); do
    name="focus by $reached, round $round"
    xdotool windowactivate --sync "$main"
    wait_until "$main" active_id || fail "$name: the main window is not active"
    if [ "$reached" = Tab ]; then
      # Back to the page's top first, then one Tab from the Settings tab into the page.
      atspi press "$app_pid" 设置 >/dev/null || fail "$name: no Settings tab"
      e2e_tab_to "page tab" 设置 || fail "$name: Tab did not reach the Settings tab"
      xdotool key --clearmodifiers Tab
      sleep 0.5
    else
      wheel_to_end 4 >/dev/null
      spot=$(atspi where "$app_pid" 使用帮助 "push button") || fail "$name: no Help button on screen"
      xdotool mousemove ${spot% *} ${spot#* } click 1
      help=$(e2e_find_window 使用帮助)
      [ -n "$help" ] || fail "$name: the Help sheet did not open"
      xdotool key --clearmodifiers Escape
      wait_until 0 e2e_visible 使用帮助 || fail "$name: Escape did not close the Help sheet"
    fi
    control=$(focused)
    [ -n "$control" ] || fail "$name: no control has the keyboard"
    top=$(scrolled)
    end=$(wheel_to_end)
    [ "$end" -gt "$top" ] || fail "$name: the wheel did not scroll the page ($top, then $end)"
    xdotool windowactivate --sync "$other"
    wait_until "$other" active_id || fail "$name: the other program is not active"
    xdotool windowactivate --sync "$main"
    wait_until "$main" active_id || fail "$name: the main window is not active again"
    wait_until "$control" focused || fail "$name: the keyboard is not back on '$control' ($(focused))"
    sleep 1 # a page scrolled late would show by then
    now=$(scrolled)
    [ "$now" = "$end" ] || fail "$name: the page went from $end to $now when the window got the keyboard back"
    echo "$name: keyboard on '$(printf '%s' "$control" | tr '\t' ' ')' at $top, wheel to $end, after a switch to another program and back still $now"
  done
done
e2e_stop_app
