# Sourced after e2e_desktop.sh by the end-to-end scripts that run the fake desktop portal, which
# writes what it was asked to "$e2e_home/portal.log".

fail() {
  echo "$*"
  echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true
  echo "--- portal:"; cat "$e2e_home/portal.log" 2>/dev/null || true
  exit 1
}
# How many lines of the portal's log hold $1.
portal_says() { grep -c -- "$1" "$e2e_home/portal.log" || true; }
# Calls the fake portal's own control method $1 with the dbus-send arguments after it.
control() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/wrenmantle/test \
    "org.wrenmantle.test.FakePortal.$1" "${@:2}" >/dev/null
}
