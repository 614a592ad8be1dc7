#!/usr/bin/env bash
# The quick shelf's header buttons ("截取区域", "打开 Wrenmantle", "关闭") read against the
# header in every way the real program becomes light or dark, measured on the screen of the test
# display: light stored; switched to Dark in Settings (over AT-SPI) while the shelf is open;
# started with Dark stored; following the desktop through the portal's colour scheme
# (wrenmantle-fake-portal's Settings), light at start and then switched to dark, and dark at
# start. Each button must stand at least 3:1 from the header (screen_contrast.py: what the core of
# its symbol reaches against the colour around it). Writes, for each case, a picture of each
# button with the header around it, and the measures to OUTPUT.
#   endtoend_shelf_appearance.sh WRENMANTLE WRENMANTLE-FAKE-PORTAL OUTPUT
set -euo pipefail
app=$1
fake=$2
output=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"

e2e_atspi_python "from PIL import ImageGrab"

mkdir -p "$output"
rm -rf "${output:?}"/*
e2e_private_session
e2e_window_manager
export LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_store_local_pairing

source "$here/e2e_portal.sh"
conf="$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf"
# Stores the appearance preference $1 while the program is not running (the guide is done).
store_appearance() {
  mkdir -p "$(dirname "$conf")"
  "$py" - "$conf" "$1" <<'PY'
import json, os, sys
path, value = sys.argv[1], sys.argv[2]
settings = json.load(open(path)) if os.path.exists(path) else {}
settings["appearance"] = value
settings["wrenmantle.macSetupGuide.v1"] = True
json.dump(settings, open(path, "w"))
PY
}
stored_appearance() { "$py" -c 'import json,sys; print(json.load(open(sys.argv[1])).get("appearance", ""))' "$conf"; }
open_shelf() {
  timeout "$e2e_bound" "$app" --action quick-shelf 2>"$e2e_home/action.err" ||
    fail "'--action quick-shelf' failed: $(cat "$e2e_home/action.err")"
  wait_until 1 e2e_visible 暂存台 || fail "the shelf did not show"
}
# Measures the header of the open shelf as case $1 once it is drawn in scheme $2 ("light" or
# "dark"; the program redraws on its own time).
measure() {
  e2e_contrast "$1" "$2" "$output/$1" "capture=暂存台|push button|截取区域|3" \
    "open=暂存台|push button|打开 Wrenmantle|3" "close=暂存台|push button|关闭|3" |
    tee -a "$output/contrast.txt" ||
    fail "$1: a header button is under 3:1 against its background"
}

# A desktop whose portal says light.
"$fake" --no-screenshot --no-global-shortcuts --color-scheme 2 >"$e2e_home/portal.log" 2>&1 &
e2e_pids+=("$!")
wait_until 1 portal_says '^ready$' || fail "the fake portal did not start"

# Light stored, then Dark chosen in Settings while the shelf stays open.
store_appearance light
e2e_start_app "$app"
open_shelf
measure light light
atspi press "$app_pid" "设置"
e2e_wait_for atspi press "$app_pid" "深色" || fail "no Dark segment in the settings"
wait_until dark stored_appearance || fail "Dark was not stored"
[ "$(e2e_visible 暂存台)" = 1 ] || fail "the shelf closed when Dark was chosen"
measure switched-to-dark dark
atspi press "$app_pid" "浅色"
wait_until light stored_appearance || fail "Light was not stored"
measure switched-back-to-light light
e2e_stop_app

# Dark stored when the program starts.
store_appearance dark
e2e_start_app "$app"
open_shelf
measure dark-stored dark
e2e_stop_app

# Following the desktop: light, then the desktop switches to dark while the shelf is open.
store_appearance system
e2e_start_app "$app"
open_shelf
measure desktop-light light
control SetColorScheme uint32:1
wait_until 1 portal_says '^SetColorScheme 1$' || fail "the portal did not switch"
measure desktop-turned-dark dark
e2e_stop_app

# A desktop that is dark when the program starts.
control SetColorScheme uint32:1
e2e_start_app "$app"
open_shelf
measure dark-desktop dark
e2e_stop_app
echo "every header button stands at least 3:1 from its background (pictures in $output)"
