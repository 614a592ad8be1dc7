#!/usr/bin/env bash
# Runs the whole test suite N times with every core kept busy beside it, each run in a fresh
# test session, and reports each failing test by name (ctest test and Google Test case).
#   scripts/stress-suite.sh [RUNS] [CTEST ARGUMENT…]
#   scripts/stress-suite.sh 20
#   scripts/stress-suite.sh 5 -R 'test_cache|test_vault'
# Environment: WM_BUILD_DIR (default build), WM_STRESS_WORKERS (CPU workers, default: one per
# core), WM_STRESS_JOBS (ctest -j, default: the number of cores), WM_STRESS_LOGS (where the
# logs of each run go, default a new temporary folder), WM_STRESS_HANG_SECONDS (after how long a
# running test's stacks are written down). Exit status 0 only when every run passed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

runs=${1:-20}
shift || true
build=${WM_BUILD_DIR:-build}
cores=$(nproc)
workers=${WM_STRESS_WORKERS:-$cores}
jobs=${WM_STRESS_JOBS:-$cores}
logs=${WM_STRESS_LOGS:-$(mktemp -d -t wm-stress.XXXXXX)}
mkdir -p "$logs"

if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [RUNS] [CTEST ARGUMENT…]" >&2
  exit 2
fi
[ -d "$build" ] || { echo "no build folder '$build'; run scripts/build.sh first" >&2; exit 2; }

# The load: stress-ng CPU workers, or plain busy loops where stress-ng is missing.
load_pids=()
stop_load() {
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
trap stop_load EXIT
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$workers" --cpu-method all --timeout 0 --quiet >"$logs/stress-ng.log" 2>&1 &
  load_pids+=("$!")
else
  for _ in $(seq 1 "$workers"); do
    bash -c 'while :; do :; done' &
    load_pids+=("$!")
  done
fi

# A test of this build still running after WM_STRESS_HANG_SECONDS (default 240) gets its threads'
# stacks written next to the run's log once (when gdb is there), so a hang shows where it waits.
hang_seconds=${WM_STRESS_HANG_SECONDS:-240}
build_path=$(cd "$build" && pwd)
watch_hangs() {
  local run=$1 pid seconds args
  declare -A dumped=()
  while sleep 10; do
    while read -r pid seconds args; do
      [[ "$args" == "$build_path"/* ]] || continue
      ((seconds >= hang_seconds)) || continue
      [ -z "${dumped[$pid]:-}" ] || continue
      dumped[$pid]=1
      { echo "$args (running ${seconds} s)"
        timeout 60 gdb -batch -p "$pid" -ex 'thread apply all bt' 2>&1; } \
        >"$logs/run-$run-hang-$pid.txt" 2>&1 || true
    done < <(ps -eo pid=,etimes=,args=)
  done
}

declare -A failures_by_name=()
failed_runs=0
for run in $(seq 1 "$runs"); do
  log="$logs/run-$run.log"
  start=$SECONDS
  watcher=""
  if command -v gdb >/dev/null; then
    watch_hangs "$run" &
    watcher=$!
  fi
  set +e
  WM_SESSION_LOGS="$logs/run-$run-session" scripts/with-test-session.sh ctest --test-dir "$build" \
    --output-on-failure -j "$jobs" \
    --timeout 600 "$@" >"$log" 2>&1
  status=$?
  set -e
  if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; wait "$watcher" 2>/dev/null || true; fi
  for dump in "$logs/run-$run"-hang-*.txt; do
    if [ -e "$dump" ]; then echo "    hang stacks: $dump"; fi
  done
  # ctest's summary lists "  12 - name (Failed)"; Google Test prints "[  FAILED  ] Suite.Case".
  mapfile -t tests < <(sed -n '/The following tests FAILED:/,$p' "$log" |
    sed -n 's/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) (.*/\1/p' | sort -u)
  mapfile -t cases < <(sed -n 's/^\[  FAILED  \] \([A-Za-z0-9_/.]*\)\( (.*\)\{0,1\}$/\1/p' "$log" |
    grep -v '^$' | sort -u)
  if [ "$status" -eq 0 ]; then
    echo "run $run/$runs: passed ($((SECONDS - start)) s)"
    continue
  fi
  failed_runs=$((failed_runs + 1))
  echo "run $run/$runs: FAILED, exit status $status ($((SECONDS - start)) s), log $log"
  if [ "${#tests[@]}" -eq 0 ] && [ "${#cases[@]}" -eq 0 ]; then
    echo "    (no test named; the session or ctest itself failed:)"
    tail -n 5 "$log" | sed 's/^/    /'
    failures_by_name["<session or ctest: see $log>"]+="$run "
  fi
  for name in "${tests[@]}"; do
    echo "    test: $name"
    failures_by_name["test $name"]+="$run "
  done
  for name in "${cases[@]}"; do
    echo "    case: $name"
    failures_by_name["case $name"]+="$run "
  done
done
stop_load

echo
echo "$((runs - failed_runs)) of $runs runs passed under $workers CPU workers (ctest -j $jobs); logs in $logs"
if [ "$failed_runs" -gt 0 ]; then
  echo "failures (name: runs):"
  for name in "${!failures_by_name[@]}"; do
    echo "  $name: ${failures_by_name[$name]}"
  done | sort
  exit 1
fi
