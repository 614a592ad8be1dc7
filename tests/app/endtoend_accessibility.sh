#!/usr/bin/env bash
# The real program as a screen reader and a keyboard user meet it, read over AT-SPI (the
# session's accessibility bus, started on demand by the private session bus): with three clips
# from the phone tool the main window's history list has three rows named by their texts; Tab
# reaches the list, one object at a time says it has the focus, the arrow keys walk the list and
# Ctrl+C and Space act on its row with no click; its actions menu is in the application's tree
# while open; the settings switches read and announce their state, its combo boxes are named by
# what they set and every control of the window is named; "Dark" works through its accessible
# action; the history panel reports its chosen card as selected and each arrow's card as the
# focus.
# Writes the dumps and the events heard to the build's test-output/accessibility folder.
#   scripts/with-test-session.sh tests/app/endtoend_accessibility.sh WRENMANTLE WRENMANTLE-PHONE OUTPUT
# (with WM_SESSION_WINDOW_MANAGER=openbox).
set -euo pipefail
app=$1
phone=$2
output=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"

e2e_atspi_python
command -v xclip >/dev/null || { echo "xclip is not installed; skipped"; exit 77; }

# Starts listening to the program's focus and checked-state events into $1 (for at most 60 s)
# and returns once the listener is registered; `watcher` holds its pid.
watch_events() {
  : >"$1"
  timeout 60 "$py" "$here/atspi_history.py" watch "$app_pid" 60 >"$1" 2>&1 &
  watcher=$!
  e2e_pids+=("$watcher")
  e2e_wait_for grep -q '^ready$' "$1"
}
# Whether the program's tree holds a line with the text $1.
atspi_has() { atspi dump "$app_pid" | grep -q -F "$1"; }
# The number of events of type $2 about an object named $3 in file $1.
heard() { grep -c -P "^\\Q$2\\E\t[^\t]*\t\\Q$3\\E(, |\t)" "$1" || true; }

mkdir -p "$output"
rm -f "$output"/tab-walk.txt "$output"/atspi-*.txt "$output"/events-*.txt
e2e_private_session
e2e_window_manager
export LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_store_local_pairing
e2e_start_app "$app"
e2e_dismiss_guide
main=$(e2e_find_window 'Wrenmantle')

texts=("第一条：会议纪要 $RANDOM" "second clip $RANDOM" "третья запись $RANDOM")
for text in "${texts[@]}"; do
  LANGUAGE=zh_CN "$phone" send --link "$link" --host 127.0.0.1 --port "$port" --local-only \
    --text "$text" >>"$e2e_home/phone.log" 2>&1 ||
    { echo "the phone tool failed"; cat "$e2e_home/phone.log"; exit 1; }
done

# Newest first: the rows read as their texts (each name begins with the text, then the source).
expected=$(printf '%s\n' "${texts[2]}" "${texts[1]}" "${texts[0]}")
rows_texts() { atspi rows "$app_pid" | cut -d, -f1; }
wait_until "$expected" rows_texts ||
  { echo "the history rows read:"; atspi rows "$app_pid" || true; atspi dump "$app_pid" | head -80; exit 1; }
atspi rows "$app_pid" >"$output/atspi-rows.txt"
atspi dump "$app_pid" >"$output/atspi-main-window.txt"

# Tab reaches the list: each Tab is waited for, and no more than one object says it has the
# focus (the list's row only while the list has it). Its first row is the keyboard's.
xdotool windowactivate --sync "$main"
focused=$(atspi focus "$app_pid")
for _ in $(seq 1 40); do
  [ "${focused%%$'\t'*}" = "list item" ] && break
  echo "focus: $focused" >>"$output/tab-walk.txt"
  before=$focused
  xdotool key --clearmodifiers Tab
  for _ in $(seq 1 50); do
    focused=$(atspi focus "$app_pid")
    [ "$focused" != "$before" ] && break
    sleep 0.1
  done
  count=$(atspi focused "$app_pid" | wc -l)
  [ "$count" -le 1 ] || { echo "$count objects say they have the focus:"; atspi focused "$app_pid"; exit 1; }
done
[ "${focused%%$'\t'*}" = "list item" ] || { echo "Tab never reached the history list (focus: $focused)"; exit 1; }
focus_text() { atspi focus "$app_pid" | cut -f2 | cut -d, -f1; }
wait_until "${texts[2]}" focus_text || { echo "the focus is not on the newest clip ($(atspi focus "$app_pid"))"; exit 1; }

