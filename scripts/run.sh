#!/usr/bin/env bash
# Installs what the program needs, builds it (not the tests: scripts/test.sh builds those) and
# starts Wrenmantle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/bootstrap.sh" --program
bash "$root/scripts/build.sh" --program
exec "$root/build/src/app/wrenmantle" "$@"
