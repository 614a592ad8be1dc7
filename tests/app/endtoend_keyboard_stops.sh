#!/usr/bin/env bash
# The real program as a keyboard and a screen reader meet it, in one language and appearance,
# read over AT-SPI:
#   - Tab walks each of these screens round, and no stop is a nameless filler (a scroll area
#     that takes the focus itself): the first-run guide, the Devices and Share pages, Link
#     Sharing, Help, Theme Colours, App Icon, Support the Developer, Sign In/Register, the quick
#     shelf, the history panel, the tray window and Send to My Devices;
#   - the long pages scroll by the keys their focused control leaves: the Help text by Page Down,
#     Page Up and Down from its Close button (its only stop), the Settings page by Page Down from
#     its section tab, Sign In/Register by Page Down from its Close button;
#   - each of the history panel's category chips is reached and chosen with the keys alone (Tab,
#     then Ctrl with the arrows: the plain arrows and Space stay the cards'), reads as the one
#     checked tab, and leaves the cards of its kind;
#   - the tray window (opened from a tray the test runs), its More Actions menu and the
#     Favourites page's Add or Manage Favourites menu are in the application's tree while they
#     are open, with their items' names, and gone once closed; they open and close as before:
#     Escape closes a menu, a click outside closes the tray window, a menu item still acts.
# Writes each screen's stops (tabs-*.txt, the focus before the first Tab first) and the popups'
# trees (tree-*.txt) to OUTPUT.
#   endtoend_keyboard_stops.sh WRENMANTLE LANGUAGE light|dark OUTPUT
# (inside scripts/with-test-session.sh with WM_SESSION_WINDOW_MANAGER=openbox).
set -euo pipefail
app=$1
language=$2
appearance=$3
output=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"

e2e_atspi_python "gi.require_version('Gio', '2.0')"
command -v xclip >/dev/null || { echo "xclip is not installed; skipped"; exit 77; }

mkdir -p "$output"
rm -f "$output"/tabs-*.txt "$output"/tree-*.txt
e2e_private_session
e2e_window_manager
export LANGUAGE=$language QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
fail() { echo "$language $appearance: $*"; exit 1; }
# What is found wrong is told at once and the walk goes on, so that one run shows every screen.
faults=()
fault() { echo "FAULT: $*"; faults+=("$*"); }

# The text the program shows for the source text $1 in this language.
case $language in
  zh_CN*) table=zh-Hans ;;
  zh_TW* | zh_HK*) table=zh-Hant ;;
  ja*) table=ja ;;
  *) table=en ;;
esac
t() {
  "$py" - "$here/../../src/resources/l10n/$table" "$1" <<'PY'
import glob, json, os, sys
folder, key = sys.argv[1], sys.argv[2]
for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
    value = json.load(open(path, encoding="utf-8")).get(key)
    if value is not None:
        print(value)
        break
else:
    print(key)
PY
}

# A tray, as a desktop panel offers one, before the program looks for it.
"$py" "$here/fake_tray.py" >"$e2e_home/tray.log" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for grep -q '^ready$' "$e2e_home/tray.log" || fail "the tray did not start: $(cat "$e2e_home/tray.log")"
# Recording on, so that a copy gives the history panel a card.
mkdir -p "$XDG_CONFIG_HOME/Wrenmantle"
printf '{"appearance": "%s", "wrenmantle.clipboardRecording.enabled": true}\n' "$appearance" \
  >"$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf"
e2e_store_local_pairing
e2e_start_app "$app"

shown() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | sort || true; }
# Runs the command and waits for the window it opens; sets `opened` to its id.
opens() {
  local before deadline=$((SECONDS + e2e_bound))
  before=$(shown)
  "$@" >/dev/null || fail "'$*' failed"
  opened=""
  while ((SECONDS < deadline)); do
    opened=$(comm -13 <(echo "$before") <(shown) | head -n 1)
    [ -n "$opened" ] && return 0
    sleep 0.1
  done
  fail "gave up after $e2e_bound s waiting for the window '$*' opens"
}
still_shown() { shown | grep -c -x "$1" || true; }
# Whether the program's tree holds the line $1.
atspi_has() { atspi dump "$app_pid" | grep -q -F -- "$1"; }
# The application's windows and what they hold, from the line that starts with $1 on.
tree_from() { atspi dump "$app_pid" | sed -n "/^$1/,/^(/p" | sed '$ { /^(/d }'; }
# Walks window $1 (the active one when empty) with Tab into tabs-$2.txt; a nameless filler among
# the stops is a fault.
walk() {
  local window=$1 screen=$2 file="$output/tabs-$2.txt"
  [ -n "$window" ] && xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 0.5
  atspi tabs "$app_pid" >"$file" || fail "$screen: Tab did not come round: $(tr '\n' '|' <"$file")"
  echo "$screen: $(tail -n +2 "$file" | wc -l) stops: $(tail -n +2 "$file" | tr '\t\n' ' /')"
  if grep -q -P '(^|\| )filler\t( \||$)' <(tail -n +2 "$file"); then
    fault "$screen: a nameless filler takes the focus"
  fi
}
# Presses the key $3 and waits until `atspi scrolled` for the window titled $1 is past $2.
scrolls_past() {
  xdotool key --clearmodifiers "$3"
  past() { [ "$(atspi scrolled "$app_pid" "$1")" -gt "$2" ]; }
  e2e_wait_for past "$1" "$2"
}
# Presses Escape in window $1 and waits for it to go.
escape() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_until 0 still_shown "$1" || fail "Escape did not close window $1"
}

