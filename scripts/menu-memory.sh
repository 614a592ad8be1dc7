#!/usr/bin/env bash
# Menus opened and closed many times on the real program: a history row's context menu (right
# click, then Escape) and the Favourites page's "Add or Manage Favourites" menu (click, then
# Escape), WM_MENU_ROUNDS times each (600 when not set). Prints the program's resident memory every
# 100 rounds, and ends with 1 when memory after the last round of a menu is more than 300 kB
# above memory after its round 100: a menu that leaves something behind at each opening grows
# the program with every round.
#   [WM_MENU_ROUNDS=N] scripts/menu-memory.sh [BUILD-FOLDER]
set -euo pipefail
rounds=${WM_MENU_ROUNDS:-600}
export WM_SESSION_WINDOW_MANAGER=${WM_SESSION_WINDOW_MANAGER:-openbox}
source "$(dirname "${BASH_SOURCE[0]}")/real-program-session.sh"
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 2; }

start_program_recording

fail() { echo "FAILED: $*"; echo "--- program:"; tail -n 20 "$e2e_home/out.log" 2>/dev/null || true; exit 1; }
# The program's menus on screen: its windows that the window manager does not frame
# (override-redirect), less its tooltips.
menus() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' || continue
    xprop -id "$w" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_TOOLTIP' || echo "$w"
  done | wc -l
}
# Each click comes half a second after the last menu went, as a hand's would. A click sent as
# soon as the menu's window was gone sometimes opened a menu that closed again at once (21 in
# 600 rounds of the row menu on a loaded machine); the same click made again opened it. A click
# that opened no menu in 10 s is made once more, and counted; one that opens none twice ends the
# run.
clicks_again=0
# Opens a menu with the pointer button $3 at $1 $2 and waits for it, then closes it with Escape
# and waits for it to go.
open_and_close() {
  sleep 0.5
  xdotool mousemove "$1" "$2" click "$3"
  if ! e2e_bound=10 wait_until 1 menus 2>/dev/null; then
    clicks_again=$((clicks_again + 1))
    echo "no menu 10 s after a click at $1 $2; clicking again (windows: $(xdotool search --onlyvisible --pid "$app_pid" | wc -l))"
    xdotool mousemove "$1" "$2" click "$3"
    wait_until 1 menus || fail "no menu opened at $1 $2"
  fi
  xdotool key --clearmodifiers Escape
  wait_until 0 menus || fail "Escape did not close the menu"
}
# Runs ROUNDS rounds of open_and_close at $2 $3 with button $4 for the menu named $1; fails when
# memory grew by more than 300 kB from round 100 to the last.
measure() {
  memory_rounds "$1" "$rounds" 100 open_and_close "$2" "$3" "$4"
  echo "$1: clicks made again so far: $clicks_again"
  [ -z "$grew" ] || [ "$grew" -le 300 ] || fail "$1: memory grew by $grew kB after round 100"
}

# A history row: a copied text, recorded.
printf 'a row for its context menu\nand a second line' | xclip -selection clipboard -i
wait_until 'a row for its context menu' e2e_first_title || fail "the copy was not recorded"
row=""
for _ in $(seq 100); do
  row=$(atspi rows "$app_pid" 2>/dev/null | grep -m1 -F 'a row for its context menu' || true)
  [ -n "$row" ] && break
  sleep 0.2
done
[ -n "$row" ] || fail "no history row reads the copied text"
read -r x y < <(atspi where "$app_pid" "$row" "list item") || fail "the row is not on screen"
measure "history row menu" "$x" "$y" 3

# The Favourites page's add menu.
atspi press "$app_pid" "收藏" "page tab" >/dev/null || fail "no Favourites tab"
e2e_wait_for atspi where "$app_pid" "添加或管理收藏" "push button" || fail "the Favourites page did not show"
read -r x y < <(atspi where "$app_pid" "添加或管理收藏" "push button")
measure "favourites add menu" "$x" "$y" 1

e2e_stop_app
echo "ended with 0 after SIGTERM"
