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

# Runs ROUNDS rounds of the command for what is named NAME, printing the program's resident
# memory every STEP rounds and after the last; sets `grew` to the kB memory grew from round STEP
# to the last, empty when there were fewer rounds.
#   memory_rounds NAME ROUNDS STEP COMMAND [ARG...]
memory_rounds() {
  local name=$1 rounds=$2 step=$3 first="" now i
  shift 3
  grew=""
  echo "$name: start $(e2e_settled_memory kB) kB"
  for i in $(seq "$rounds"); do
    "$@"
    if [ $((i % step)) -eq 0 ] || [ "$i" -eq "$rounds" ]; then
      now=$(e2e_settled_memory kB)
      echo "$name: round $i: $now kB"
      [ "$i" -eq "$step" ] && first=$now
    fi
  done
  [ -n "$first" ] || { echo "$name: fewer than $step rounds, nothing compared"; return 0; }
  grew=$((now - first))
  echo "$name: round $step $first kB, round $rounds $now kB: grew $grew kB"
}
