#!/usr/bin/env bash
# Installs what is needed, builds and starts Wrenmantle.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/bootstrap.sh"
bash "$root/scripts/build.sh"
exec "$root/build/src/app/wrenmantle" "$@"