# The first-run guide.
guide=$(e2e_find_window "$(t '欢迎使用 Wrenmantle')")
[ -n "$guide" ] || fail "the guide did not appear"
e2e_wait_for atspi_has "$(t '稍后设置')" || fail "the guide is not on the accessibility bus"
walk "$guide" guide
escape "$guide"
main=$(e2e_find_window Wrenmantle)

# The Devices and Share pages, and Link Sharing over the Share page.
atspi press "$app_pid" "$(t '设备')" >/dev/null || fail "no Devices tab"
e2e_wait_for atspi_has "$(t '连接 iPhone 或 iPad')" || fail "the Devices page did not show"
walk "$main" devices
atspi press "$app_pid" "$(t '分享')" >/dev/null || fail "no Share tab"
e2e_wait_for atspi_has "$(t '链接分享')" || fail "the Share page did not show"
walk "$main" share
opens atspi press "$app_pid" "$(t '链接分享')" "push button"
walk "$opened" link-sharing
escape "$opened"

# The sheets of the Settings page; the Help text scrolls by Page Down and Page Up from Close.
for sheet in 使用帮助:help 主题配色:theme-colours 应用图标:app-icon 支持开发者:support; do
  link=${sheet%%:*}
  atspi press "$app_pid" "$(t '设置')" >/dev/null || fail "no Settings tab"
  e2e_wait_for atspi_has "$(t "$link")" || fail "no '$link' on the Settings page"
  opens atspi press "$app_pid" "$(t "$link")" "push button"
  walk "$opened" "${sheet#*:}"
  if [ "$link" = 使用帮助 ]; then
    at_top=$(atspi scrolled "$app_pid" "$(t '使用帮助')")
    xdotool key --clearmodifiers Next
    below() { [ "$(atspi scrolled "$app_pid" "$(t '使用帮助')")" -gt "$at_top" ]; }
    e2e_wait_for below || fault "Page Down did not scroll the Help text"
    scrolled_to=$(atspi scrolled "$app_pid" "$(t '使用帮助')")
    xdotool key --clearmodifiers Prior
    wait_until "$at_top" atspi scrolled "$app_pid" "$(t '使用帮助')" || fault "Page Up did not scroll back"
    echo "help: Page Down scrolled its text from $at_top to $scrolled_to, Page Up back, the keyboard on '$(atspi focused "$app_pid" | cut -f2)'"
    # Down from Close, which has no other stop to go to, scrolls a line at a time.
    downs=("$(atspi scrolled "$app_pid" "$(t '使用帮助')")")
    for _ in 1 2 3; do
      scrolls_past "$(t '使用帮助')" "${downs[-1]}" Down || { fault "Down did not scroll the Help text past ${downs[-1]}"; break; }
      downs+=("$(atspi scrolled "$app_pid" "$(t '使用帮助')")")
    done
    echo "help: Down ×3 from '$(atspi focused "$app_pid" | cut -f2)': $(IFS=/; echo "${downs[*]}")"
  fi
  escape "$opened"
done

# The Settings page scrolls by Page Down from its section tab.
xdotool windowactivate --sync "$main"
atspi press "$app_pid" "$(t '设置')" >/dev/null || fail "no Settings tab"
e2e_wait_for atspi_has "$(t '账户与安全')" || fail "no account row on the Settings page"
if e2e_tab_to "page tab" "$(t '设置')"; then
  # Tab showed each control of the page on its way round: back to the top first.
  for _ in 1 2 3 4 5; do xdotool key --clearmodifiers Prior; done
  sleep 0.5
  settings_top=$(atspi scrolled "$app_pid" Wrenmantle)
  if scrolls_past Wrenmantle "$settings_top" Next; then
    echo "settings: Page Down from its tab scrolled the page from $settings_top to $(atspi scrolled "$app_pid" Wrenmantle), the keyboard on '$(atspi focused "$app_pid" | cut -f2)'"
  else
    fault "Page Down from the Settings tab did not scroll the page"
  fi
  xdotool key --clearmodifiers Prior
