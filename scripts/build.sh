#!/usr/bin/env bash
# Configures and builds Wrenmantle in ./build (inside the checkout, so ccache hits across clones).
#   build.sh [CMAKE-OPTION...]            everything: the program, the tests and the benchmarks
#   build.sh --program [CMAKE-OPTION...]  only the program and its capture program, which is all
#                                         that `cmake --install` and cpack take
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source "$root/scripts/ccache-settings.sh"

build_dir="$root/build"
jobs=$(nproc)
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DWM_WERROR=ON); fi
targets=()
if [ "${1:-}" = "--program" ]; then
  shift
  targets=(--target wrenmantle wrenmantle-capture)
  # A folder configured before keeps its settings, so that this and the full build share it
  # without either recompiling the other's objects; a new one leaves out the tests and the
  # benchmarks, whose packages only the test command installs.
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then extra+=(-DWM_BUILD_TESTS=OFF -DWM_BUILD_BENCH=OFF); fi
else
  extra+=(-DWM_BUILD_TESTS=ON -DWM_BUILD_BENCH=ON)
fi

start=$(date +%s)
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" "$@"
echo "configure took $(( $(date +%s) - start )) s"
cmake --build "$build_dir" -j "$jobs" "${targets[@]}"
