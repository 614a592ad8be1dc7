#!/usr/bin/env bash
# The discovery daemon stopped and started again under the running program: while it is gone the
# phone tool cannot find the desktop; once it is back, the phone tool finds the desktop again and
# delivers, without the program being restarted. Runs in a network and mount namespace of its
# own (loopback only, a private system bus and Avahi daemon), so nothing leaves the machine and
# other test sessions' daemons are not touched.
#   endtoend_avahi_restart.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ] || ! command -v avahi-daemon >/dev/null || ! command -v unshare >/dev/null; then
  echo "needs root, avahi-daemon and unshare; skipped"
  exit 77
fi
if [ -z "${WM_E2E_NAMESPACE:-}" ]; then
  unshare --net --mount true 2>/dev/null || { echo "cannot make namespaces; skipped"; exit 77; }
  exec env WM_E2E_NAMESPACE=1 unshare --net --mount --fork "$0" "$@"
fi

ip link set lo up
ip link set lo multicast on
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon # the daemon's pid file, private to this namespace

source "$here/e2e_desktop.sh"
avahi_dir="$e2e_home/avahi"
mkdir -m 700 "$avahi_dir"
printf '%s\n' '[server]' 'use-ipv4=yes' 'use-ipv6=no' 'allow-interfaces=lo' 'enable-dbus=yes' \
  '[wide-area]' 'enable-wide-area=no' '[publish]' 'publish-workstation=no' 'publish-hinfo=no' \
  >"$avahi_dir/avahi-daemon.conf"
dbus-daemon --config-file=/usr/share/dbus-1/system.conf --address="unix:path=$avahi_dir/system_bus" \
  --nopidfile --nofork --nosyslog >"$avahi_dir/dbus.log" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for test -S "$avahi_dir/system_bus" || { echo "the private system bus did not start"; exit 1; }
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$avahi_dir/system_bus"

avahi_pid=""
start_avahi() {
  : >"$avahi_dir/avahi.log"
  avahi-daemon --no-drop-root --no-chroot -f "$avahi_dir/avahi-daemon.conf" >"$avahi_dir/avahi.log" 2>&1 &
  avahi_pid=$!
  e2e_pids+=("$avahi_pid")
  e2e_wait_for grep -q 'Server startup complete' "$avahi_dir/avahi.log" && return 0
  echo "avahi-daemon did not start"; cat "$avahi_dir/avahi.log"; exit 1
}
stop_avahi() {
  kill -TERM "$avahi_pid"
  wait "$avahi_pid" 2>/dev/null || true
}

# The phone tool finds the desktop by browsing (no --host) and delivers over the local network.
phone_send() {
  LANGUAGE=zh_CN timeout 60 "$phone" send --link "$link" --local-only --text "$1" \
    >"$e2e_home/phone.log" 2>&1 && grep -q '"via":"local"' "$e2e_home/phone.log" &&
    [ "$(e2e_first_title)" = "$1" ]
}
# Tries until the daemon announces the desktop's service again (at most `e2e_bound` seconds).
phone_send_eventually() {
  local deadline=$((SECONDS + e2e_bound))
  while ((SECONDS < deadline)); do
    phone_send "$1" && return 0
    sleep 1
  done
  return 1
}

e2e_private_session
e2e_store_local_pairing
start_avahi
e2e_start_app "$app"

phone_send_eventually "发现服务运行中 $RANDOM" || { echo "not found while the daemon runs"; cat "$e2e_home/phone.log"; exit 1; }
echo "found and delivered while the daemon runs"

stop_avahi
if phone_send "发现服务已停止 $RANDOM"; then echo "delivered without a discovery daemon?"; exit 1; fi
echo "without the daemon the phone tool cannot find the desktop: $(tail -n1 "$e2e_home/phone.log")"

start_avahi
phone_send_eventually "发现服务已恢复 $RANDOM" || {
  echo "the desktop was not found again after the daemon came back"; cat "$e2e_home/phone.log"
  cat "$avahi_dir/avahi.log"; exit 1; }
echo "found again and delivered after the daemon came back, same program (pid $app_pid)"
e2e_stop_app
