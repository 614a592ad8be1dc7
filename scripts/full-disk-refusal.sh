#!/usr/bin/env bash
# The real program on a full disk: a clip it cannot keep is refused and changes nothing the user
# can see (the clipboard) and nothing in its data folder. Needs root (it mounts a small tmpfs).
#   scripts/full-disk-refusal.sh [BUILD_DIR]        (BUILD_DIR: build)
#
# A 4 MiB tmpfs is mounted as the private XDG_DATA_HOME; the program runs there with a
# local-network pairing (private home, XDG folders, runtime folder, session bus and keyring) on
# the test session's display (started through scripts/with-test-session.sh when needed). After
# 40 clips the ledger is several pages long. Then, twice:
#   ledger   the disk is filled up to two free pages: the clip's own files fit, the ledger does not
#   store    the disk is filled completely: not even the clip's files fit
# a clip is sent and must not be accepted; the clipboard must still hold what another program
# put there and "Wrenmantle/" must hold the same names, sizes, modes and bytes as before, and
# the main window must say that a clip could not be received (its error banner, read over
# AT-SPI). Last, with the space free again, a clip is accepted and put on the clipboard, and the
# banner is gone. The main window is photographed in English after each step:
# BUILD_DIR/test-output/full-disk-{ledger,store,store-devices,room-again}.png.
set -euo pipefail
source "$(dirname "$0")/real-program-session.sh"
[ "$(id -u)" -eq 0 ] || { echo "needs root to mount a tmpfs" >&2; exit 2; }
peers="$root/tests/app/lanpeers.py"

mkdir "$e2e_home/data"
mount -t tmpfs -o size=4m,mode=700 tmpfs "$e2e_home/data"
trap 'umount -l "$e2e_home/data" 2>/dev/null || true; e2e_cleanup' EXIT
e2e_private_session
e2e_window_manager
export LANGUAGE=en QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
e2e_store_local_pairing
e2e_start_app "$app"
data="$XDG_DATA_HOME/Wrenmantle"
output="$build/test-output"
mkdir -p "$output"

e2e_dismiss_guide 'Welcome to Wrenmantle' || exit 1

# How often a screen reader finds the sentence receiving failures begin with ("unread" while
# the program is not yet on the accessibility bus).
refusals_shown() {
  local dump
  dump=$(timeout 60 /usr/bin/python3 "$root/tests/app/atspi_history.py" dump "$app_pid") ||
    { echo unread; return; }
  grep -c 'One shared item could not be received' <<<"$dump" || true
}
refusal_shown() { case $(refusals_shown) in unread | 0) return 1 ;; esac; }
photograph() { # NAME
  local main
  main=$(e2e_find_window Wrenmantle)
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$main")"
  /usr/bin/python3 -c 'import sys; from PIL import ImageGrab; x, y, w, h = map(int, sys.argv[1:5]); ImageGrab.grab(bbox=(x, y, x + w, y + h)).save(sys.argv[5])' \
    "$X" "$Y" "$WIDTH" "$HEIGHT" "$output/full-disk-$1.png"
  echo "picture: $output/full-disk-$1.png"
}

for n in $(seq 1 40); do
  python3 "$peers" halfclose "$port" "$pairing" "history clip $n" >/dev/null ||
    { echo "clip $n was not accepted"; cat "$e2e_home/out.log"; exit 1; }
done

snapshot() {
  (cd "$data" && find . -printf '%p %y %s %m\n' | sort &&
    find . -type f -print0 | sort -z | xargs -0 sha256sum)
}
clipboard() { timeout 20 xclip -selection clipboard -t UTF8_STRING -o 2>/dev/null || true; }
free_bytes() { df --output=avail -B1 "$XDG_DATA_HOME" | tail -n 1 | tr -d ' '; }

for case in ledger store; do
  marker="copied by another program before the $case case $RANDOM"
  printf '%s' "$marker" | xclip -selection clipboard -i
  wait_until "$marker" clipboard
  leave=0
  [ "$case" = ledger ] && leave=8192
  fallocate -l $(($(free_bytes) - leave)) "$XDG_DATA_HOME/filler"
  before=$(snapshot)
  ledger_bytes=$(stat -c %s "$data/receiver-ledger.json")
  answer=$(python3 "$peers" halfclose "$port" "$pairing" "clip on a full disk ($case)" || true)
  after=$(snapshot)
  held=$(clipboard)
  echo "$case case: free before sending $leave bytes, ledger $ledger_bytes bytes, answer '$answer'"
  [ "$answer" != accepted ] || { echo "the clip was accepted on a full disk"; exit 1; }
  [ "$held" = "$marker" ] || { echo "clipboard now holds '$held', expected '$marker'"; exit 1; }
  if [ "$before" != "$after" ]; then
    echo "the data folder changed:"; diff <(echo "$before") <(echo "$after") || true; exit 1
  fi
  kill -0 "$app_pid" || { echo "the program ended"; cat "$e2e_home/out.log"; exit 1; }
  echo "$case case: clipboard and data folder as they were ($(echo "$after" | grep -c ' f ') files)"
  e2e_wait_for refusal_shown || { echo "the window does not say that the clip was refused"; exit 1; }
  echo "$case case: the window says that a clip could not be received"
  photograph "$case"
  if [ "$case" = store ]; then # the same banner under the devices pane
    timeout 60 /usr/bin/python3 -W ignore::DeprecationWarning "$root/tests/app/atspi_history.py" press "$app_pid" Devices
    photograph store-devices
    timeout 60 /usr/bin/python3 -W ignore::DeprecationWarning "$root/tests/app/atspi_history.py" press "$app_pid" Clipboard
  fi
  rm "$XDG_DATA_HOME/filler"
done

text="clip after the disk has room again $RANDOM"
answer=$(python3 "$peers" halfclose "$port" "$pairing" "$text" || true)
[ "$answer" = accepted ] || { echo "with room again the clip was answered '$answer'"; exit 1; }
wait_until "$text" clipboard
[ "$(e2e_first_title)" = "$text" ] || { echo "the clip is not first in the history"; exit 1; }
wait_until 0 refusals_shown || { echo "the refusal is still shown after a clip was accepted"; exit 1; }
photograph room-again
e2e_stop_app
echo "with room again: accepted, first in the history and on the clipboard, no refusal shown"
