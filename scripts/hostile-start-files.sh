#!/usr/bin/env bash
# The real program with each file it reads at start-up replaced in turn by a named pipe, a
# symbolic link to /dev/zero and a folder: every time it listens within a few seconds, takes a
# clip from the phone tool (first in the history, receipt given) and ends promptly on SIGTERM.
# The files are the ones a first start opens in the program's own folders (traced with strace),
# together with those it reads only once they exist. Also: temporary files that writes cut short
# left are gone after a start, every folder it made is private, and SIGTERM during start-up
# ends it at once.
# Runs in the X11 test session, from the source folder:
#   scripts/with-test-session.sh scripts/hostile-start-files.sh [WRENMANTLE [WRENMANTLE-PHONE]]
# (default: build/src/app/wrenmantle and build/src/phone/wrenmantle-phone). The table of rounds is
# also written to $WM_HOSTILE_LOG when set (e.g. build/hostile-start-files.log).
# WM_HOSTILE_ONLY=<part of a path> limits the rounds to matching files (for a quick look).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$(realpath "${1:-$root/build/src/app/wrenmantle}")
phone=$(realpath "${2:-$root/build/src/phone/wrenmantle-phone}")
for program in "$app" "$phone"; do
  [ -f "$program" ] && [ -x "$program" ] ||
    { echo "not a program: $program (arguments: [WRENMANTLE [WRENMANTLE-PHONE]])" >&2; exit 2; }
done
source "$root/tests/app/e2e_desktop.sh"
command -v strace >/dev/null || { echo "strace is missing (scripts/bootstrap.sh installs it)"; exit 1; }
e2e_private_session
umask 022
e2e_store_local_pairing

# Limits this test holds the program to, in seconds, on a machine as loaded as a test run's.
listen_limit=${WM_HOSTILE_LISTEN_SECONDS:-15}
stop_limit=${WM_HOSTILE_STOP_SECONDS:-6}

data="$XDG_DATA_HOME/Wrenmantle"
log="$e2e_home/hostile.log"
: >"$log"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The port the process $1 listens on (TCP), once it does; empty when it ended or took too long.
wait_listening() {
  local pid=$1 deadline=$((SECONDS + e2e_bound)) found=""
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
    found=$(ss -ltnpH 2>/dev/null | awk -v p="pid=$pid," 'index($0, p) { n = split($4, a, ":"); print a[n]; exit }')
    [ -n "$found" ] && break
    sleep 0.05
  done
  printf '%s' "$found"
}

# Sends SIGTERM to $1 and sets `stopped` (milliseconds until it ended, "-" when it did not end
# within stop_limit*4 s: it is then killed) and `status` (its exit status).
stop_timed() {
  local pid=$1 started deadline
  started=$(now_ms)
  stopped="-"
  status="-"
  kill -TERM "$pid" 2>/dev/null || true
  deadline=$((SECONDS + stop_limit * 4))
  while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 0
  fi
  stopped=$(($(now_ms) - started))
  status=0
  wait "$pid" 2>/dev/null || status=$?
}

first_title() {
  python3 -c 'import json,sys; c=json.load(open(sys.argv[1]))["clips"]; print(c[0]["title"] if c else "")' \
    "$data/receiver-ledger.json" 2>/dev/null || true
}

send_clip() { # port text
  LANGUAGE=zh_CN timeout 60 "$phone" send --link "$link" --host 127.0.0.1 --port "$1" \
    --local-only --text "$2" >>"$log" 2>&1
}

# Starts the program under strace (its file opens into $1) and sets `tracer`, `app_pid` and
# `port` once it listens; exits when it does not.
start_traced() {
  strace -f -qq -e trace=openat -o "$1" "$app" >"$e2e_home/out.log" 2>&1 &
  tracer=$!
  e2e_pids+=("$tracer")
  app_pid=""
  for _ in $(seq 600); do
    # ps fails while strace has not started the program yet: that is a reason to wait, not to end.
    app_pid=$(ps -o pid= --ppid "$tracer" | tr -d ' ' | head -n 1 || true)
    [ -n "$app_pid" ] && break
    sleep 0.1
  done
  [ -n "$app_pid" ] || { echo "the traced program did not start"; exit 1; }
  port=$(wait_listening "$app_pid")
  if [ -z "$port" ]; then
    # How it ended, if it did: strace's last lines name the signal or exit status.
    echo "the traced program is not listening (pid $app_pid $(kill -0 "$app_pid" 2>/dev/null && echo running || echo gone))"
    tail -n 5 "$1"
    cat "$e2e_home/out.log"
    exit 1
  fi
}