else
  fault "Tab did not reach the Settings tab"
fi

# Sign In/Register, over the account sheet; it scrolls by Page Down from its Close button.
opens atspi press "$app_pid" "$(t '账户与安全')" "push button"
account=$opened
opens atspi press "$app_pid" "$(t '登录或注册')" "push button"
walk "$opened" sign-in
if e2e_tab_to "push button" "$(t '关闭')"; then
  for _ in 1 2 3 4 5; do xdotool key --clearmodifiers Prior; done
  sleep 0.5
  sign_in_top=$(atspi scrolled "$app_pid" "$(t '账户与安全')")
  if scrolls_past "$(t '账户与安全')" "$sign_in_top" Next; then
    echo "sign-in: Page Down from Close scrolled the page from $sign_in_top to $(atspi scrolled "$app_pid" "$(t '账户与安全')")"
  else
    fault "Page Down from Close did not scroll Sign In/Register"
  fi
else
  fault "Tab did not reach Sign In/Register's Close button"
fi
escape "$opened"
escape "$account"

# The quick shelf, and the history panel with a card.
opens "$app" --action quick-shelf
walk "$opened" quick-shelf
escape "$opened"
printf 'copied for the panel %s' "$RANDOM" | xclip -selection clipboard -i
e2e_wait_for grep -q 'copied for the panel' "$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json" ||
  fail "the copy was not recorded"
printf 'https://example.com/panel-%s' "$RANDOM" | xclip -selection clipboard -t text/uri-list -i
e2e_wait_for grep -q 'example.com/panel-' "$XDG_DATA_HOME/Wrenmantle/receiver-ledger.json" ||
  fail "the copied link was not recorded"
opens "$app" --action history-panel
walk "$opened" history-panel
# Tab reaches the chosen chip; Ctrl with the arrows chooses the others (the plain arrows are the
# cards'). Each chosen chip reads as the one checked tab and leaves the cards of its kind.
panel_title=$(t '剪贴板历史')
chips=(全部 文字 图片 链接 文件)
declare -A chip_names
for chip in "${chips[@]}"; do chip_names[$chip]=$(t "$chip"); done
# The chips that read as chosen, from one reading of the tree.
chosen_chips() {
  local chip tree
  tree=$(atspi dump "$app_pid")
  for chip in "${chips[@]}"; do
    grep -F "('page tab', '${chip_names[$chip]}') {" <<<"$tree" | grep -q -E 'checked|selected' &&
      printf '%s ' "$chip"
  done
  echo
}
cards() { atspi cards "$app_pid" "$panel_title" | wc -l; }
if e2e_tab_to "page tab" "$(t 全部)"; then
  all=$(cards)
  counted=0
  read_chips="全部 $all"
  for key in Right Right Right Right Left Left Left Left; do
    now=$(chosen_chips)
    xdotool key --clearmodifiers "ctrl+$key"
    changed() { [ "$(chosen_chips)" != "$now" ]; }
    e2e_wait_for changed || { fault "Ctrl+$key on the chip '$now' chose no other chip"; break; }
    chip=$(chosen_chips)
    [ "$(wc -w <<<"$chip")" = 1 ] || fault "more than one chip reads as chosen: $chip"
    atspi focused "$app_pid" | grep -q -x -F "page tab"$'\t'"${chip_names[${chip% }]}" ||
      fault "the keyboard is not on the chosen chip ${chip% }"
    read_chips+=" / ${chip% } $(cards)"
    [ "$key" = Right ] && counted=$((counted + $(cards)))
  done
  [ "$(chosen_chips)" = "全部 " ] || fault "Ctrl+Left did not come back to the first chip"
  [ "$counted" = "$all" ] || fault "the chips' cards ($counted) are not all the cards ($all)"
  echo "history panel: chips chosen by Tab and Ctrl+arrows, checked and their cards: $read_chips"
else
  fault "Tab did not reach the history panel's chosen chip"
fi
escape "$opened"

# Send to My Devices.
opens "$app" --action send-clipboard
walk "$opened" send-to-devices
escape "$opened"

