#!/usr/bin/env bash
# The real program receives a text of one user-perceived character of about 1 MB (a letter and
# half a million combining accents) from an independent phone while its window and the history
# panel show the newest clip. The clip reaches the clipboard whole, the
# program keeps answering (an ordinary clip's receipt within WM_E2E_ANSWER_MS, 1000 by default),
# ends with status 0 on SIGTERM, and does all of it again when it starts with that clip newest.
#   endtoend_long_character.sh WRENMANTLE [BYTES]
set -euo pipefail
shopt -s inherit_errexit
app=$1
bytes=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
python3 -c 'import cryptography' 2>/dev/null || { echo "needs python3-cryptography; skipped"; exit 77; }
answer_ms=${WM_E2E_ANSWER_MS:-1000}

source "$here/e2e_desktop.sh"
e2e_private_session
e2e_store_local_pairing

send() { # clusterpeer.py arguments after the port and pairing; prints the receipt's milliseconds
  local reply
  reply=$(python3 "$here/clusterpeer.py" "$port" "$pairing" "$@") || { echo "phone: $reply" >&2; return 1; }
  echo "${reply#accepted }"
}

# An ordinary clip answered in time and newest in the history.
ordinary() {
  local text="ordinary $RANDOM$RANDOM" ms
  ms=$(send text "$text")
  if [ "$ms" -gt "$answer_ms" ]; then
    echo "an ordinary clip took $ms ms to be answered ($1)" >&2; cat "$e2e_home/out.log" >&2; exit 1
  fi
  [ "$(e2e_first_title)" = "$text" ] || { echo "'$text' is not the newest clip ($1)" >&2; exit 1; }
  echo "$ms"
}

# The long clip, whole on the clipboard.
long_clip() {
  local ms clipboard_sum
  ms=$(TEXT_OUT="$e2e_home/long.txt" send cluster "$bytes" "$1")
  clipboard_sum=$(timeout 60 xclip -selection clipboard -t UTF8_STRING -o | sha256sum)
  if [ "$clipboard_sum" != "$(sha256sum <"$e2e_home/long.txt")" ]; then
    echo "the clipboard does not hold the whole long text" >&2; exit 1
  fi
  echo "$ms"
}

show_panel() {
  "$app" --action history-panel >>"$e2e_home/action.log" 2>&1
  sleep 1
}

e2e_start_app "$app"
long_ms=$(long_clip a)
sleep 1 # the window draws the new clip meanwhile
show_panel
first_ms=$(ordinary "with the long clip shown")
second_long_ms=$(long_clip b)
sleep 1
e2e_stop_app

# Started again with the long clip newest in the history.
started=$(date +%s%N)
e2e_start_app "$app"
start_ms=$(( ($(date +%s%N) - started) / 1000000 ))
sleep 1
show_panel
restart_ms=$(ordinary "after a restart")
e2e_stop_app
echo "long clip ($bytes bytes) answered in $long_ms ms and $second_long_ms ms; ordinary clips" \
  "answered in $first_ms ms and, after a restart ($start_ms ms to the window and listener)," \
  "in $restart_ms ms; status 0 on SIGTERM both times"
