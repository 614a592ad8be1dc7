#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs each one for a short,
# bounded time, starting from the seeds in fuzz/corpus/. Exits non-zero on the first finding.
#   scripts/run-fuzzers.sh [BUILD_DIR]          (default /work/build-fuzz)
#   WM_FUZZ_SECONDS=60 scripts/run-fuzzers.sh   (time per target, default 20)
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-/work/build-fuzz}
seconds=${WM_FUZZ_SECONDS:-20}
targets=(fuzz_envelope_open fuzz_pairing_link)

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DWM_BUILD_FUZZERS=ON -DWM_BUILD_TESTS=OFF -DWM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target "${targets[@]}"

for target in "${targets[@]}"; do
  seeds="$source_dir/fuzz/corpus/${target#fuzz_}"
  work="$build_dir/fuzz/corpus-$target"
  artifacts="$build_dir/fuzz/artifacts-$target/"
  mkdir -p "$work" "$artifacts"
  echo "== $target for ${seconds}s"
  # New inputs go to the work folder (first corpus); the seeds in the tree stay untouched.
  "$build_dir/fuzz/$target" "$work" "$seeds" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=10 \
    -artifact_prefix="$artifacts" -print_final_stats=1
done
echo "fuzzers: no findings"
