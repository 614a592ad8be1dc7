#!/usr/bin/env bash
# The start command (scripts/run.sh) installs the packages and builds the targets the program
# needs, not the tests', then starts the program; the test command's build (scripts/build.sh)
# still installs and builds everything, in the same folder, and a later start keeps the tests
# the folder was configured with. Run on a copy of the scripts, with apt-get, dpkg-query, sudo
# and cmake replaced by recorders (cmake's build leaves a program that records its start).
#   run_command.sh SOURCE-FOLDER
set -euo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/checkout/scripts" "$work/bin"
cp "$source/scripts/run.sh" "$source/scripts/build.sh" "$source/scripts/bootstrap.sh" \
  "$source/scripts/ccache-settings.sh" \
  "$work/checkout/scripts/"
export WM_RECORD="$work/record"
fake() { printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1"; chmod +x "$work/bin/$1"; }
fake dpkg-query 'exit 1'
fake sudo 'exec "$@"'
fake apt-get 'echo "apt-get $*" >>"$WM_RECORD"'
fake cmake 'echo "cmake $*" >>"$WM_RECORD"
case "$1" in
  -S) mkdir -p "$4" && touch "$4/CMakeCache.txt" ;;
  --build) mkdir -p "$2/src/app" && printf "#!/bin/sh\necho \"started \$*\" >>\"\$WM_RECORD\"\n" \
             >"$2/src/app/wrenmantle" && chmod +x "$2/src/app/wrenmantle" ;;
esac'
export PATH="$work/bin:$PATH"

test_only="libgtest-dev libgmock-dev libbenchmark-dev clang-16 xvfb xdotool strace gnome-keyring"
round() {  # round NAME COMMAND...: runs the command, leaves what it did in $did
  : >"$WM_RECORD"
  (cd "$work/checkout" && "${@:2}") >/dev/null || { echo "$1 failed"; exit 1; }
  did=$(cat "$WM_RECORD")
}
has() { grep -qe "$1" <<<"$did" || { echo "$2"; echo "$did"; exit 1; }; }
hasnt() { ! grep -qe "$1" <<<"$did" || { echo "$2"; echo "$did"; exit 1; }; }

round "the first start" bash scripts/run.sh --version
has 'apt-get install .* qt6-base-dev' "the start command does not install the program's packages"
for package in $test_only; do
  hasnt "apt-get install .* $package\b" "the start command installs $package, which only the tests need"
done
has 'cmake -S .*-DWM_BUILD_TESTS=OFF -DWM_BUILD_BENCH=OFF' "a new folder is configured with the tests"
has '^cmake --build .* --target wrenmantle wrenmantle-capture$' "the start command builds more than the program"
has '^started --version$' "the program was not started with the command's arguments"

round "the test command's build" bash scripts/build.sh
has 'cmake -S .*-DWM_BUILD_TESTS=ON -DWM_BUILD_BENCH=ON' "the full build does not turn the tests on"
hasnt '^cmake --build .*--target' "the full build builds only some targets"

round "the full install" bash scripts/bootstrap.sh
for package in $test_only; do
  has "apt-get install .* $package\b" "the test command's install leaves out $package"
done

round "a later start" bash scripts/run.sh
hasnt 'WM_BUILD_TESTS\|WM_BUILD_BENCH' "a later start changes which targets the folder has"
has '^cmake --build .* --target wrenmantle wrenmantle-capture$' "a later start builds more than the program"
echo "the start command installs and builds only the program's parts"
