#!/usr/bin/env bash
# Programs that hold the clipboard and serve it badly must not hold the real program up. With
# recording on and a stored local-network pairing, each of these takes the clipboard in turn
# (wrenmantle-hostile-clipboard-owner): one that never answers, ten of them in a row, one that
# lists its formats but hands none over, one that dies in the middle of a transfer, one that
# offers 20,000 formats. Once the program has asked each for its content, a clip from an
# independent phone (lanpeers.py) must get its receipt and `wrenmantle --action main-window`
# must end. Neither may have waited for the owner: every conversion the owners were asked for
# came from the program's reader (its own connection and thread), none through Qt's clipboard,
# which waits on the window thread (up to 5 s) for each answer. That is told by the window the
# owner was asked to answer to, not by how long the answers took: on a loaded machine a command
# can take as long as a held-up one. An ordinary copy after them (xclip) is recorded, once. Then
# an owner takes the clipboard back every millisecond, from 3 s before a phone clip until 3 s
# after its receipt (the program's own write can be refused then): its last copy and an ordinary
# copy after it are each recorded once. Prints every time measured.
#   endtoend_hostile_clipboard.sh WRENMANTLE HOSTILE-OWNER
set -euo pipefail
app=$1
owner=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
command -v xclip >/dev/null || { echo "xclip is not installed; skipped"; exit 77; }
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_store_local_pairing
e2e_recording_on
e2e_start_app "$app"

