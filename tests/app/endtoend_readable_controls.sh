#!/usr/bin/env bash
# The controls that must read for every user, in the real program, light and dark, English and
# Chinese, in a session that says it is Wayland (the windows still on the test display, which
# has no compositing manager) beside wrenmantle-fake-portal without global shortcuts:
#   measured on the screen (screen_contrast.py: text at least 4.5:1, symbols 3:1 against what
#   lies behind them): the error banner below every page (no discovery daemon: the program is
#   given no system bus) and its ×, the round × of the Help, Feedback, Account and security,
#   relay and pairing sheets, each shortcut row's note that this desktop has no global
#   shortcuts, the history panel's chosen chip and search field, the More Actions symbol of the
#   Clipboard and Favourites pages, and the Sign In/Register screen's notes and symbol (opened
#   from the Account and security sheet);
#   read over AT-SPI: the shortcut buttons named by their row's title with the combination as
#   their description, each before its row's switch; "Self-Hosted Server Settings" a push
#   button that is expandable and opens through its action; the relay address, the Link
#   Sharing paste field, the vault's New Folder name field and the Move To list named; the
#   panel's chips and the Favourites page's two tabs selected while chosen, switched through
#   their action.
# Writes the measures, the dumps and pictures (the main window, each sheet, the Sign In screen)
# to OUTPUT.
#   endtoend_readable_controls.sh WRENMANTLE WRENMANTLE-FAKE-PORTAL OUTPUT [LANGUAGE:SCHEME...]
#   (by default zh_CN:light zh_CN:dark en:light en:dark)
set -euo pipefail
app=$1
fake=$2
output=$3
shift 3
runs=("$@")
[ "${#runs[@]}" -gt 0 ] || runs=(zh_CN:light zh_CN:dark en:light en:dark)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"

e2e_atspi_python "from PIL import ImageGrab"

