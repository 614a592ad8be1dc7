# Sourced by the tests that run the real program: a private home with its XDG folders and
# runtime folder, a session bus and an unlocked gnome-keyring of the test's own. Sets `home`
# and `pids` (killed, with the bus, by the EXIT trap it installs). Needs the test session's
# display; without one the sourcing script ends with 77 (skipped).
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "needs the X11 test session; skipped"
  exit 77
fi
home=$(mktemp -d)
pids=()
cleanup_private_session() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup_private_session EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_DATA_HOME/keyrings"

eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")
keyring_env=$(printf 'wm-e2e-password' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null || true)
while IFS= read -r line; do
  case "$line" in [A-Z_]*=*) export "${line?}" ;; esac
done <<<"$keyring_env"