fail() { echo "$*"; echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Every hostile owner taken: its arguments, output and process.
hostile_modes=()
hostile_outs=()
hostile_pids=()
# Takes the clipboard with a hostile owner (its arguments).
take_hostile() {
  e2e_take_clipboard "$@"
  hostile_modes+=("$*")
  hostile_outs+=("$owner_out")
  hostile_pids+=("${e2e_pids[-1]}")
}
# Waits until the program has asked the owner taken last for its content: what follows happens
# while the program reads it.
wait_until_asked() {
  e2e_wait_for grep -q '^request ' "$owner_out" ||
    fail "the program did not ask the owner (${hostile_modes[-1]}) for its content"
}
# The conversions the owner whose output is $1 was asked for, one a line: "TARGET WINDOW NAME".
asked() {
  awk '/^request / { target = $2 } /^requested by / { $1 = $2 = ""; print target $0 }' "$1"
}
# A clip from the phone; prints the receipt's answer and how long it took. The phone times it
# from the connection to the checked receipt: the interpreter's start (over a second through
# some Python installations' wrappers) is not the program's wait.
deliver_phone_clip() {
  python3 - "$here" "$port" "$pairing" "$1" <<'PY' || true
import json, sys, time
sys.path.insert(0, sys.argv[1])
import lanpeers
packet, key = lanpeers.seal_clip(json.loads(sys.argv[3]), sys.argv[4])
start = time.monotonic()
status = lanpeers.deliver(int(sys.argv[2]), packet, key, half_close=True)
print({1: "accepted", 0: "refused", None: "no-receipt"}[status], round((time.monotonic() - start) * 1000))
PY
}

# A clip from the phone; fails unless its receipt says accepted.
phone_clip() {
  local answer took
  read -r answer took < <(deliver_phone_clip "$1")
  echo "  phone clip '$1': $answer after $took ms"
  [ "$answer" = accepted ] || fail "the phone clip '$1' was not accepted: $answer"
}

# `wrenmantle --action main-window` on the running program; fails unless it ends with 0.
main_window_action() {
  local started took status=0
  started=$(now_ms)
  timeout "$e2e_bound" "$app" --action main-window >/dev/null 2>&1 || status=$?
  took=$(($(now_ms) - started))
  echo "  --action main-window: exit $status after $took ms"
  [ "$status" -eq 0 ] || fail "--action main-window ended with $status"
}

# The program's own start-up (the first command after it) is not what is measured here.
timeout "$e2e_bound" "$app" --action main-window >/dev/null 2>&1 || true

echo "nothing in the way:"
phone_clip "phone clip with an ordinary clipboard"
echo "an owner that never answers:"
take_hostile never
wait_until_asked
phone_clip "phone clip beside a silent owner"
take_hostile never
wait_until_asked
main_window_action

echo "ten of them in a row:"
for _ in $(seq 10); do take_hostile never; done
wait_until_asked
phone_clip "phone clip after ten silent owners"
main_window_action

for mode in targets-only dies-mid-incr "formats 20000 twenty-thousand-formats"; do
  echo "an owner of mode '$mode':"
  # shellcheck disable=SC2086 # the mode's words are its arguments
  take_hostile $mode
  wait_until_asked
  phone_clip "phone clip beside '$mode'"
  # shellcheck disable=SC2086
  take_hostile $mode
  wait_until_asked
  main_window_action
done

copy="an ordinary copy after the hostile owners"
started=$(now_ms)
printf '%s' "$copy" | xclip -selection clipboard -i >/dev/null 2>&1
wait_until "$copy" e2e_first_title || fail "the ordinary copy was not recorded"
echo "the ordinary copy recorded after $(($(now_ms) - started)) ms"
# Time for a second entry, were the copy to be recorded twice.
sleep 2
count=$(e2e_entries_titled "$copy")
[ "$count" -eq 1 ] || fail "the ordinary copy is in the history $count times"
echo "the ordinary copy is in the history once"

# Every hostile owner has lost the clipboard by now and ends, a silent one too: its output holds
# all it was asked for. A conversion asked through Qt's clipboard is one the program's window
# thread waited for: whatever came to the program meanwhile (a receipt, a command) was held up,
# however fast the machine.
for i in "${!hostile_pids[@]}"; do
  e2e_wait_for sh -c "! kill -0 ${hostile_pids[$i]} 2>/dev/null" ||
    fail "the hostile owner (${hostile_modes[$i]}) did not end once it lost the clipboard"
done
readings=0
held=()
for i in "${!hostile_outs[@]}"; do
  while read -r target window name; do
    if [ "$name" = '"Qt Clipboard Requestor Window"' ]; then
      held+=("${hostile_modes[$i]}: $target (window $window)")
    else
      readings=$((readings + 1))
    fi
  done < <(asked "${hostile_outs[$i]}")
done
if [ "${#held[@]}" -gt 0 ]; then
  fail "held up: the program's window thread asked hostile owners through Qt's clipboard and waited for their answers: $(printf '%s; ' "${held[@]}")"
fi
echo "the ${#hostile_outs[@]} hostile owners were asked $readings times, every time by the program's reader, never through Qt's clipboard"

# Our own write can be refused by the server while another program takes the clipboard at the
# same moment ("QXcbClipboard::setMimeData: Cannot set X11 selection owner"); whatever came of
# it, the copies after it are recorded.
echo "an owner that takes the clipboard back every millisecond, a phone clip 3 s in:"
churn_out="$e2e_home/churn.$RANDOM"
churn_end="$e2e_home/churn-end.$RANDOM"
final="the churning owner's last copy"
"$owner" churn "$churn_end" "churning" "$final" >"$churn_out" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for grep -q '^owning$' "$churn_out" || fail "the churning owner did not take the clipboard"
sleep 3
read -r answer took < <(deliver_phone_clip "phone clip beside a churning owner")
echo "  phone clip beside a churning owner: $answer after $took ms"
[ "$answer" != no-receipt ] || fail "the phone clip beside the churning owner got no receipt"
# The owner's last copy comes only after the phone clip. A clip the phone makes after that copy
# is the newest and rightly goes onto the clipboard and to the top of the history; on a loaded
# machine the phone's start alone can take longer than a churn of fixed length.
sleep 3
touch "$churn_end"
e2e_wait_for grep -q '^final$' "$churn_out" || fail "the churning owner did not end its churn"
wait_until "$final" e2e_first_title || fail "the churning owner's last copy was not recorded"
after_churn="an ordinary copy after the churn"
printf '%s' "$after_churn" | xclip -selection clipboard -i >/dev/null 2>&1
wait_until "$after_churn" e2e_first_title || fail "the ordinary copy after the churn was not recorded"
sleep 2
for title in "$final" "$after_churn"; do
  count=$(e2e_entries_titled "$title")
  [ "$count" -eq 1 ] || fail "'$title' is in the history $count times"
done
refusals=$(grep -c "Cannot set X11 selection owner" "$e2e_home/out.log" || true)
echo "  writes of the program the server refused: $refusals; both copies after the churn recorded once"
e2e_stop_app