# Down, then Ctrl+C: the second clip is on the clipboard, with no click anywhere.
xdotool key --clearmodifiers Down
wait_until "${texts[1]}" focus_text || { echo "Down did not move to the second row (focus: $(atspi focus "$app_pid"))"; exit 1; }
xdotool key --clearmodifiers ctrl+c
wait_until "${texts[1]}" timeout 60 xclip -selection clipboard -t UTF8_STRING -o ||
  { echo "Ctrl+C left '$(timeout 60 xclip -selection clipboard -o)' on the clipboard"; exit 1; }
echo "Tab, Down, Ctrl+C: the clipboard holds '${texts[1]}'"
xdotool key --clearmodifiers Down
wait_until "${texts[0]}" focus_text || { echo "Down did not move to the third row"; exit 1; }
xdotool key --clearmodifiers Up
wait_until "${texts[1]}" focus_text || { echo "Up did not move back"; exit 1; }

# Space opens the enlarged preview of the row; Escape closes it and the window has its row back.
shown_windows() { xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | wc -l; }
windows=$(shown_windows)
xdotool key --clearmodifiers space
wait_until "$((windows + 1))" shown_windows || { echo "Space opened no preview window"; exit 1; }
atspi dump "$app_pid" >"$output/atspi-preview.txt"
xdotool key --clearmodifiers Escape
wait_until "$windows" shown_windows || { echo "Escape did not close the preview"; exit 1; }
xdotool windowactivate --sync "$main"
wait_until "${texts[1]}" focus_text || { echo "the list lost its row ($(atspi focus "$app_pid"))"; exit 1; }
echo "Space opened the preview of '${texts[1]}'"

# With the search field (Ctrl+F) and the selection mode shown, nothing in the main window a user
# can reach is nameless.
xdotool key --clearmodifiers ctrl+f
e2e_wait_for atspi_has "('text', '搜索记录') {focused}" ||
  { echo "Ctrl+F gave no named search field the focus"; exit 1; }
# The menu is in the application's tree while open, its items named.
read -r x y < <(atspi where "$app_pid" "更多操作" "push button")
windows=$(shown_windows)
xdotool mousemove "$x" "$y" click 1
wait_until "$((windows + 1))" shown_windows || { echo "the actions menu did not open"; exit 1; }
e2e_wait_for atspi_has "('menu item', '选择项目')" ||
  { echo "the open actions menu is not in the application's tree"; atspi dump "$app_pid" | grep -v '^ '; exit 1; }
xdotool key --clearmodifiers Down Return # its first item, 选择项目
e2e_wait_for atspi_has "('push button', '删除所选项目')" ||
  { echo "the selection mode shows no named delete button"; exit 1; }
atspi dump "$app_pid" >"$output/atspi-main-window-search-selection.txt"
unnamed=$(atspi unnamed "$app_pid" Wrenmantle)
[ -z "$unnamed" ] || { echo "the main window has nameless controls:"; echo "$unnamed"; exit 1; }
atspi press "$app_pid" "完成" "push button"

# The settings page: its switches read their state and announce each change; "Dark" chosen
# through its accessible action.
atspi press "$app_pid" "设置"
for _ in $(seq 1 100); do atspi dump "$app_pid" | grep -q "已配对设备连接" && break; sleep 0.2; done
atspi dump "$app_pid" >"$output/atspi-settings.txt"
for row in 即时接力 登录时启动 已配对设备连接; do
  grep -q "('check box', '$row')" "$output/atspi-settings.txt" ||
    { echo "no check box '$row':"; grep -n "$row" "$output/atspi-settings.txt"; exit 1; }
done
grep -q -E "\('push button', '(连接设备|管理设备连接)'\)" "$output/atspi-settings.txt" ||
  { echo "the device row has no name"; exit 1; }
# Each combo box is named by what it sets, never by its choice ("GiB", "1 天").
grep "('combo box', " "$output/atspi-settings.txt" | sed 's/^ *//' >"$output/atspi-settings-combo-boxes.txt" || true
printf "('combo box', '容量单位')\n('combo box', '缓存保留时间')\n" |
  cmp -s - "$output/atspi-settings-combo-boxes.txt" ||
  { echo "the settings combo boxes read:"; cat "$output/atspi-settings-combo-boxes.txt"; exit 1; }
