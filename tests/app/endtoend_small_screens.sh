#!/usr/bin/env bash
# The real program under openbox on the test session's screen (WM_SESSION_SCREEN, and the
# program's QT_SCALE_FACTOR when set), as a user with a pointer meets it.
#   fit: the first-start guide, the pairing code sheet and the shortcut sheet open inside the
#        screen's work area with their title bars on it, and every button tried is reached
#        (scrolled to with the wheel where it lies below the sheet's end) and works when clicked;
#        every other sheet of the settings page opens inside the work area too.
#   restore: the main window placed by the user comes back at the same place and size after a
#        restart: right below the title bar at the top left, and filling the work area; a saved
#        place that no longer fits the screen is moved inside it.
# Pictures of each step go to OUTPUT.
#   endtoend_small_screens.sh fit|restore WRENMANTLE WRENMANTLE-CAPTURE OUTPUT
# (inside scripts/with-test-session.sh with WM_SESSION_WINDOW_MANAGER=openbox).
set -euo pipefail
mode=$1
app=$2
capture=$3
output=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"

e2e_atspi_python

mkdir -p "$output"
e2e_private_session
e2e_window_manager
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
export LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
scale=${QT_SCALE_FACTOR:-1}
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
tag="${screen}-scale${scale}"
fail() {
  echo "$tag: $*"
  "$capture" -m "$output/$mode-$tag-failure.png" >/dev/null 2>&1 || true
  exit 1
}
shoot() { env -u QT_SCALE_FACTOR "$capture" -m "$output/$mode-$tag-$1.png" || fail "no picture $1"; }

# The work area: "x y width height".
read -r area_x area_y area_w area_h < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | cut -d' ' -f1-4)
# The client area of window $1: "x y width height".
client_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
    /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}
