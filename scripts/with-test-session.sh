#!/usr/bin/env bash
# Runs a command inside a private test session: an Xvfb display, a private D-Bus session bus
# and an unlocked gnome-keyring providing the Secret Service. Everything is torn down after.
#   scripts/with-test-session.sh ctest --test-dir build
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG…]" >&2
  exit 2
fi

session_dir=$(mktemp -d -t wm-session.XXXXXX)
chmod 700 "$session_dir"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  rm -rf "$session_dir"
}
trap cleanup EXIT

# A display of our own, unless the caller already has one and asked to keep it.
if [ -z "${WM_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
  display_number=$((90 + RANDOM % 400))
  while [ -e "/tmp/.X${display_number}-lock" ]; do display_number=$((display_number + 1)); done
  Xvfb ":${display_number}" -screen 0 1600x1000x24 -nolisten tcp >"$session_dir/xvfb.log" 2>&1 &
  pids+=("$!")
  export DISPLAY=":${display_number}"
  for _ in $(seq 1 50); do
    [ -e "/tmp/.X11-unix/X${display_number}" ] && break
    sleep 0.1
  done
fi

# Private session bus and keyring.
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
eval "$(dbus-launch --sh-syntax)"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
export HOME_FOR_KEYRING="$session_dir/home"
mkdir -p "$HOME_FOR_KEYRING/.local/share/keyrings"
keyring_env=$(printf 'wm-test-password' | HOME="$HOME_FOR_KEYRING" XDG_DATA_HOME="$HOME_FOR_KEYRING/.local/share" \
  gnome-keyring-daemon --unlock --components=secrets 2>/dev/null || true)
keyring_env=$(printf '%s\n' "$keyring_env" | grep -E '^[A-Z_]+=' || true)
if [ -n "$keyring_env" ]; then
  # shellcheck disable=SC2163
  while IFS= read -r line; do export "$line"; done <<<"$keyring_env"
fi
# gnome-keyring needs a default collection to be present; make one unlocked "login" collection
# through the daemon's own D-Bus API if it is missing.
python3 - <<'PY' >/dev/null 2>&1 || true
import subprocess
subprocess.run(["secret-tool", "store", "--label=wm-probe", "service", "wm-session-probe",
                "account", "probe"], input=b"probe", timeout=10)
subprocess.run(["secret-tool", "clear", "service", "wm-session-probe", "account", "probe"],
               timeout=10)
PY

# A private Avahi daemon for the DNS-SD tests: its own system bus in the session folder, mDNS on
# the loopback interface only, so nothing leaves the machine. Optional: when it cannot start
# (not root, not installed, another one already running), WM_AVAHI_DAEMON stays unset and those
# tests skip. Never fails the session.
start_avahi() {
  [ "$(id -u)" = 0 ] || return 0
  command -v avahi-daemon >/dev/null && command -v dbus-daemon >/dev/null || return 0
  local dir="$session_dir/avahi"
  mkdir -m 700 -p "$dir" || return 0
  printf '%s\n' '[server]' 'use-ipv4=yes' 'use-ipv6=no' 'allow-interfaces=lo' 'enable-dbus=yes' \
    '[wide-area]' 'enable-wide-area=no' '[publish]' 'publish-workstation=no' 'publish-hinfo=no' \
    >"$dir/avahi-daemon.conf" || return 0
  dbus-daemon --config-file=/usr/share/dbus-1/system.conf --address="unix:path=$dir/system_bus" \
    --nopidfile --nofork --nosyslog >"$dir/dbus.log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 30); do [ -S "$dir/system_bus" ] && break; sleep 0.1; done
  [ -S "$dir/system_bus" ] || return 0
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus" \
    avahi-daemon --no-drop-root --no-chroot -f "$dir/avahi-daemon.conf" >"$dir/avahi.log" 2>&1 &
  local avahi_pid=$!
  pids=("$avahi_pid" "${pids[@]}")
  for _ in $(seq 1 50); do
    if grep -q 'Server startup complete' "$dir/avahi.log" 2>/dev/null; then
      export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus"
      export WM_AVAHI_DAEMON=1
      return 0
    fi
    kill -0 "$avahi_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 0
}
start_avahi || true

export WM_TEST_SESSION=1
set +e
"$@"
status=$?
set -e
exit "$status"
