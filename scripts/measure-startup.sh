#!/usr/bin/env bash
# Measures the running application the way other clipboard tools are compared:
#   - time from process start to the main window being mapped (the moment the X server's map
#     event on the root window reached this script, not the moment a poll noticed the window),
#   - resident memory after N seconds idle (N is the first argument, 60 by default),
#   - CPU used while idle over those N seconds, by the process and every process it started.
# Runs with a private home and, inside a private test session, with a stored local-only pairing
# (no relay address, so nothing is sent anywhere). Re-runs itself inside
# scripts/with-test-session.sh when started outside one.
#   scripts/measure-startup.sh [SECONDS]        WRENMANTLE_BIN=… to pick another build
# Comparisons in the same run (each program in turn, ROUNDS times, the order turned each round):
#   WRENMANTLE_BEFORE_BIN=…   another build measured beside it (e.g. one of the main branch)
#   COMPARE_COPYQ=1           CopyQ too (set to run without a tray, so it maps its window)
#   LOADED=1                  with `stress-ng --cpu $(nproc)` beside it (on the processors this
#                             script may use)
#   ROUNDS=N                  rounds (1 by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
idle=${1:-60}
binary=${WRENMANTLE_BIN:-$root/build/src/app/wrenmantle}
before=${WRENMANTLE_BEFORE_BIN:-}
rounds=${ROUNDS:-1}

if [ -z "${WM_TEST_SESSION:-}" ]; then
  exec "$root/scripts/with-test-session.sh" "$0" "$@"
