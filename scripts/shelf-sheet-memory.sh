#!/usr/bin/env bash
# The quick shelf and a Settings sheet opened and closed many times on the real program: the
# shelf shown and hidden by `wrenmantle --action quick-shelf` (twice a round), then the Settings
# page's Theme Colours sheet opened with a click on its row and closed with Escape,
# WM_SHELF_SHEET_ROUNDS times each (250 when not set). Prints the program's resident memory every
# 50 rounds; once both are measured, ends with 1 when memory after the last round of either is
# more than 600 kB above memory after its round 50: a window that leaves something behind at each
# opening grows the program with every round.
#   [WM_SHELF_SHEET_ROUNDS=N] scripts/shelf-sheet-memory.sh [BUILD-FOLDER]
set -euo pipefail
rounds=${WM_SHELF_SHEET_ROUNDS:-250}
export WM_SESSION_WINDOW_MANAGER=${WM_SESSION_WINDOW_MANAGER:-openbox}
source "$(dirname "${BASH_SOURCE[0]}")/real-program-session.sh"

start_program_recording

fail() { echo "FAILED: $*"; echo "--- program:"; tail -n 20 "$e2e_home/out.log" 2>/dev/null || true; exit 1; }

# Runs `wrenmantle --action quick-shelf` on the running program (bounded); fails unless it ended
# with 0. The command only hands the action over: it does not join the accessibility bus, which
# the script asks only about the running program.
shelf_action() {
  local status=0
  timeout "$e2e_bound" env -u QT_LINUX_ACCESSIBILITY_ALWAYS_ON "$app" --action quick-shelf \
    >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "'--action quick-shelf' ended with $status"
}
shelf_round() {
  shelf_action
  wait_until 1 e2e_visible 暂存台 || fail "quick-shelf did not show the shelf"
  shelf_action
  wait_until 0 e2e_visible 暂存台 || fail "quick-shelf again did not hide the shelf"
}

# The Theme Colours sheet: its row clicked half a second after the last sheet went, as a hand's
# would; Escape once the sheet has the keyboard.
active_name() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
sheet_round() {
  sleep 0.5
  xdotool mousemove "$palette_x" "$palette_y" click 1
  wait_until 1 e2e_visible 主题配色 || fail "no Theme Colours sheet after a click on its row"
  wait_until 主题配色 active_name || fail "the Theme Colours sheet did not take the keyboard"
  xdotool key --clearmodifiers Escape
  wait_until 0 e2e_visible 主题配色 || fail "Escape did not close the Theme Colours sheet"
}

# Runs the rounds of the command $2 for the window named $1; counts it in `grown` when memory
# grew by more than 600 kB from round 50 to the last.
grown=()
measure() {
  memory_rounds "$1" "$rounds" 50 "$2"
  [ -z "$grew" ] || [ "$grew" -le 600 ] || grown+=("$1: memory grew by $grew kB after round 50")
}

measure "quick shelf" shelf_round

# Asked until the program is on the accessibility bus (a few seconds after its start it was not).
e2e_wait_for atspi press "$app_pid" "设置" "page tab" || fail "no Settings tab"
e2e_wait_for atspi where "$app_pid" "主题配色" "push button" || fail "the Settings page did not show"
read -r palette_x palette_y < <(atspi where "$app_pid" "主题配色" "push button")
measure "theme colours sheet" sheet_round

e2e_stop_app
echo "ended with 0 after SIGTERM"
[ "${#grown[@]}" -eq 0 ] || { printf 'FAILED: %s\n' "${grown[@]}"; exit 1; }
