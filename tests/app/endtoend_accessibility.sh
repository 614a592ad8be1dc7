#!/usr/bin/env bash
# The real program as a screen reader and a keyboard user meet it, read over AT-SPI (the
# session's accessibility bus, started on demand by the private session bus): with three clips
# from the phone tool the main window's history list has three rows named by their texts; Tab
# reaches the list and the arrow keys walk it; the history panel's cards and buttons and the
# settings page's switches and rows are all named. Writes the dumps to atspi-*.txt in the
# build's test-output/accessibility folder.
#   scripts/with-test-session.sh tests/app/endtoend_accessibility.sh WRENMANTLE WRENMANTLE-PHONE OUTPUT
# (with WM_SESSION_WINDOW_MANAGER=openbox). Not yet registered with CTest: on the real program
# the Down key does not yet move the list's row.
set -euo pipefail
app=$1
phone=$2
output=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"

# The Debian Python holds the GObject bindings (a Python of one's own may not).
py=python3
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
    py=$candidate
    break
  fi
done
"$py" -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "no AT-SPI bindings for Python (gir1.2-atspi-2.0, python3-gi); skipped"; exit 77; }
atspi() { timeout 60 "$py" "$here/atspi_history.py" "$@"; }

mkdir -p "$output"
rm -f "$output/tab-walk.txt"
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

# Tab reaches the list (its first row is the keyboard's), the arrows walk it.
xdotool windowactivate --sync "$main"
focused=""
for _ in $(seq 1 40); do
  focused=$(atspi focus "$app_pid")
  [ "${focused%%$'\t'*}" = "list item" ] && break
  echo "focus: $focused" >>"$output/tab-walk.txt"
  xdotool key --clearmodifiers Tab
  sleep 0.2
done
[ "${focused%%$'\t'*}" = "list item" ] || { echo "Tab never reached the history list (focus: $focused)"; exit 1; }
focus_text() { atspi focus "$app_pid" | cut -f2 | cut -d, -f1; }
wait_until "${texts[2]}" focus_text || { echo "the focus is not on the newest clip ($(atspi focus "$app_pid"))"; exit 1; }
xdotool key --clearmodifiers Down
wait_until "${texts[1]}" focus_text || { echo "Down did not move to the second row (focus: $(atspi focus "$app_pid"))"; exit 1; }
xdotool key --clearmodifiers Down
wait_until "${texts[0]}" focus_text || { echo "Down did not move to the third row"; exit 1; }
xdotool key --clearmodifiers Up
wait_until "${texts[1]}" focus_text || { echo "Up did not move back"; exit 1; }

# Nothing in the main window a user can reach is nameless.
unnamed=$(atspi unnamed "$app_pid" Wrenmantle)
[ -z "$unnamed" ] || { echo "the main window has nameless controls:"; echo "$unnamed"; exit 1; }

# The settings page: its switches and rows.
atspi press "$app_pid" "设置"
for _ in $(seq 1 100); do atspi dump "$app_pid" | grep -q "已配对设备连接" && break; sleep 0.2; done
atspi dump "$app_pid" >"$output/atspi-settings.txt"
grep -q "('push button', '已配对设备连接')" "$output/atspi-settings.txt" ||
  { echo "the device switch has no name:"; grep -n "push button" "$output/atspi-settings.txt"; exit 1; }
grep -q "('push button', '连接设备')" "$output/atspi-settings.txt" ||
  { echo "the device row has no name"; exit 1; }
unnamed=$(atspi unnamed "$app_pid" Wrenmantle)
[ -z "$unnamed" ] || { echo "the settings page has nameless controls:"; echo "$unnamed"; exit 1; }

# The history panel: three cards named by their texts, every button named.
"$app" --action history-panel >>"$e2e_home/action.log" 2>&1 ||
  { echo "--action history-panel failed"; cat "$e2e_home/action.log"; exit 1; }
panel_cards() { atspi dump "$app_pid" | grep -c "('list item', '" || true; }
for _ in $(seq 1 100); do [ "$(panel_cards)" -ge 6 ] && break; sleep 0.2; done
atspi dump "$app_pid" >"$output/atspi-panel.txt"
for text in "${texts[@]}"; do
  [ "$(grep -c "('list item', '$text, " "$output/atspi-panel.txt")" -ge 2 ] ||
    { echo "no card (besides the row) named '$text'"; cat "$output/atspi-panel.txt"; exit 1; }
done
unnamed=$("$py" - "$output/atspi-panel.txt" <<'PY'
import re, sys
# Within the dump: any reachable control whose name is empty.
for line in open(sys.argv[1], encoding="utf-8"):
    m = re.match(r"\s*\('(push button|toggle button|check box|list item|page tab)', ''\)", line)
    if m:
        print(line.rstrip())
PY
)
[ -z "$unnamed" ] || { echo "nameless controls:"; echo "$unnamed"; exit 1; }

e2e_stop_app
echo "rows: $(tr '\n' '|' <"$output/atspi-rows.txt")"
echo "Tab reached the list; Down, Down, Up walked it; settings, panel and window fully named"
