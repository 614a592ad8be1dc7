#!/usr/bin/env bash
# Runs a command inside a private test session: an Xvfb display, a private D-Bus session bus
# and an unlocked gnome-keyring providing the Secret Service. Everything is torn down after.
#   scripts/with-test-session.sh ctest --test-dir build
#   WM_SESSION_WINDOW_MANAGER=openbox scripts/with-test-session.sh COMMAND  (with a window manager)
#   WM_SESSION_SCREEN=1024x600x24 scripts/with-test-session.sh COMMAND  (another screen than
#   1600x1000x24)
#
# Each service must answer before the command runs: the display a client (xdpyinfo), the bus a
# method call, the keyring a store, look-up and removal of a probe secret. When one does not,
# the script stops with exit status 3 and names the step that failed. The private Avahi daemon
# is optional: when it cannot start, the script says which step failed and its tests skip.
set -euo pipefail

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG…]" >&2
  exit 2
fi

# How long a service may take to answer on a loaded machine before the session gives up.
bound=${WM_SESSION_START_SECONDS:-120}

session_dir=$(mktemp -d -t wm-session.XXXXXX)
chmod 700 "$session_dir"
# Removed by the cleanup below, or once this script has ended when it was killed (no trap runs).
"$(dirname "$0")/remove-when-gone.sh" "$$" "$session_dir"
# What this script started, each its child. The bus and the keyring are too, rather than daemons
# of their own: ctest ends a test at its time limit by killing the test's process tree, which a
# daemon has left, so a killed session (a test's own, or the whole run's) kept them, and what the
# bus had started, running for good.
pids=()
# Whether process $1 still runs and is one this script started: its child. Only those are ended:
# a number whose process ended goes to the next process started anywhere on the machine once the
# numbers come round (every 32768 on a usual system, a few minutes into a test suite), which may
# be another session's X server or bus.
ours() {
  local stat state parent _
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  read -r state parent _ <<<"${stat##*) }"
  [ "$state" != Z ] && [ "$parent" = "$$" ]
}
# With WM_SESSION_LOGS set, the logs of a session whose command failed (or that failed itself)
# are kept in a new folder in it, which it names.
keep_logs() {
  [ -n "${WM_SESSION_LOGS:-}" ] || return 0
  local kept
  kept="$WM_SESSION_LOGS/session-$(date +%Y%m%d-%H%M%S)-$$"
  mkdir -p "$kept" && (cd "$session_dir" && find . -name '*.log' -type f -exec cp --parents {} "$kept/" \;) &&
    echo "with-test-session: the session's logs (Xvfb's, the window manager's, the bus's, the keyring's) are kept in $kept" >&2
}
cleanup() {
  local status=$?
  case "$status" in 0 | 77) ;; *) keep_logs || true ;; esac
  for pid in "${pids[@]}"; do ours "$pid" && kill "$pid" 2>/dev/null || true; done
  rm -rf "$session_dir"
}
trap cleanup EXIT

fail() {
  local step=$1 log=${2:-}
  echo "with-test-session: FAILED at step '$step'" >&2
  if [ -n "$log" ] && [ -s "$log" ]; then
    echo "---- $log" >&2
    tail -n 40 "$log" >&2
    echo "----" >&2
  fi
  exit 3
}

# Waits until the command succeeds, for at most $bound seconds, while the optional process id
# is alive. This waits for a service to come up; it never repeats the caller's command.
wait_for() {
  local pid=$1
  shift
  local deadline=$((SECONDS + bound))
  while ((SECONDS < deadline)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  "$@" >/dev/null 2>&1
}

# A display of our own, unless the caller already has one and asked to keep it. Xvfb picks a
# free display number itself and writes it to the descriptor once it accepts clients, so two
# sessions started at once never share (and tear down) one server.
# -noreset: by default the server resets each time its last client leaves, and a client whose
# connection it accepted in that same wake-up is dropped ("unable to open display"). The probe
# below is such a last client, and so is every test that ends while no other one is connected:
# the next program (the window manager, a test) could lose that race on a busy machine.
if [ -z "${WM_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 "${WM_SESSION_SCREEN:-1600x1000x24}" -nolisten tcp -noreset \
    3>"$session_dir/xvfb.display" >"$session_dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=("$xvfb_pid")
  wait_for "$xvfb_pid" grep -q '^[0-9][0-9]*$' "$session_dir/xvfb.display" ||
    fail "Xvfb start (exited, or reported no display number within ${bound} s)" "$session_dir/xvfb.log"
  export DISPLAY=":$(head -n 1 "$session_dir/xvfb.display")"
  wait_for "$xvfb_pid" xdpyinfo -display "$DISPLAY" ||
    fail "Xvfb on $DISPLAY does not answer xdpyinfo" "$session_dir/xvfb.log"
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb on $DISPLAY exited" "$session_dir/xvfb.log"
else
  xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 ||
    fail "kept display $DISPLAY does not answer xdpyinfo"
fi

# A window manager, only for the tests that ask for one (WM_SESSION_WINDOW_MANAGER=openbox):
# everything else runs, and must keep running, on a bare display.
if [ -n "${WM_SESSION_WINDOW_MANAGER:-}" ]; then
  case "$WM_SESSION_WINDOW_MANAGER" in
    openbox) openbox --sm-disable >"$session_dir/wm.log" 2>&1 & ;;
    *) fail "unknown window manager '$WM_SESSION_WINDOW_MANAGER'" ;;
  esac
  wm_pid=$!
  pids=("$wm_pid" "${pids[@]}")
  wait_for "$wm_pid" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    fail "window manager $WM_SESSION_WINDOW_MANAGER on $DISPLAY" "$session_dir/wm.log"
fi