# The Favourites page's menu: in the tree while open, closed by Escape.
xdotool windowactivate --sync "$main"
atspi press "$app_pid" "$(t '收藏')" >/dev/null || fail "no Favourites tab"
e2e_wait_for atspi_has "('push button', '$(t '添加或管理收藏')')" || fail "the Favourites page did not show"
read -r x y < <(atspi where "$app_pid" "$(t '添加或管理收藏')" "push button") || fail "no Add or Manage Favourites"
opens xdotool mousemove "$x" "$y" click 1
menu=$opened
e2e_wait_for atspi_has "('menu item', '$(t '新建文件夹')')" || fault "the Favourites menu is not in the tree"
tree_from "('popup menu'" >"$output/tree-favourites-menu.txt"
grep -q -F "('menu item', '$(t '导入文件或文件夹')')" "$output/tree-favourites-menu.txt" ||
  fault "the Favourites menu has no item to import"
xdotool key --clearmodifiers Escape
wait_until 0 still_shown "$menu" || fail "Escape did not close the Favourites menu"
atspi_has "('popup menu'" && fail "the closed Favourites menu is still in the tree"
echo "favourites menu: in the tree while open: $(grep -o "'menu item', '[^']*'" "$output/tree-favourites-menu.txt" | cut -d"'" -f4 | tr '\n' '|'); Escape closed it"

# The tray window: in the tree while open, walked by Tab, its menu in the tree too; Escape
# closes the menu only, a click outside the window closes the window; a menu item still acts.
item=$(sed -n 's/^item //p' "$e2e_home/tray.log" | head -n 1)
[ -n "$item" ] || fail "the program put no icon in the tray"
activate_tray() {
  xdotool mousemove 700 300
  gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
    --method org.kde.StatusNotifierItem.Activate 700 300
}
opens activate_tray
tray=$opened
e2e_wait_for atspi_has "('filler', 'Wrenmantle')" || fault "the tray window is not in the application's tree"
tree_from "('filler', 'Wrenmantle')" >"$output/tree-tray-window.txt"
for name in 剪贴板历史 展开为浮动窗口 更多操作; do
  grep -q -F "('push button', '$(t "$name")')" "$output/tree-tray-window.txt" ||
    fault "the tray window's tree has no button '$(t "$name")'"
done
walk "" tray-window
# The walk ends where the first Tab took the keyboard; More Actions, the window's last stop, is
# one Shift+Tab back, and Space opens its menu.
[ "$(tail -n 1 "$output/tabs-tray-window.txt" | cut -f2)" = "$(t '更多操作')" ] ||
  fault "More Actions is not the tray window's last stop"
xdotool key --clearmodifiers shift+Tab
opens xdotool key --clearmodifiers space
menu=$opened
menu_read=""
e2e_wait_for atspi_has "('menu item', '$(t '退出 Wrenmantle')')" && menu_read=1 ||
  fault "the tray's menu is not in the tree"
tree_from "('popup menu'" >"$output/tree-tray-menu.txt"
for name in '打开 Wrenmantle' 查看设备发送任务 '退出 Wrenmantle'; do
  grep -q -F "('menu item', '$(t "$name")')" "$output/tree-tray-menu.txt" || fault "the tray's menu has no item '$(t "$name")'"
done
xdotool key --clearmodifiers Escape
wait_until 0 still_shown "$menu" || fail "Escape did not close the tray's menu"
[ "$(still_shown "$tray")" = 1 ] || fail "Escape in the menu closed the tray window too"
atspi_has "('popup menu'" && fail "a closed menu is still in the tree"
xdotool mousemove 5 5 click 1
wait_until 0 still_shown "$tray" || fail "a click outside did not close the tray window"
atspi_has "('filler', 'Wrenmantle')" && fail "the closed tray window is still in the tree"
echo "tray window: in the tree while open ($(grep -c "push button" "$output/tree-tray-window.txt") buttons), menu items: $(grep -o "'menu item', '[^']*'" "$output/tree-tray-menu.txt" | cut -d"'" -f4 | tr '\n' '|'); Escape closed the menu, a click outside the window"
if [ -n "$menu_read" ]; then
  opens activate_tray
  read -r x y < <(atspi where "$app_pid" "$(t '更多操作')" "push button") || fail "no More Actions"
  opens xdotool mousemove "$x" "$y" click 1
  read -r x y < <(atspi where "$app_pid" "$(t '查看设备发送任务')" "menu item") || fail "no item to view the send tasks"
  xdotool mousemove "$x" "$y" click 1
  send=$(e2e_find_window "$(t '发送到我的设备')")
  [ -n "$send" ] || fail "the menu item did not open Send to My Devices"
  escape "$send"
  echo "tray menu: its item, clicked where the tree places it, opened Send to My Devices"
fi

e2e_stop_app
[ "${#faults[@]}" -eq 0 ] || fail "${#faults[@]} faults: $(printf '%s; ' "${faults[@]}")"
echo "$language $appearance: no nameless filler among the stops of any screen; the tray window and the menus in the tree while open"
