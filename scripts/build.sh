#!/usr/bin/env bash
# Configures and builds Wrenmantle in ./build (inside the checkout, so ccache hits across clones).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source "$root/scripts/ccache-settings.sh"

build_dir="$root/build"
jobs=$(nproc)
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DWM_WERROR=ON); fi

start=$(date +%s)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@"
echo "configure took $(( $(date +%s) - start )) s"
cmake --build "$build_dir" -j "$jobs"
