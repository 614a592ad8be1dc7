#!/usr/bin/env bash
# Configures and builds Wrenmantle in ./build (inside the checkout, so ccache hits across clones).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}

build_dir="$root/build"
jobs=$(nproc)
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DWM_WERROR=ON); fi

start=$(date +%s)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@"
echo "configure took $(( $(date +%s) - start )) s"
cmake --build "$build_dir" -j "$jobs"
