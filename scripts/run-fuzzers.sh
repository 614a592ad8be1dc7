#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-16, AddressSanitizer and UndefinedBehaviorSanitizer, any
# report ends the run) in their own build folder and runs every target for a bounded time,
# starting from the seeds in fuzz/corpus/<target>. Exits non-zero when any target finds
# something, printing the path of the input that shows it.
#
#   scripts/run-fuzzers.sh [options] [BUILD_DIR]     (default BUILD_DIR: <source>/build-fuzz)
#     --seconds N      time per target (default 15: the short run CI makes)
#     --minutes N      time per target in minutes, for longer campaigns
#     --jobs N         targets run at once (default 2)
#     --only NAME      run this target only (repeatable; "fuzz_" may be left out)
#     --merge          afterwards, merge what the runs found into fuzz/corpus/<target>: the
#                      smallest set of inputs that keeps the coverage (commit it to keep it);
#                      with --seconds 0, only merge what earlier runs found
#     --no-build       run what is built already
# Logs, new inputs and reproducers go to BUILD_DIR/fuzz/{logs,work,artifacts}/<target>.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=""
seconds=15
jobs=2
merge=0
build=1
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --minutes) seconds=$(( $2 * 60 )); shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --only) only+=("fuzz_${2#fuzz_}"); shift 2 ;;
    --merge) merge=1; shift ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    -*) echo "run-fuzzers: unknown option $1" >&2; exit 2 ;;
    *) build_dir=$1; shift ;;
  esac
done
build_dir=${build_dir:-$source_dir/build-fuzz}

# Each target with the most memory its readers may take for one input (libFuzzer stops at a
# larger single allocation): the local frame reserves the whole announced packet (16 MiB), the
# relay and the sharing clients hold a reply of at most 64 and 16 MiB, the vault index and the
# history folder files are read whole.
declare -A malloc_limit_mb=(
  [fuzz_envelope_open]=64
  [fuzz_pairing_link]=64
  [fuzz_lan]=64
  [fuzz_relay]=256
  [fuzz_device_inbox]=64
  [fuzz_public_links]=64
  [fuzz_sharing_answers]=64
  [fuzz_sharing_sealed]=64
  [fuzz_vault_index]=256
  [fuzz_history_folder]=128
  [fuzz_settings_files]=64
  [fuzz_app_handover]=64
)
targets=("${!malloc_limit_mb[@]}")
IFS=$'\n' targets=($(sort <<<"${targets[*]}")); unset IFS
if [ "${#only[@]}" -gt 0 ]; then
  for target in "${only[@]}"; do
    [ -n "${malloc_limit_mb[$target]:-}" ] || { echo "run-fuzzers: no target $target" >&2; exit 2; }
  done
  targets=("${only[@]}")
fi

if [ "$build" = 1 ]; then
  compiler=${WM_FUZZ_CXX:-clang++-16}
  if ! command -v "$compiler" >/dev/null; then
    echo "run-fuzzers: $compiler is missing (scripts/bootstrap.sh installs clang-16)" >&2
    exit 1
  fi
  # -O1 and line tables only: the reports need no more, and the build stays small.
  cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 \
    -DCMAKE_C_COMPILER="${compiler/clang++/clang}" -DCMAKE_CXX_COMPILER="$compiler" \
    -DWM_BUILD_FUZZERS=ON -DWM_BUILD_TESTS=OFF -DWM_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build_dir" --target "${targets[@]}"
fi

logs=$build_dir/fuzz/logs
mkdir -p "$logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Reports name functions and lines (any installed llvm-symbolizer reads clang-16's output).
symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$symbolizer}; fi
# The readers that use the runtime folder (the single-instance socket) get one of their own. The
# readers that write files do it in the temporary folder: one in memory of the run's own, removed
# after the run with whatever is in it, also what a target that ended on a finding left there
# (libFuzzer then ends the process at once, before it removes its files).
runtime=""
scratch=""
trap 'rm -rf "$runtime" "$scratch"' EXIT
runtime=$(mktemp -d)
scratch=$(mktemp -d /dev/shm/wm-fuzz.XXXXXX)
export XDG_RUNTIME_DIR=$runtime TMPDIR=$scratch