mkdir -p "$output"
rm -rf "${output:?}"/*
e2e_private_session
unset WAYLAND_DISPLAY
export XDG_SESSION_TYPE=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_window_manager
e2e_store_local_pairing
source "$here/e2e_portal.sh"
"$fake" --no-screenshot --no-global-shortcuts >"$e2e_home/portal.log" 2>&1 &
e2e_pids+=("$!")
wait_until 1 portal_says '^ready$' || fail "the fake portal did not start"
# No system bus, so no discovery daemon: the main window shows its error banner.
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$e2e_home/no-system-bus"

sources=$(cd "$here/../../src/resources/l10n" && pwd)
# The text of the source sentence $1 in the language of this run.
text() {
  "$py" - "$sources/$table" "$1" <<'PY'
import glob, json, os, sys
folder, key = sys.argv[1], sys.argv[2]
found = key
for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
    found = json.load(open(path, encoding="utf-8")).get(key, found)
    if found != key:
        break
print(found)
PY
}
screenshot() { "$py" -c 'import os, sys; from PIL import ImageGrab; ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).save(sys.argv[1])' "$1"; }
# Measures the targets given (screen_contrast.py) in this run's scheme; fails when one is under
# its minimum.
measure() {
  e2e_contrast "$run" "$scheme" "$output/$language" "$@" | tee -a "$output/contrast.txt" ||
    fail "$run: under its minimum"
}
# The line `atspi about` prints for the object named $1 (role $2), once there is one.
about() {
  local found="" deadline=$((SECONDS + e2e_bound))
  while ((SECONDS < deadline)); do
    found=$(atspi about "$app_pid" "$1" "$2" 2>/dev/null | head -n 1 || true)
    [ -n "$found" ] && break
    sleep 0.2
  done
  [ -n "$found" ] || fail "$run: no $2 named '$1'"
  printf '%s\n' "$found" | tee -a "$output/about-$run.txt"
}
# Field $2 (1-based) of the tab-separated line $1.
field() { printf '%s\n' "$1" | cut -f"$2"; }
has_state() { case ",$(field "$1" 4)," in *",$2,"*) return 0 ;; esac; return 1; }
# Whether the object named $1 (role $2) reads as selected.
selected() { has_state "$(atspi about "$app_pid" "$1" "$2" | head -n 1)" selected; }
# Opens the sheet titled $2 with the button named $1 and waits until it is on the screen.
open_sheet() {
  atspi press "$app_pid" "$1" "push button" || fail "$run: no button '$1'"
  wait_until 1 e2e_visible "$2" || fail "$run: the sheet '$2' did not open"
}
# The open Sign In/Register screen (titled $title): its notes in the secondary grey.
# Without a reachable account service it shows the card that says so, under its envelope.
sign_in() {
  local unreachable
  unreachable=$(text 暂时无法连接账户服务)
  measure "signin-subtitle=$title|label|$(text 为你的分享身份添加登录方式。)|4.5" \
    "signin-hint=$title|label|$(text 检查网络后重试，或先关闭此页继续使用。)|4.5" \
    "signin-envelope=$title|label|$unreachable|3|40+16"
}
close_sheet() {
  xdotool windowactivate --sync "$(e2e_find_window "$1")" 2>/dev/null || true
  xdotool key --clearmodifiers Escape
  wait_until 0 e2e_visible "$1" || fail "$run: Escape did not close '$1'"
}

for run in "${runs[@]}"; do
  language=${run%%:*}
  scheme=${run#*:}
  case "$language" in zh_CN) table=zh-Hans ;; zh_TW) table=zh-Hant ;; *) table=${language%%_*} ;; esac
  export LANGUAGE=$language
  mkdir -p "$XDG_CONFIG_HOME/Wrenmantle"
  printf '{"appearance": "%s", "wrenmantle.macSetupGuide.v1": true}\n' "$scheme" \
    >"$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf"
  rm -rf "$XDG_DATA_HOME/Wrenmantle/Vault"
  e2e_start_app "$app"
  close=$(text 关闭)

  # The banner below the page, and its ×.
  banner=$(text "附近设备连接暂不可用：{{0}}")
  measure "banner-text=Wrenmantle|label|${banner%%\{*}*|4.5" \
    "banner-close=Wrenmantle|push button|$(text 关闭错误提示)|3"
  screenshot "$output/main-$language-$scheme.png"
  # The history header's More Actions, on the Clipboard page the window opens with.
  more=$(text 更多操作)
  measure "more-clipboard=Wrenmantle|push button|$more|3"

  # The settings sheets' round ×, and the shortcut rows.
  atspi press "$app_pid" "$(text 设置)" "page tab"
  e2e_wait_for atspi about "$app_pid" "$(text 快捷键)" "push button" || fail "$run: no settings page"
  for sheet in help:使用帮助:使用帮助 feedback:意见反馈:意见反馈 account:账户与安全:账户与安全 \
    relay:管理设备连接:连接公网服务; do
    label=${sheet%%:*}
    opener=$(text "$(echo "$sheet" | cut -d: -f2)")
    title=$(text "${sheet##*:}")
    open_sheet "$opener" "$title"
    measure "close-$label=$title|push button|$close|3"
    screenshot "$output/sheet-$label-$language-$scheme.png"
    if [ "$label" = account ]; then
      # Sign In/Register, a sheet of the account sheet under the same title.
      atspi press "$app_pid" "$(text 登录或注册)" "push button" || fail "$run: no Sign In row"
      wait_until 2 e2e_visible "$title" || fail "$run: Sign In/Register did not open"
      sign_in
      screenshot "$output/signin-$language-$scheme.png"
      xdotool windowactivate --sync "$(xdotool search --onlyvisible --name "^$title\$" | tail -n 1)"
      xdotool key --clearmodifiers Escape
      wait_until 1 e2e_visible "$title" || fail "$run: Escape did not close Sign In/Register"
    fi
    if [ "$label" = relay ]; then
      # The self-hosted section: a push button that says whether it is open, opened by its action.
      toggle=$(about "$(text 自建服务器设置)" "push button")
      has_state "$toggle" expandable && ! has_state "$toggle" expanded ||
        fail "$run: the self-hosted toggle does not read as closed: $toggle"
      [ "$(field "$toggle" 5 | tr "[:upper:]" "[:lower:]")" = press ] || fail "$run: the self-hosted toggle's actions: $toggle"
      atspi press "$app_pid" "$(text 自建服务器设置)" "push button"
      address=$(about "$(text "HTTPS 服务地址")" text)
      toggle=$(about "$(text 自建服务器设置)" "push button")
      has_state "$toggle" expanded || fail "$run: the self-hosted toggle does not read as open: $toggle"
    fi
    close_sheet "$title"
  done

  shortcuts=$(text 快捷键)
  open_sheet "$shortcuts" "$shortcuts"
  measure "shortcut-note=$shortcuts|label|$(text "这个桌面不向 App 提供全局快捷键。请在系统设置的键盘快捷键中绑定命令：{{0}}" | sed 's/{{0}}$//')*|4.5"
  screenshot "$output/sheet-shortcuts-$language-$scheme.png"
  atspi dump "$app_pid" >"$output/atspi-shortcuts-$run.txt"
  # Each row reads its title, then the combination button named by that title, then the switch.
  "$py" - "$output/atspi-shortcuts-$run.txt" "$shortcuts" >"$output/shortcut-rows-$run.txt" <<'PY' ||
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
start = lines.index("('dialog', %r)" % sys.argv[2])
seen = []
for line in lines[start + 1:]:
    if not line.startswith(" "):
        break
    m = re.match(r"\s*\('(label|push button|check box)', '(.*)'\)", line)
    if m:
        seen.append((m.group(1), m.group(2)))
rows = [i for i in range(len(seen) - 2)
        if seen[i][0] == "label" and seen[i + 1] == ("push button", seen[i][1])
        and seen[i + 2] == ("check box", seen[i][1])]
for i in rows:
    print(seen[i][1])
sys.exit(0 if len(rows) == 7 else 1)
PY
    fail "$run: not 7 rows of title, button named by it and switch: $(cat "$output/shortcut-rows-$run.txt")"
  while IFS= read -r title; do
    button=$(about "$title" "push button")
    [[ "$(field "$button" 3)" =~ ^(Ctrl|Alt|Shift|Super)\+ ]] ||
      fail "$run: the button of '$title' does not describe its combination: $button"
  done <"$output/shortcut-rows-$run.txt"
  close_sheet "$shortcuts"

  # The pairing sheet from the empty history.
  atspi press "$app_pid" "$(text 剪贴板)" "page tab"
  pairing=$(text "连接 iPhone")
  open_sheet "$pairing" "$pairing"
  measure "close-pairing=$pairing|push button|$close|3"
  close_sheet "$pairing"

  # The history panel: its chosen chip and its search field; the chips say which is chosen.
  timeout "$e2e_bound" "$app" --action history-panel 2>>"$e2e_home/action.log" || fail "$run: --action history-panel failed"
  panel=$(text 剪贴板历史)
  wait_until 1 e2e_visible "$panel" || fail "$run: the history panel did not show"
  measure "panel-chip=$panel|page tab|$(text 全部)|4.5" "panel-search=$panel|text|$(text 搜索记录)|4.5"
  screenshot "$output/panel-$language-$scheme.png"
  has_state "$(about "$(text 全部)" "page tab")" selected || fail "$run: the chip All is not selected"
  atspi press "$app_pid" "$(text 文字)" "page tab"
  e2e_wait_for selected "$(text 文字)" "page tab" || fail "$run: the chip Text was not chosen"
  about "$(text 文字)" "page tab" >/dev/null
  ! selected "$(text 全部)" "page tab" || fail "$run: the chip All stays selected"
  timeout "$e2e_bound" "$app" --action history-panel 2>>"$e2e_home/action.log" || fail "$run: --action history-panel failed"
  wait_until 0 e2e_visible "$panel" || fail "$run: the history panel did not hide"

  # The Favourites page: its two tabs; the vault's New Folder field and the Move To list.
  atspi press "$app_pid" "$(text 收藏)" "page tab"
  files=$(text 已存文件)
  clips=$(text 剪贴板收藏)
  has_state "$(about "$files" "page tab")" selected || fail "$run: Files does not read as chosen"
  atspi press "$app_pid" "$clips" "page tab"
  e2e_wait_for selected "$clips" "page tab" || fail "$run: Clips was not chosen"
  about "$clips" "page tab" >/dev/null
  ! selected "$files" "page tab" || fail "$run: Files stays selected"
  # The favourite clips' history header and its More Actions.
  measure "more-favourites=Wrenmantle|push button|$more|3"
  atspi press "$app_pid" "$files" "page tab"
  read -r x y < <(atspi where "$app_pid" "$(text 添加或管理收藏)" "push button")
  xdotool mousemove "$x" "$y" click 1
  sleep 0.5
  xdotool key --clearmodifiers Down Return # its first item, New Folder
  folder=$(text 新建文件夹)
  wait_until 1 e2e_visible "$folder" || fail "$run: New Folder did not open"
  about "$folder" text >/dev/null
  xdotool type --delay 40 Alpha
  xdotool key --clearmodifiers Return
  wait_until 0 e2e_visible "$folder" || fail "$run: the folder was not saved"
  e2e_wait_for atspi where "$app_pid" Alpha "list item" || fail "$run: no folder row"
  read -r x y < <(atspi where "$app_pid" Alpha "list item")
  xdotool mousemove "$x" "$y" click 3
  sleep 0.5
  xdotool key --clearmodifiers Down Down Down Return # Export, Rename, Move to Folder
  move=$(text 移动到)
  wait_until 1 e2e_visible "$move" || fail "$run: Move To did not open"
  about "$move" list >/dev/null
  close_sheet "$move"

  # The Link Sharing sheet's paste field.
  atspi press "$app_pid" "$(text 分享)" "page tab"
  links=$(text 链接分享)
  e2e_wait_for atspi about "$app_pid" "$links" "push button"
  open_sheet "$links" "$links"
  paste=$(about "$(text 打开收到的链接)" text)
  [ "$(field "$paste" 3)" = "$(text 粘贴完整分享链接)" ] || fail "$run: the paste field's description: $paste"
  close_sheet "$links"

  e2e_stop_app
  echo "$run: every control measured and named"
done
echo "contrast (pictures in $output):"
cut -f1-3 "$output/contrast.txt"
