#!/usr/bin/env bash
# Starts a private D-Bus session bus for tests and prints its address and process id in the
# shell syntax of `dbus-launch --sh-syntax`:
#   eval "$(scripts/private-session-bus.sh FOLDER)"
#
# Unlike dbus-launch with the system's session configuration, this bus activates none of the
# services installed on the machine: on an ordinary desktop those include xdg-desktop-portal,
# which took the name a fake portal of the tests registers, and its document portal, which
# mounted a FUSE folder inside the session's runtime folder that could then not be removed. The
# tests start what they need themselves; the only services activated on demand are the ones
# named below, from the machine's own service files: the accessibility bus (screen-reader tests)
# and the keyring's unlock prompt.
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
folder=$1
mkdir -p "$folder/services"
chmod 700 "$folder" "$folder/services"

let_in=(org.a11y.Bus org.gnome.keyring.SystemPrompter org.gnome.keyring.PrivatePrompter)
for name in "${let_in[@]}"; do
  for dir in /usr/local/share/dbus-1/services /usr/share/dbus-1/services; do
    if [ -f "$dir/$name.service" ]; then
      cp "$dir/$name.service" "$folder/services/"
      break
    fi
  done
done

cat >"$folder/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$folder/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$folder/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF

# --fork returns once the bus listens; the address and the pid come on two lines.
{ read -r address; read -r pid; } < <(dbus-daemon --config-file="$folder/bus.conf" --fork \
  --print-address=1 --print-pid=1 --nosyslog)
[ -n "$address" ] && [ -n "$pid" ] || { echo "$0: the bus did not start" >&2; exit 1; }
printf "DBUS_SESSION_BUS_ADDRESS='%s';\nexport DBUS_SESSION_BUS_ADDRESS;\n" "$address"
printf "DBUS_SESSION_BUS_PID=%s;\n" "$pid"