# 1. A first start under strace, with a clip received, gives the files read at start-up.
start_traced "$e2e_home/trace.log"
send_clip "$port" "first clip" || { echo "the first clip was not taken"; cat "$log"; exit 1; }
kill -TERM "$app_pid"
wait "$tracer" || true

# A second start, traced too: now the ledger, the clips and the settings exist.
clip_id=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["clips"][0]["id"])' "$data/receiver-ledger.json")
# Leftovers of writes cut short: these go at the next start; lookalikes stay.
leftovers=("$data/.wm-write-Ab12Cd" "$data/Received/$clip_id/.wm-write-Ef34Gh")
lookalikes=("$data/.wm-write-notmkstemp" "$data/Received/$clip_id/.wm-write-link00")
for f in "${leftovers[@]}"; do head -c 100000 /dev/zero >"$f"; done
# Sharing files read at start-up once they exist: the pinned keys, an unfinished upload's record
# and a saved download's record (contents that read as "nothing of use", as after a damage).
transfer=$(python3 -c 'import uuid; print(uuid.uuid4())')
download=$(python3 -c 'import uuid; print(uuid.uuid4())')
(umask 077 && mkdir -p "$data/Sharing/Outgoing/$transfer" "$data/Sharing/Downloads/$download/Files")
echo '{}' >"$data/Sharing/contacts.json"
echo '{}' >"$data/Sharing/Outgoing/$transfer/transfer.json"
echo '{}' >"$data/Sharing/Downloads/$download/download.json"
echo x >"${lookalikes[0]}"
ln -s "$e2e_home/out.log" "${lookalikes[1]}"

start_traced "$e2e_home/trace2.log"
for f in "${leftovers[@]}"; do
  [ ! -e "$f" ] || { echo "left over after a start: $f"; exit 1; }
done
for f in "${lookalikes[@]}"; do
  [ -e "$f" ] || [ -L "$f" ] || { echo "removed, though not ours: $f"; exit 1; }
done
echo "leftovers of cut-short writes removed at start-up: ${leftovers[*]#$e2e_home/}" | tee -a "$log"
kill -TERM "$app_pid"
wait "$tracer" || true

# Every folder it made in its own folders is private (the umask is 022).
open_folders=$(find "$XDG_DATA_HOME/Wrenmantle" "$XDG_CONFIG_HOME/Wrenmantle" "$XDG_CACHE_HOME/Wrenmantle" \
  -type d ! -perm 700 -printf '%m %p\n' 2>/dev/null || true)
if [ -n "$open_folders" ]; then echo "folders that are not 0700:"; echo "$open_folders"; exit 1; fi

# Files opened for reading in our folders (not folders, not our temporary files).
mapfile -t traced < <(cat "$e2e_home/trace.log" "$e2e_home/trace2.log" |
  grep -v 'O_DIRECTORY' | grep -v 'O_WRONLY' | grep -v 'O_RDWR' |
  sed -n 's/.*openat(AT_FDCWD, "\([^"]*\)".*/\1/p' |
  grep -E "^($XDG_DATA_HOME|$XDG_CONFIG_HOME|$XDG_CACHE_HOME)/" | grep -i 'wrenmantle' |
  grep -v '/\.wm-' | sort -u)
# Read only once they exist (sharing, vault, links): the known ones are checked all the same.
# The vault and the sharing files are opened relative to their folder, which the trace above
# does not list.
known=(
  "$XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf"
  "$data/receiver-ledger.json"
  "$data/CloudHistory/state.json"
  "$data/Vault/index.json"
  "$data/Sharing/contacts.json"
  "$data/Sharing/Outgoing/$transfer/transfer.json"
  "$data/Sharing/Downloads/$download/download.json"
)
mapfile -t files < <(printf '%s\n' "${traced[@]}" "${known[@]}" | sort -u)
if [ -n "${WM_HOSTILE_ONLY:-}" ]; then
  mapfile -t files < <(printf '%s\n' "${files[@]}" | grep -F -- "$WM_HOSTILE_ONLY")