unnamed=$(atspi unnamed "$app_pid" Wrenmantle)
[ -z "$unnamed" ] || { echo "the settings page has nameless controls:"; echo "$unnamed"; exit 1; }
watch_events "$output/events-settings.txt"
atspi press "$app_pid" "即时接力" "check box"
e2e_wait_for grep -q -P "^object:state-changed:checked\tcheck box\t即时接力\t1$" "$output/events-settings.txt" ||
  { echo "switching instant relay on was not announced:"; cat "$output/events-settings.txt"; exit 1; }
atspi dump "$app_pid" >"$output/atspi-settings-relay-on.txt"
grep -q "('check box', '即时接力') {checked" "$output/atspi-settings-relay-on.txt" ||
  { echo "instant relay does not read as on"; exit 1; }
grep -q "('check box', '登录时启动')$" "$output/atspi-settings-relay-on.txt" ||
  { echo "open at login does not read as off"; grep -n "登录时启动" "$output/atspi-settings-relay-on.txt"; exit 1; }
atspi press "$app_pid" "即时接力" "check box"
e2e_wait_for grep -q -P "^object:state-changed:checked\tcheck box\t即时接力\t0$" "$output/events-settings.txt" ||
  { echo "switching instant relay off was not announced:"; cat "$output/events-settings.txt"; exit 1; }
atspi press "$app_pid" "深色"
stored_appearance() {
  grep -o '"[^"]*appearance[^"]*": *"[a-z]*"' "$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf" | grep -o '"[a-z]*"$' | tr -d '"'
}
wait_until dark stored_appearance || { echo "Dark chosen over AT-SPI was not stored"; exit 1; }
for _ in $(seq 1 50); do atspi dump "$app_pid" | grep -q "('check box', '深色') {checked" && break; sleep 0.1; done
atspi dump "$app_pid" >"$output/atspi-settings-dark.txt"
grep -q "('check box', '深色') {checked" "$output/atspi-settings-dark.txt" ||
  { echo "Dark does not read as chosen"; grep -n "深色\|浅色" "$output/atspi-settings-dark.txt"; exit 1; }
kill "$watcher" 2>/dev/null || true
echo "settings: the switches read their state and announce it; Dark chosen over AT-SPI"

# The history panel: three cards named by their texts, the newest drawn and read as chosen,
# each arrow's card reported as the focus; every button named.
watch_events "$output/events-panel.txt"
"$app" --action history-panel >>"$e2e_home/action.log" 2>&1 ||
  { echo "--action history-panel failed"; cat "$e2e_home/action.log"; exit 1; }
panel_cards() { atspi dump "$app_pid" | grep -c "('list item', '" || true; }
for _ in $(seq 1 100); do [ "$(panel_cards)" -ge 6 ] && break; sleep 0.2; done
atspi dump "$app_pid" >"$output/atspi-panel.txt"
for text in "${texts[@]}"; do
  [ "$(grep -c "('list item', '$text, " "$output/atspi-panel.txt")" -ge 2 ] ||
    { echo "no card (besides the row) named '$text'"; cat "$output/atspi-panel.txt"; exit 1; }
done
grep -q "('list item', '${texts[2]}, .*) {selected" "$output/atspi-panel.txt" ||
  { echo "the chosen card is not read as selected"; grep -n "list item" "$output/atspi-panel.txt"; exit 1; }
unnamed=$("$py" - "$output/atspi-panel.txt" <<'PY'
import re, sys
# Within the dump: any reachable control whose name is empty.
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"\s*\('(push button|toggle button|check box|list item|page tab|text)', ''\)", line)
    if m:
        print(line.rstrip())
PY
)
[ -z "$unnamed" ] || { echo "nameless controls:"; echo "$unnamed"; exit 1; }
panel=$(e2e_find_window '剪贴板历史')
xdotool windowactivate --sync "$panel" 2>/dev/null || true
step=0
for move in "Right ${texts[1]}" "Right ${texts[0]}" "Left ${texts[1]}"; do
  key=${move%% *}
  card=${move#* }
  step=$((step + 1))
  wanted=$(( $(heard "$output/events-panel.txt" focus: "$card") + 1 ))
  xdotool key --clearmodifiers "$key"
  wait_until "$wanted" heard "$output/events-panel.txt" focus: "$card" ||
    { echo "$key (move $step) did not report the card '$card' as the focus:"; cat "$output/events-panel.txt"; exit 1; }
done
kill "$watcher" 2>/dev/null || true
echo "panel: the chosen card read as selected; Right, Right, Left reported their cards as the focus"

e2e_stop_app
echo "rows: $(tr '\n' '|' <"$output/atspi-rows.txt")"
echo "Tab reached the list; the keys walked it, copied and previewed; settings, panel and window fully named"
