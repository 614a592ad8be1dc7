# Sourced by the scripts that run the real program in a private home on a test display. Sets
# `root` (the repository), `build` (the build folder: the caller's first argument, else
# "build") and `app` (the program); outside a test session the caller is run again inside one
# (scripts/with-test-session.sh). Then sources tests/app/e2e_desktop.sh for the private home,
# session bus and keyring, the stored pairing and starting and stopping the program.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [ -z "${WM_TEST_SESSION:-}" ]; then
  exec "$root/scripts/with-test-session.sh" "$0" "$build"
fi
app="$build/src/app/wrenmantle"
[ -x "$app" ] || { echo "no program at $app; build the target wrenmantle first" >&2; exit 2; }
source "$root/tests/app/e2e_desktop.sh"

# Starts the program ($app) as the memory scripts run it: in the private home under the window
# manager, with the accessibility bridge on, the stored pairing and recording on, in Chinese,
# past its guide. Needs WM_SESSION_WINDOW_MANAGER set before this file is sourced.
start_program_recording() {
  e2e_private_session
  e2e_window_manager
  unset XDG_SESSION_TYPE WAYLAND_DISPLAY
  e2e_atspi_python
  e2e_store_local_pairing
  e2e_recording_on
  export LANGUAGE=zh_CN QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  e2e_start_app "$app"
  e2e_dismiss_guide || exit 1
}