fi
echo "files read at start-up (${#files[@]}):" | tee -a "$log"
printf '  %s\n' "${files[@]#$e2e_home/}" | tee -a "$log"
# The clip payload itself is read only when it is used; it is part of the history, not a setting.
[ "${#files[@]}" -gt 0 ] || { echo "no files found"; exit 1; }

# What a round starts from: the program's folders as they are now.
snapshot="$e2e_home/snapshot"
mkdir -p "$snapshot"
for d in data config cache; do
  mkdir -p "$snapshot/$d"
  if [ -d "$e2e_home/$d/Wrenmantle" ]; then cp -a "$e2e_home/$d/Wrenmantle" "$snapshot/$d/"; fi
done
restore() {
  local d
  for d in data config cache; do
    rm -rf "$e2e_home/$d/Wrenmantle"
    if [ -d "$snapshot/$d/Wrenmantle" ]; then cp -a "$snapshot/$d/Wrenmantle" "$e2e_home/$d/"; fi
  done
}

failures=0
round=0
printf '%-60s %-6s %9s %9s %6s\n' "file" "as" "listen_ms" "stop_ms" "status" | tee -a "$log"
for file in "${files[@]}"; do
  for kind in fifo zero folder; do
    round=$((round + 1))
    restore
    mkdir -p "$(dirname "$file")"
    rm -rf "$file"
    case $kind in
      fifo) mkfifo "$file" ;;
      zero) ln -s /dev/zero "$file" ;;
      folder) mkdir "$file" ;;
    esac
    started=$(now_ms)
    "$app" >"$e2e_home/out.log" 2>&1 &
    app_pid=$!
    e2e_pids+=("$app_pid")
    port=$(wait_listening "$app_pid")
    listened=$(($(now_ms) - started))
    problem=""
    if [ -z "$port" ]; then
      problem="not listening"
    elif ((listened > listen_limit * 1000)); then
      problem="listened only after $listened ms"
    else
      text="clip $round $RANDOM$RANDOM"
      if ! send_clip "$port" "$text"; then
        problem="the phone tool got no receipt"
      else
        deadline=$((SECONDS + e2e_bound))
        until [ "$(first_title)" = "$text" ] || ((SECONDS >= deadline)); do sleep 0.1; done
        [ "$(first_title)" = "$text" ] || problem="clip not first in the history"
      fi
    fi
    if kill -0 "$app_pid" 2>/dev/null; then
      stop_timed "$app_pid"
    else
      stopped="-"; status="ended early"
    fi
    if [ "$stopped" = "-" ]; then
      problem="${problem:+$problem; }did not end on SIGTERM"
    elif ((stopped > stop_limit * 1000)); then
      problem="${problem:+$problem; }ended $stopped ms after SIGTERM"
    elif [ "$status" != 0 ]; then
      problem="${problem:+$problem; }exit status $status"
    fi
    printf '%-60s %-6s %9s %9s %6s %s\n' "${file#$e2e_home/}" "$kind" "$listened" "$stopped" "$status" \
      "${problem:+FAILED: $problem}" | tee -a "$log"
    if [ -n "$problem" ]; then
      failures=$((failures + 1))
      sed 's/^/    /' "$e2e_home/out.log" | tail -n 20
    fi
  done
done

# SIGTERM while it starts: it ends at once, before or after it listens. Until the program has set
# its handler the signal's own default action ends it, which the shell reports as 143.
for delay in 0.05 0.3 1; do
  restore
  "$app" >"$e2e_home/out.log" 2>&1 &
  app_pid=$!
  e2e_pids+=("$app_pid")
  sleep "$delay"
  stop_timed "$app_pid"
  echo "SIGTERM ${delay} s after launch: ended after ${stopped} ms, status ${status}" | tee -a "$log"
  if [ "$stopped" = "-" ] || ((stopped > stop_limit * 1000)) || { [ "$status" != 0 ] && [ "$status" != 143 ]; }; then
    failures=$((failures + 1))
  fi
done

cp "$log" "${WM_HOSTILE_LOG:-/dev/null}" 2>/dev/null || true
if ((failures > 0)); then echo "$failures round(s) failed"; exit 1; fi
echo "all $round rounds and the start-up SIGTERMs passed"
