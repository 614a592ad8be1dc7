#!/usr/bin/env bash
# Runs a private D-Bus session bus for tests. Started in the background, it prints the bus's
# address and process id in the shell syntax of `dbus-launch --sh-syntax` and then becomes the
# bus, so that the bus is its caller's child:
#   scripts/private-session-bus.sh FOLDER >ENV_FILE &
#   (wait until ENV_FILE holds the DBUS_SESSION_BUS_PID line) eval "$(cat ENV_FILE)"
#   (then wait until the bus answers: it prints before it listens)
# Start it from the shell that keeps the bus: the bus gets SIGTERM when that shell ends.
#
# A bus that forks away as a daemon is no longer in its test's process tree: when ctest ends a
# test at its time limit it kills that tree, and such a bus, with what it had started (the
# accessibility bus, the keyring), ran on under init for good. As the caller's child the bus is
# in the tree; and it ends with its caller however that ends (a parent-death signal), even when no
# trap of the caller runs. What it activates ends when the bus goes.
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

# exec keeps this process's number: the bus's is the one printed.
printf "DBUS_SESSION_BUS_ADDRESS='%s';\nexport DBUS_SESSION_BUS_ADDRESS;\n%s\n" \
  "unix:path=$folder/bus" "DBUS_SESSION_BUS_PID=$$;"
exec setpriv --pdeathsig TERM dbus-daemon --config-file="$folder/bus.conf" --nofork --nosyslog \
  >/dev/null
