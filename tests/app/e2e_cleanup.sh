#!/usr/bin/env bash
# The end-to-end scripts' cleanup (e2e_desktop.sh) signals only processes the script started. A
# process number whose process ended goes to the next process started anywhere on the machine
# once the numbers come round, and a number left in e2e_pids then names a stranger: another
# session's X server, say. Here a process the script started but let go of (it is no longer its
# descendant) stands for that stranger: it must outlive the cleanup, while the script's own
# child, and that child's child, are ended.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WM_TEST_SESSION:-}" ] || [ -z "${DISPLAY:-}" ]; then
  echo "needs the X11 test session; skipped"
  exit 77
fi
work=$(mktemp -d)
stranger=""
cleanup() {
  if [ -n "$stranger" ] && alive stranger; then kill "$stranger" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$here/e2e_identity.sh"
export -f identity

bash -c '
  set -euo pipefail
  source "$1/e2e_desktop.sh"
  # Started from a subshell that ends at once: it is handed to the system, as a stranger is.
  (sleep 600 >/dev/null 2>&1 & echo $! >"$2/stranger")
  e2e_pids+=("$(cat "$2/stranger")")
  # Its own child, and that child'"'"'s child (as a program run under strace is).
  sh -c "sleep 600 & echo \$! >\"$2/grandchild\"; wait" &
  e2e_pids+=("$!")
  echo $! >"$2/own"
  until [ -s "$2/grandchild" ]; do sleep 0.1; done
  e2e_pids+=("$(cat "$2/grandchild")")
  for name in stranger own grandchild; do identity "$(cat "$2/$name")" >"$2/$name.identity"; done
' _ "$here" "$work"
stranger=$(cat "$work/stranger")
# Whether the process named $1 (stranger, own, grandchild) still runs.
alive() {
  local now
  now=$(identity "$(cat "$work/$1")")
  [ -n "$now" ] && [ "$now" = "$(cat "$work/$1.identity")" ]
}
alive stranger || { echo "the cleanup ended process $stranger, which the script did not start"; exit 1; }
for name in own grandchild; do
  for _ in $(seq 100); do alive "$name" || break; sleep 0.1; done
  ! alive "$name" || { echo "the cleanup left the script's $name running"; exit 1; }
done
echo "the cleanup ended the script's child and left the process it did not start running"