# The frame the window manager put around window $1: "left right top bottom".
extents_of() { xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }
# The window $1 with its frame: "x y width height".
frame_of() {
  local x y w h l r t b
  read -r x y w h < <(client_of "$1")
  read -r l r t b < <(extents_of "$1")
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
# Whether window $1, frame and all, lies inside the work area.
inside() {
  local x y w h
  read -r x y w h < <(frame_of "$1")
  ((x >= area_x && y >= area_y && x + w <= area_x + area_w && y + h <= area_y + area_h))
}
# Waits until window $1 lies inside the work area; fails naming it ($2) otherwise.
expect_inside() {
  e2e_wait_for inside "$1" ||
    fail "$2 is not inside the work area $area_x $area_y $area_w $area_h: frame $(frame_of "$1") (extents $(extents_of "$1"))"
}

# The middle of the object named $1 (role $2) on the screen in pixels: "X Y" (the accessibility
# bus tells the program's own units, the pixels divided by the scale factor).
where() {
  local x y
  read -r x y < <(atspi where "$app_pid" "$1" "$2") || return 1
  echo "$((x * scale)) $((y * scale))"
}
# Scrolls window $1 with the wheel, the pointer at its middle, until the middle of the object
# named $2 (role $3) lies inside the window's client area above y = $4 (the end of the window's
# client area when empty), then clicks it. Gives up after 60 turns of the wheel.
reach_and_click() {
  local window=$1 name=$2 role=$3 limit=${4:-} x y cx cy cw ch turn
  read -r cx cy cw ch < <(client_of "$window")
  [ -n "$limit" ] || limit=$((cy + ch))
  for turn in $(seq 0 60); do
    read -r x y < <(where "$name" "$role") || fail "no $role '$name' on the screen"
    if ((x > cx && x < cx + cw && y > cy && y < limit)); then
      xdotool mousemove "$x" "$y" click 1
      echo "$tag: clicked $role '$name' at $x,$y after $turn turns of the wheel"
      return 0
    fi
    xdotool mousemove "$((cx + cw / 2))" "$((cy + ch / 2))" click 5
    sleep 0.2
  done
  fail "$role '$name' at $x,$y cannot be scrolled into the window's client area $cx $cy $cw $ch"
}
# Whether the program's tree holds the text $1.
atspi_has() { atspi dump "$app_pid" | grep -q -F "$1"; }

if [ "$mode" = fit ]; then
  e2e_store_local_pairing
  e2e_start_app "$app"

  # The first-start guide: inside the work area; its cards scroll between the header and the
  # footer, which stay in view. Launch at login, then instant relay (the last card) switched on
  # with the pointer, then "稍后设置".
  guide=$(e2e_find_window '欢迎使用 Wrenmantle')
  [ -n "$guide" ] || fail "the guide did not appear"
  expect_inside "$guide" "the guide"
  shoot guide
  e2e_wait_for atspi_has "稍后设置" || fail "the guide is not on the accessibility bus"
  # A card's button is reached where it lies above the footer (the primary button, 44 high,
  # and the 20 above it).
  read -r _ primary_y < <(where "开始使用" "push button") || fail "no primary button"
  cards_end=$((primary_y - 42 * scale))
  reach_and_click "$guide" "开启" "push button" "$cards_end"
  e2e_wait_for test -f "$XDG_CONFIG_HOME/autostart/wrenmantle.desktop" ||
    fail "the launch-at-login button did nothing"
  reach_and_click "$guide" "开启" "push button" "$cards_end"
  e2e_wait_for grep -q 'clipboardRecording.enabled.*true' "$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf" ||
    fail "the instant relay button did nothing"
  shoot guide-scrolled
  reach_and_click "$guide" "稍后设置" "push button"
  wait_until 0 e2e_visible '欢迎使用 Wrenmantle' || fail "'稍后设置' did not close the guide"
  main=$(e2e_find_window 'Wrenmantle')
  expect_inside "$main" "the main window"
  shoot main

  # The pairing code sheet over the devices page: its copy and done buttons.
  atspi press "$app_pid" "设备" >/dev/null || fail "no devices tab"
  e2e_wait_for atspi_has "连接 iPhone 或 iPad" || fail "the devices page did not show"
  atspi press "$app_pid" "连接 iPhone 或 iPad" "push button" >/dev/null || fail "no pairing button"
  pairing=$(e2e_find_window '连接 iPhone')
  [ -n "$pairing" ] || fail "the pairing code sheet did not appear"
  expect_inside "$pairing" "the pairing code sheet"
  shoot pairing
  reach_and_click "$pairing" "复制配对码" "push button"
  e2e_wait_for atspi_has "配对码已复制" || fail "the copy button did nothing"
  reach_and_click "$pairing" "完成" "push button"
  shoot pairing-scrolled
  wait_until 0 e2e_visible '连接 iPhone' || fail "'完成' did not close the pairing code sheet"

  # The shortcut sheet over the settings page: the last row's switch, "恢复默认" below it, and
  # "完成" back at the top.
  atspi press "$app_pid" "设置" >/dev/null || fail "no settings tab"
  e2e_wait_for atspi_has "快捷键" || fail "the settings page did not show"
  atspi press "$app_pid" "快捷键" >/dev/null || fail "no shortcuts link"
  shortcuts=$(e2e_find_window '快捷键')
  [ -n "$shortcuts" ] || fail "the shortcut sheet did not appear"
  expect_inside "$shortcuts" "the shortcut sheet"
  shoot shortcuts
  last=$(atspi dump "$app_pid" | grep -o "('check box', '[^']*')" | tail -n 1 | cut -d"'" -f4)
  [ -n "$last" ] || fail "no switch in the shortcut sheet"
  reach_and_click "$shortcuts" "$last" "check box"
  e2e_wait_for sh -c "! timeout 60 $py $here/atspi_history.py dump $app_pid | grep -q -F \"('check box', '$last') {checked\"" ||
    fail "the switch of '$last' did not turn off"
  reach_and_click "$shortcuts" "恢复默认" "push button"
  e2e_wait_for atspi_has "('check box', '$last') {checked" || fail "'恢复默认' did nothing"
  shoot shortcuts-scrolled
  reach_and_click "$shortcuts" "完成" "push button"
  wait_until 0 e2e_visible '快捷键' || fail "'完成' did not close the shortcut sheet"

  # Every other sheet the settings page opens: inside the work area too (their content scrolls
  # within them). Escape closes each.
  for link in 使用帮助 主题配色 应用图标 支持开发者 意见反馈 账户与安全 权限与启动 管理设备连接; do
    atspi press "$app_pid" "设置" >/dev/null || fail "no settings tab"
    e2e_wait_for atspi_has "$link" || fail "no '$link' on the settings page"
    before=$(xdotool search --onlyvisible --pid "$app_pid" | sort)
    atspi press "$app_pid" "$link" "push button" >/dev/null || fail "no button '$link'"
    opened=""
    for _ in $(seq 100); do
      opened=$(comm -13 <(echo "$before") <(xdotool search --onlyvisible --pid "$app_pid" | sort) | head -n 1)
      [ -n "$opened" ] && break
      sleep 0.2
    done
    [ -n "$opened" ] || fail "'$link' opened no sheet"
    expect_inside "$opened" "the sheet of '$link'"
    shoot "settings-$link"
    xdotool windowactivate --sync "$opened" key --clearmodifiers Escape
    wait_until 0 sh -c "xdotool search --onlyvisible --pid $app_pid | grep -c -x $opened" ||
      fail "Escape did not close the sheet of '$link'"
  done
  e2e_stop_app
  echo "$tag: guide, pairing code, shortcut and settings sheets inside the work area, every button of the first three reached"
  exit 0
fi

[ "$mode" = restore ] || { echo "unknown mode $mode"; exit 2; }
e2e_store_local_pairing
e2e_start_app "$app"
e2e_dismiss_guide
main=$(e2e_find_window 'Wrenmantle')
read -r left right top bottom < <(extents_of "$main")
config="$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf"

# Places the main window's client area at $1 $2 with the size $3 x $4, as the window manager
# moves it for the user.
place() {
  xdotool windowsize --sync "$main" "$3" "$4" || true
  local x y w h to_x=$1 to_y=$2
  for _ in 1 2 3; do
    xdotool windowmove --sync "$main" "$to_x" "$to_y" || true
    sleep 0.3
    read -r x y w h < <(client_of "$main")
    [ "$x $y" = "$1 $2" ] && break
    to_x=$((to_x + $1 - x))
    to_y=$((to_y + $2 - y))
  done
}

for placed in "$((area_x + left)) $((area_y + top)) 900 600" \
  "$((area_x + left)) $((area_y + top)) $((area_w - left - right)) $((area_h - top - bottom))"; do
  # shellcheck disable=SC2086
  place $placed
  read -r x y w h < <(client_of "$main")
  [ "$x $y $w $h" = "$placed" ] || fail "the window manager put the window at $x $y $w $h, not $placed"
  sleep 1 # the place is saved once the window rests
  shoot "placed-${placed// /_}"
  e2e_stop_app
  e2e_start_app "$app"
  main=$(e2e_find_window 'Wrenmantle')
  sleep 1
  read -r x y w h < <(client_of "$main")
  [ "$x $y $w $h" = "$placed" ] || fail "placed at $placed, the window came back at $x $y $w $h"
  shoot "restored-${placed// /_}"
  echo "$tag: placed at $placed, came back at $x $y $w $h"
done

# A saved place that does not fit: the title bar above the screen and the window as large as the
# whole screen. It comes back inside the work area.
e2e_stop_app
"$py" - "$config" "$area_x $area_y $area_w $area_h" <<'PY'
import json, sys
path, frame = sys.argv[1], sys.argv[2]
settings = json.load(open(path))
settings["WrenmantleMainWindow"] = frame
json.dump(settings, open(path, "w"))
PY
e2e_start_app "$app"
main=$(e2e_find_window 'Wrenmantle')
expect_inside "$main" "a window saved larger than the work area"
shoot "restored-too-large"
echo "$tag: a saved place larger than the work area came back inside it at $(frame_of "$main")"
e2e_stop_app
