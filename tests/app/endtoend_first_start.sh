#!/usr/bin/env bash
# The real program's first start under a window manager (openbox): the guide it shows is in front
# of the main window and active, the keyboard reaches it, and once it is gone the main window is
# the active window; the closed window comes back when the program is started again. Both
# programs answer --help and --version without a desktop session.
#   endtoend_first_start.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)

# ---- usage and version, before any display is needed
for program in "$app" "$phone"; do
  name=$(basename "$program")
  out=$(env -u DISPLAY "$program" --help) || { echo "$name --help failed"; exit 1; }
  grep -q "$name" <<<"$out" || { echo "$name --help prints no usage: $out"; exit 1; }
  grep -q -- "--version" <<<"$out" || { echo "$name --help does not name --version"; exit 1; }
  out=$(env -u DISPLAY "$program" --version) || { echo "$name --version failed"; exit 1; }
  grep -Eq "^$name [0-9]+\.[0-9]+" <<<"$out" || { echo "$name --version says: $out"; exit 1; }
done
out=$("$phone" send --help) || { echo "wrenmantle-phone send --help failed"; exit 1; }
grep -q "wrenmantle-phone send" <<<"$out" || { echo "send --help prints no usage"; exit 1; }
status=0
"$phone" frobnicate >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || { echo "an unknown command ends with $status, not 2"; exit 1; }

source "$here/e2e_desktop.sh"
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "no window manager"; exit 1; }

position() { e2e_stacking | grep -n -x "$1" | cut -d: -f1; }

# A fresh home: the guide is due. In Chinese, so the guide's title is its source text.
export LANGUAGE=zh_CN
"$app" >"$e2e_home/out.log" 2>&1 &
app_pid=$!
e2e_pids+=("$app_pid")
main=$(e2e_find_window 'Wrenmantle')
[ -n "$main" ] || { echo "the main window did not appear"; cat "$e2e_home/out.log"; exit 1; }
guide=$(e2e_find_window '欢迎使用 Wrenmantle')
[ -n "$guide" ] || { echo "the guide did not appear"; cat "$e2e_home/out.log"; exit 1; }

# The guide is in front of the window it blocks, and it is the active window.
wait_until "$guide" xdotool getactivewindow ||
  { active=$(xdotool getactivewindow 2>/dev/null || true)
    echo "the active window is $active ('$(xdotool getwindowname "$active" 2>/dev/null || true)'), not the guide $guide (main $main)"
    e2e_stacking; exit 1; }
[ "$(position "$guide")" -gt "$(position "$main")" ] ||
  { echo "the guide is behind the main window:"; e2e_stacking; exit 1; }

# Starting the program again while the guide is due keeps the guide in front and active.
"$app" >"$e2e_home/second.log" 2>&1 || { echo "the second start failed"; cat "$e2e_home/second.log"; exit 1; }
sleep 0.5
wait_until "$guide" xdotool getactivewindow || { echo "a second start put the guide behind"; exit 1; }
[ "$(position "$guide")" -gt "$(position "$main")" ] || { echo "the guide went behind"; e2e_stacking; exit 1; }

# The keyboard reaches the guide: Escape closes it, and the main window is active and takes a
# click.
xdotool key --clearmodifiers Escape
for _ in $(seq 1 600); do
  xdotool search --onlyvisible --name '^欢迎使用 Wrenmantle$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --onlyvisible --name '^欢迎使用 Wrenmantle$' >/dev/null 2>&1; then
  echo "Escape did not reach the guide"; exit 1
fi
wait_until "$main" xdotool getactivewindow || { echo "the main window is not active after the guide"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
wait_until "$main" xdotool getactivewindow || { echo "a click left the main window inactive"; exit 1; }

# Closing the window leaves the program running; starting it again shows the window.
xdotool key --clearmodifiers alt+F4
for _ in $(seq 1 600); do
  xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1 || break
  sleep 0.1
done
if xdotool search --onlyvisible --name '^Wrenmantle$' >/dev/null 2>&1; then
  echo "the main window did not close"; exit 1
fi
kill -0 "$app_pid" || { echo "closing the window ended the program"; exit 1; }
"$app" >"$e2e_home/third.log" 2>&1 || { echo "the third start failed"; exit 1; }
[ -n "$(e2e_find_window 'Wrenmantle')" ] || { echo "starting again did not show the closed window"; exit 1; }

# The guide does not come back once it was dismissed.
sleep 0.5
if xdotool search --onlyvisible --name '^欢迎使用 Wrenmantle$' >/dev/null 2>&1; then
  echo "the dismissed guide came back"; exit 1
fi

kill -TERM "$app_pid"
wait "$app_pid" || { echo "exit status $? after SIGTERM"; cat "$e2e_home/out.log"; exit 1; }
echo "first start: guide in front and active, window active after it, reopen after close"
