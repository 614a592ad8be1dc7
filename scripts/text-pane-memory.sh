#!/usr/bin/env bash
# The main window's text pane over many large texts, on the real program: twelve different 3 MB
# texts copied in another program while the main window shows (each one the pane then shows),
# then four older entries selected with the pointer. Prints the program's resident memory after
# each step, and ends with 1 when memory after the last step is more than 60 MB above memory
# after the fourth copy: a pane that keeps what it showed grows with every text.
#   scripts/text-pane-memory.sh [BUILD-FOLDER]
set -euo pipefail
export WM_SESSION_WINDOW_MANAGER=${WM_SESSION_WINDOW_MANAGER:-openbox}
source "$(dirname "${BASH_SOURCE[0]}")/real-program-session.sh"
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 2; }

start_program_recording

fail() { echo "FAILED: $*"; echo "--- program:"; tail -n 20 "$e2e_home/out.log" 2>/dev/null || true; exit 1; }

echo "start: $(e2e_settled_memory MB) MB"
for i in $(seq 12); do
  title="large text $i"
  python3 - "$title" >"$e2e_home/text" <<'PY'
import sys
line = sys.argv[1] + ", a line of a text of three megabytes\n"
sys.stdout.write(sys.argv[1] + "\n" + (line * (3_000_000 // len(line)))[: 3_000_000 - len(sys.argv[1]) - 1])
PY
  xclip -selection clipboard -i <"$e2e_home/text" >/dev/null 2>&1
  wait_until "$title" e2e_first_title || fail "'$title' was not recorded"
  after=$(e2e_settled_memory MB)
  echo "copy $i: $after MB"
  if [ "$i" -eq 4 ]; then fourth=$after; fi
done

# A row reads as its text's first line, then its source: the row of the text titled $1.
row_named() { atspi rows "$app_pid" 2>/dev/null | grep -m1 -F "$1," || true; }
for i in 2 5 8 11; do
  title="large text $i"
  row=""
  for _ in $(seq 100); do row=$(row_named "$title"); [ -n "$row" ] && break; sleep 0.2; done
  [ -n "$row" ] || fail "no history row reads '$title'"
  # The list scrolls with the wheel over it: up to its top, then down until the row shows.
  list=${list:-$(atspi where "$app_pid" "$(row_named "large text 12")" "list item")}
  xdotool mousemove ${list% *} ${list#* } click --repeat 20 4
  for _ in $(seq 20); do
    sleep 0.3
    where=$(atspi where "$app_pid" "$row" "list item" 2>/dev/null) && break
    xdotool click 5
  done
  [ -n "$where" ] || fail "the row of '$title' is not on screen"
  xdotool mousemove ${where% *} ${where#* } click 1
  echo "selected '$title': $(e2e_settled_memory MB) MB"
done

last=$(e2e_settled_memory MB)
echo "after the fourth copy $fourth MB, after the last step $last MB: grew $((last - fourth)) MB"
[ $((last - fourth)) -le 60 ] || fail "memory grew by $((last - fourth)) MB after the fourth copy"
e2e_stop_app
echo "ended with 0 after SIGTERM"
