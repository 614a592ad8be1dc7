#!/usr/bin/env bash
# Installs what is needed, builds, runs the fuzzers for a short bounded time, then every test
# inside a private session (Xvfb, D-Bus, unlocked keyring).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
start=$(date +%s)

bash scripts/bootstrap.sh
echo "bootstrap finished after $(( $(date +%s) - start )) s"
cpu_times() { echo "CPU time so far (user, system; this shell, then its children):"; times; }
python3 scripts/check-includes.py  # includes and links against docs/architecture.md
bash scripts/build.sh
echo "build finished after $(( $(date +%s) - start )) s"
cpu_times

if [ -x scripts/run-fuzzers.sh ]; then
  # The same cache settings as the main build, so a fresh clone hits the cache here too.
  (source scripts/ccache-settings.sh && scripts/run-fuzzers.sh "$root/build-fuzz")
  echo "fuzzers finished after $(( $(date +%s) - start )) s"
  cpu_times
fi

jobs=$(nproc)
# A failed run keeps the session's logs (its X server's among them) under the build folder.
WM_SESSION_LOGS="$root/build/test-output/session" exec scripts/with-test-session.sh \
  ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600
