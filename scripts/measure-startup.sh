#!/usr/bin/env bash
# Measures the running application the way other clipboard tools are compared:
#   - time from process start to the main window being shown,
#   - resident memory after N seconds idle (N is the first argument, 60 by default),
#   - CPU used while idle over those N seconds (the 0.6 s clipboard poll is the only timer that
#     fires when nothing happens).
# Runs with a private home and, inside a private test session, with a stored local-only pairing
# (no relay address, so nothing is sent anywhere). Re-runs itself inside
# scripts/with-test-session.sh when started outside one.
#   scripts/measure-startup.sh [SECONDS]        WRENMANTLE_BIN=… to pick another build
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
idle=${1:-60}
binary=${WRENMANTLE_BIN:-$root/build/src/app/wrenmantle}

if [ -z "${WM_TEST_SESSION:-}" ]; then
  exec "$root/scripts/with-test-session.sh" "$0" "$@"
fi
[ -x "$binary" ] || { echo "no program at $binary (build first, or set WRENMANTLE_BIN)" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }

home=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid"; wait "$pid" || true; fi
  rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"

# A pairing for the local network only, kept where the application reads it.
paired=no
if command -v secret-tool >/dev/null; then
  channel=$(cat /proc/sys/kernel/random/uuid)
  token=$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=\n')
  key=$(head -c 32 /dev/urandom | base64 | tr -d '\n')
  json=$(printf '{"channelID":"%s","relayToken":"%s","encryptionKey":"%s","receiverName":"Bench","serviceName":"%s"}' \
    "$channel" "$token" "$key" "$channel")
  if printf '%s' "$json" | secret-tool store --label="Wrenmantle pairing" \
      service org.wrenmantle.Wrenmantle.pairing account primary 2>/dev/null; then
    paired=yes
  fi
fi

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

start=$(date +%s%N)
"$binary" >"$home/out.log" 2>&1 &
pid=$!
shown=""
for _ in $(seq 1 3000); do
  if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then shown=$(date +%s%N); break; fi
  sleep 0.005
done
[ -n "$shown" ] || { echo "the main window did not appear" >&2; cat "$home/out.log" >&2; exit 1; }
startup_ms=$(( (shown - start) / 1000000 ))

sleep 1 # let the first turns after showing settle before measuring idle
before=$(cpu_ticks "$pid")
sleep "$idle"
after=$(cpu_ticks "$pid")
rss_kib=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
cpu_percent=$(awk -v t=$((after - before)) -v hz="$ticks" -v s="$idle" 'BEGIN {printf "%.3f", 100 * t / hz / s}')

echo "pairing stored:            $paired"
echo "start to main window:      ${startup_ms} ms"
echo "resident memory after ${idle} s idle: $((rss_kib / 1024)) MiB (${rss_kib} KiB)"
echo "CPU while idle:            ${cpu_percent} % of one core ($((after - before)) ticks of 1/${ticks} s in ${idle} s)"
