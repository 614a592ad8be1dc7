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