fi
[ -x "$binary" ] || { echo "no program at $binary (build first, or set WRENMANTLE_BIN)" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no program at $before" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }
command -v xev >/dev/null || { echo "xev (x11-utils) is needed" >&2; exit 1; }
if [ -n "${COMPARE_COPYQ:-}" ]; then
  command -v copyq >/dev/null || { echo "copyq is needed for COMPARE_COPYQ" >&2; exit 1; }
fi
if [ -n "${LOADED:-}" ]; then
  command -v stress-ng >/dev/null || { echo "stress-ng is needed for LOADED" >&2; exit 1; }
fi

ticks_per_second=$(getconf CLK_TCK)
work=$(mktemp -d)
pid=""
watcher=""
stress=""
# Ends a background helper of this script with every process it started.
end_tree() {
  local tree
  tree=$(descendants "$1")
  kill $tree 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
stop_program() {
  if [ -n "$watcher" ]; then end_tree "$watcher"; watcher=""; fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    local tree
    tree=$(descendants "$pid")
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    for child in $tree; do kill -TERM "$child" 2>/dev/null || true; done
  fi
  pid=""
}
cleanup() {
  stop_program
  if [ -n "$stress" ]; then kill "$stress" 2>/dev/null || true; wait "$stress" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The process and all its descendants.
descendants() {
  local all=$1 next=$1 children
  while [ -n "$next" ]; do
    children=$(for p in $next; do pgrep -P "$p" || true; done | tr '\n' ' ')
    all="$all $children"
    next=$children
  done
  echo "$all"
}
# Clock ticks (user + system) of the given processes; those gone count nothing.
cpu_ticks() {
  local sum=0 t
  for p in "$@"; do
    t=$(awk '{print $14 + $15}' "/proc/$p/stat" 2>/dev/null || echo 0)
    sum=$((sum + t))
  done
  echo "$sum"
}

# Records the root window's substructure events into $1, each line stamped (µs) with the moment
# it reached this script; nothing else runs in that loop, so the stamps do not lag.
record_x_events() {
  local line
  stdbuf -oL xev -root -event substructure 2>/dev/null | while IFS= read -r line; do
    printf '%s %s\n' "${EPOCHREALTIME/./}" "$line"
  done >"$1"
}
# The stamp (µs) of the first map of a top-level window named $2 among the events in $1;
# nothing when there is none yet. Window names already looked at are kept in $3.
mapped_at() {
  local events=$1 name=$2 seen=$3 stamp id
  while read -r stamp id; do
    grep -qx "$id" "$seen" 2>/dev/null && continue
    echo "$id" >>"$seen"
    if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ]; then
      echo "$stamp"
      return
    fi
  done < <(awk '$2 == "MapNotify" {stamp = $1; next}
                stamp != "" && /window 0x/ {
                  for (i = 1; i <= NF; i++) if ($i == "window") {id = $(i + 1); sub(",", "", id)}
                  print stamp, id; stamp = ""}' "$events")
}

# One run: $1 label, then the command. Prints one line of figures.
measure() {
  local label=$1 title=$2
  shift 2
  local home
  home=$(mktemp -d -p "$work")
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
  export XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
  store_pairing
  # CopyQ with a tray starts hidden in it; without one (as here: the session has no tray) it is
  # told so and maps its main window at start, as this program does.
  mkdir -p "$XDG_CONFIG_HOME/copyq"
  printf '[Options]\ndisable_tray=true\n' >"$XDG_CONFIG_HOME/copyq/copyq.conf"

  rm -f "$work/events" "$work/seen"
  record_x_events "$work/events" &
  watcher=$!
  sleep 0.3 # the recorder listens before the program starts

  local start shown=""
  start=${EPOCHREALTIME/./}
  "$@" >"$home/out.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 3000); do
    shown=$(mapped_at "$work/events" "$title" "$work/seen")
    [ -n "$shown" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  [ -n "$shown" ] || { echo "$label: the main window did not appear" >&2; cat "$home/out.log" >&2; exit 1; }
  local startup_ms=$(( (shown - start) / 1000 ))
  end_tree "$watcher"
  watcher=""

  sleep 1 # let the first turns after showing settle before measuring idle
  local tree first after rss_kib
  tree=$(descendants "$pid")
  first=$(cpu_ticks $tree)
  sleep "$idle"
  tree=$(descendants "$pid") # processes started meanwhile count from their start
  after=$(cpu_ticks $tree)
  rss_kib=0
  for p in $tree; do
    rss_kib=$((rss_kib + $(awk '/^VmRSS:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  stop_program
  printf '%-10s %-6s window %5d ms   idle %3d ticks in %s s (%s %% of one core)   RSS %4d MiB   load %s\n' \
    "$label" "$state" "$startup_ms" "$((after - first))" "$idle" \
    "$(awk -v t=$((after - first)) -v hz="$ticks_per_second" -v s="$idle" 'BEGIN {printf "%.3f", 100 * t / hz / s}')" \
    "$((rss_kib / 1024))" "$(cut -d' ' -f1 /proc/loadavg)"
}

# A pairing for the local network only, kept where the application reads it.
store_pairing() {
  command -v secret-tool >/dev/null || return 0
  local channel token key json
  channel=$(cat /proc/sys/kernel/random/uuid)
  token=$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=\n')
  key=$(head -c 32 /dev/urandom | base64 | tr -d '\n')
  json=$(printf '{"channelID":"%s","relayToken":"%s","encryptionKey":"%s","receiverName":"Bench","serviceName":"%s"}' \
    "$channel" "$token" "$key" "$channel")
  printf '%s' "$json" | secret-tool store --label="Wrenmantle pairing" \
    service org.wrenmantle.Wrenmantle.pairing account primary 2>/dev/null || true
}

state=quiet
if [ -n "${LOADED:-}" ]; then
  state=loaded
  stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 &
  stress=$!
  sleep 2
fi
echo "uptime at start: $(uptime)"
echo "processors: $(nproc) ($(taskset -pc $$ | sed 's/.*: //'))"
programs=("wrenmantle|Wrenmantle|$binary")
[ -n "$before" ] && programs+=("before|Wrenmantle|$before")
[ -n "${COMPARE_COPYQ:-}" ] && programs+=("copyq|CopyQ|copyq")
for ((round = 0; round < rounds; round++)); do
  count=${#programs[@]}
  for ((i = 0; i < count; i++)); do
    entry=${programs[$(((i + round) % count))]}
    IFS='|' read -r label title command <<<"$entry"
    measure "$label" "$title" "$command"
  done
done
echo "uptime at end:   $(uptime)"