run_target() {
  local target=$1 name=${1#fuzz_}
  local seeds=$source_dir/fuzz/corpus/$name
  local work=$build_dir/fuzz/work/$name
  local artifacts=$build_dir/fuzz/artifacts/$name/
  rm -rf "$artifacts"
  mkdir -p "$seeds" "$work" "$artifacts"
  # New inputs go to the work folder (the first corpus); the seeds in the tree stay untouched.
  "$build_dir/fuzz/$target" "$work" "$seeds" \
    -max_total_time="$seconds" -max_len=65536 -timeout=30 -rss_limit_mb=2048 \
    -malloc_limit_mb="${malloc_limit_mb[$target]}" -artifact_prefix="$artifacts" \
    -print_final_stats=1 >"$logs/$target.log" 2>&1 && echo 0 >"$logs/$target.status" ||
    echo $? >"$logs/$target.status"
}

runs=("${targets[@]}")
if [ "$seconds" -le 0 ]; then
  [ "$merge" = 1 ] || { echo "run-fuzzers: --seconds 0 runs nothing; add --merge" >&2; exit 2; }
  runs=()
fi
echo "fuzzers: ${#runs[@]} targets, ${seconds}s each, $jobs at a time"
for target in "${runs[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$logs/$target.status"
  run_target "$target" &
done
wait

failed=0
for target in "${runs[@]}"; do
  status=$(cat "$logs/$target.status" 2>/dev/null || echo 1)
  log=$logs/$target.log
  # The final statistics: executions, edges covered and features.
  stats=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 | grep -oE '(cov|ft|corp|exec/s): [0-9]+[^ ]*' |
    tr '\n' ' ' || true)
  runs=$(grep -oE '^stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo '?')
  # Crashes, sanitizer reports and broken promises, leaks, time-outs, memory over the limit
  # (not the slow-unit notes).
  reproducers=$(find "$build_dir/fuzz/artifacts/${target#fuzz_}" -type f \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) 2>/dev/null || true)
  if [ "$status" -ne 0 ] || [ -n "$reproducers" ]; then
    failed=1
    echo "FINDING $target (exit $status): log $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|broken promise|.*runtime error)' "$log" | head -n 5 | sed 's/^/  /'
    for file in $reproducers; do echo "  reproducer: $file"; done
  else
    echo "ok      $target: $runs runs ${stats}"
  fi
done

if [ "$merge" = 1 ]; then
  for target in "${targets[@]}"; do
    name=${target#fuzz_}
    merged=$build_dir/fuzz/merged/$name
    rm -rf "$merged"
    mkdir -p "$merged" "$build_dir/fuzz/artifacts/$name"
    # Whatever the merge trips over goes beside the run's reproducers, never into the tree.
    "$build_dir/fuzz/$target" -merge=1 -max_len=65536 -timeout=30 \
      -malloc_limit_mb="${malloc_limit_mb[$target]}" \
      -artifact_prefix="$build_dir/fuzz/artifacts/$name/" "$merged" "$source_dir/fuzz/corpus/$name" \
      "$build_dir/fuzz/work/$name" >"$logs/$target.merge.log" 2>&1
    rm -rf "$source_dir/fuzz/corpus/$name"
    mv "$merged" "$source_dir/fuzz/corpus/$name"
    echo "merged  $target: $(find "$source_dir/fuzz/corpus/$name" -type f | wc -l) inputs"
  done
fi

if [ "$failed" -ne 0 ]; then
  echo "fuzzers: findings above (run a reproducer with: BUILD_DIR/fuzz/<target> <file>)"
  exit 1
fi
echo "fuzzers: no findings"
