#!/usr/bin/env bash
# The real program's listener under a hostile neighbour: 32 idle connections that come back
# whenever they are closed and a sender that trickles its length. A real `wrenmantle-phone send`
# still gets its receipt (well inside the tool's own 12 s), an independent phone that
# half-closes after its frame gets its receipt too, and once the neighbour leaves, the program's
# descriptors and memory are back where they started.
#   endtoend_lan_hostile.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)
python3 -c 'import cryptography' 2>/dev/null || { echo "needs python3-cryptography; skipped"; exit 77; }

source "$here/e2e_desktop.sh"
e2e_private_session
e2e_store_local_pairing
e2e_start_app "$app"

fds() { find "/proc/$app_pid/fd" -mindepth 1 -maxdepth 1 | wc -l; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$app_pid/status"; }

send_text() { # prints the milliseconds the phone tool took
  local text=$1 started elapsed
  started=$(date +%s%N)
  if ! LANGUAGE=zh_CN "$phone" send --link "$link" --host 127.0.0.1 --port "$port" --local-only \
       --text "$text" >"$e2e_home/phone.log" 2>&1; then
    echo "the phone tool failed" >&2; cat "$e2e_home/phone.log" >&2; exit 1
  fi
  elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
  grep -q '"via":"local"' "$e2e_home/phone.log" || { cat "$e2e_home/phone.log" >&2; exit 1; }
  [ "$(e2e_first_title)" = "$text" ] || { echo "'$text' is not the newest clip" >&2; exit 1; }
  echo "$elapsed"
}

start_attack() {
  rm -f "$e2e_home/attack.ready"
  python3 "$here/lanpeers.py" attack "$port" "$e2e_home/attack.ready" &
  attacker=$!
  e2e_pids+=("$attacker")
  e2e_wait_for test -e "$e2e_home/attack.ready" || true
  [ -e "$e2e_home/attack.ready" ] || { echo "the attackers did not connect"; exit 1; }
  sleep 3 # the idle ones churn and the trickling one is cut at the header deadline meanwhile
}
stop_attack() {
  kill -TERM "$attacker"
  wait "$attacker" || true
}
fds_at_most() { [ "$(fds)" -le "$1" ]; }
# Waits until the descriptors are back at $1; true when they are.
fds_back_to() { e2e_wait_for fds_at_most "$1"; }

send_text "warm-up $RANDOM" >/dev/null
sleep 1

# Round 1: the real phone and a half-closing phone deliver while the neighbour attacks.
start_attack
ms=$(send_text "在攻击下发送 $RANDOM$RANDOM")
half_text="half-closed $RANDOM$RANDOM"
half=$(python3 "$here/lanpeers.py" halfclose "$port" "$pairing" "$half_text") || true
[ "$half" = accepted ] || { echo "half-closing sender: $half"; exit 1; }
[ "$(e2e_first_title)" = "$half_text" ] || { echo "the half-closed clip is not the newest"; exit 1; }
stop_attack
echo "phone tool under attack: receipt after $ms ms; half-closing phone: $half"

# Round 2: what the neighbour costs. The starting level is taken once the program has done all of
# the above, so that its own history and clipboard work is not counted.
sleep 1
fds_before=$(fds)
rss_before=$(rss_kib)
start_attack
fds_attack=$(fds)
stop_attack
back=""
fds_back_to "$fds_before" && back=1
sleep 1
fds_after=$(fds)
rss_after=$(rss_kib)
echo "descriptors: before $fds_before, under attack $fds_attack, after $fds_after"
echo "resident memory (KiB): before $rss_before, after $rss_after"
[ -n "$back" ] || { echo "descriptors did not return to their starting level"; exit 1; }
# Freed heap is not always handed back to the system at once; allow 2 MiB of slack.
[ "$rss_after" -le $((rss_before + 2048)) ] || { echo "memory did not return to its starting level"; exit 1; }
e2e_stop_app