# Private session bus, which activates none of the machine's own services (see the script); it
# runs as this script's child and ends with it.
export XDG_RUNTIME_DIR="$session_dir/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
"$(dirname "$0")/private-session-bus.sh" "$session_dir/bus" >"$session_dir/bus.env" \
  2>"$session_dir/dbus.log" &
bus_pid=$!
pids+=("$bus_pid")
wait_for "$bus_pid" grep -q '^DBUS_SESSION_BUS_PID=' "$session_dir/bus.env" ||
  fail "session bus (private-session-bus.sh)" "$session_dir/dbus.log"
eval "$(cat "$session_dir/bus.env")"
export DBUS_SESSION_BUS_ADDRESS DBUS_SESSION_BUS_PID
wait_for "$bus_pid" dbus-send --session --print-reply \
  --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId ||
  fail "session bus at $DBUS_SESSION_BUS_ADDRESS does not answer" "$session_dir/dbus.log"

# Unlocked keyring with the Secret Service on that bus, in the foreground as this script's child
# (it ends with the script, like the bus).
export HOME_FOR_KEYRING="$session_dir/home"
mkdir -p "$HOME_FOR_KEYRING/.local/share/keyrings"
printf 'wm-test-password' | HOME="$HOME_FOR_KEYRING" XDG_DATA_HOME="$HOME_FOR_KEYRING/.local/share" \
  setpriv --pdeathsig TERM gnome-keyring-daemon --foreground --unlock --components=secrets \
  >"$session_dir/keyring.log" 2>&1 &
keyring_pid=$!
pids+=("$keyring_pid")
# A store makes the default collection when it is missing; the look-up proves the service
# answers and the collection is unlocked.
keyring_probe() {
  printf 'probe' | timeout 30 secret-tool store --label=wm-probe service wm-session-probe account probe &&
    [ "$(timeout 30 secret-tool lookup service wm-session-probe account probe)" = probe ] &&
    timeout 30 secret-tool clear service wm-session-probe account probe
}
wait_for "$keyring_pid" keyring_probe ||
  fail "keyring does not store and return a secret" "$session_dir/keyring.log"

# A private Avahi daemon for the DNS-SD tests: its own system bus in the session folder, mDNS on
# the loopback interface only, so nothing leaves the machine. Optional: when it cannot start
# (not root, not installed, another one already running), WM_AVAHI_DAEMON stays unset and those
# tests skip. Never fails the session; says which step did not work.
avahi_skipped() {
  echo "with-test-session: avahi not started ($1); DNS-SD tests will skip" >&2
  return 0
}
start_avahi() {
  [ "$(id -u)" = 0 ] || { avahi_skipped "not root"; return 0; }
  command -v avahi-daemon >/dev/null && command -v dbus-daemon >/dev/null ||
    { avahi_skipped "avahi-daemon or dbus-daemon not installed"; return 0; }
  local dir="$session_dir/avahi"
  mkdir -m 700 -p "$dir" || { avahi_skipped "cannot make $dir"; return 0; }
  printf '%s\n' '[server]' 'use-ipv4=yes' 'use-ipv6=no' 'allow-interfaces=lo' 'enable-dbus=yes' \
    '[wide-area]' 'enable-wide-area=no' '[publish]' 'publish-workstation=no' 'publish-hinfo=no' \
    >"$dir/avahi-daemon.conf" || { avahi_skipped "cannot write its configuration"; return 0; }
  dbus-daemon --config-file=/usr/share/dbus-1/system.conf --address="unix:path=$dir/system_bus" \
    --nopidfile --nofork --nosyslog >"$dir/dbus.log" 2>&1 &
  local bus_pid=$!
  pids+=("$bus_pid")
  wait_for "$bus_pid" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus" dbus-send --system \
    --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.GetId ||
    { avahi_skipped "its private system bus does not answer"; return 0; }
  # The daemon keeps its pid file and socket in /run/avahi-daemon and refuses to start while
  # another one's are there: where a private mount namespace can be made, it gets a folder of
  # its own, so sessions running side by side each have their daemon. On a machine where the
  # system's daemon never ran, the folder to mount over does not exist yet.
  local private=()
  if unshare --mount --propagation private true 2>/dev/null; then
    mkdir -p /run/avahi-daemon || { avahi_skipped "cannot make /run/avahi-daemon"; return 0; }
    private=(unshare --mount --propagation private sh -c
      'mount -t tmpfs -o mode=0755 wm-avahi /run/avahi-daemon && exec "$@"' sh)
  fi
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus" "${private[@]}" \
    avahi-daemon --no-drop-root --no-chroot -f "$dir/avahi-daemon.conf" >"$dir/avahi.log" 2>&1 &
  local avahi_pid=$!
  pids=("$avahi_pid" "${pids[@]}")
  if wait_for "$avahi_pid" grep -q 'Server startup complete' "$dir/avahi.log"; then
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/system_bus"
    export WM_AVAHI_DAEMON=1
    return 0
  fi
  avahi_skipped "avahi-daemon did not report startup: $(tail -n 1 "$dir/avahi.log" 2>/dev/null)"
}
start_avahi || true

export WM_TEST_SESSION=1
set +e
"$@"
status=$?
set -e
# The display must outlive the command: say so when it did not, and how it ended. Xvfb ends with 0
# when told to (SIGTERM, SIGINT), 137 on SIGKILL, and leaves a backtrace in its log on a crash.
if [ -n "${xvfb_pid:-}" ] && ! ours "$xvfb_pid"; then
  xvfb_status=0
  wait "$xvfb_pid" || xvfb_status=$?
  echo "with-test-session: Xvfb on $DISPLAY ended while the command ran, with status $xvfb_status" >&2
  tail -n 20 "$session_dir/xvfb.log" >&2
  keep_logs || true
fi
exit "$status"
