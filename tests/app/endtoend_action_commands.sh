#!/usr/bin/env bash
# `wrenmantle --action NAME` against the real program under a window manager (openbox): with
# nothing running the first command starts the program and shows the history panel; then each
# action by its command on the running instance: both panels shown and hidden again, the main
# window, the clipboard send (unpaired: the main window says why), and the three captures each
# opening an editor on the picture (the region dragged, the window clicked), in both forms
# (--action NAME, --action=NAME) and beside Qt's own options; a later launch with Qt's options
# alone reopens the window. A wrong command line ends with 2, a line saying what is wrong and the
# usage. Each command ends with 0 and no output once the running one took it.
#   endtoend_action_commands.sh WRENMANTLE
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_window_manager
# In Chinese, so window titles are their source texts.
export LANGUAGE=zh_CN

fail() { echo "$*"; echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true; exit 1; }

# Runs `wrenmantle --action NAME` (bounded) and checks that it ended with 0 and said nothing;
# with a second argument "=" as `wrenmantle --action=NAME`.
action() {
  local status=0 form=(--action "$1")
  [ "${2:-}" != "=" ] || form=("--action=$1")
  timeout "$e2e_bound" "$app" "${form[@]}" >"$e2e_home/action.out" 2>"$e2e_home/action.err" ||
    status=$?
  [ "$status" -ne 124 ] || fail "gave up after $e2e_bound s waiting for '--action $1' to end"
  [ "$status" -eq 0 ] || fail "'--action $1' ended with $status: $(cat "$e2e_home/action.err")"
  [ ! -s "$e2e_home/action.out" ] && [ ! -s "$e2e_home/action.err" ] ||
    fail "'--action $1' printed: $(cat "$e2e_home/action.out" "$e2e_home/action.err")"
}

# Wrong command lines: each ends at once with 2, one line saying what is wrong (an argument in it
# escaped and cut), then the usage; nothing is started (no window shows, no instance answers
# later).
while IFS='|' read -r expected args; do
  status=0
  eval "set -- $args"
  timeout "$e2e_bound" "$app" "$@" >"$e2e_home/wrong.out" 2>"$e2e_home/wrong.err" || status=$?
  first=$(head -n 1 "$e2e_home/wrong.err")
  [ "$status" -eq 2 ] || fail "'$args' ended with $status: $(cat "$e2e_home/wrong.err")"
  [ "$first" = "$expected" ] || fail "'$args' said '$first', not '$expected'"
  sed -n 2p "$e2e_home/wrong.err" | grep -q '^Usage: wrenmantle' || fail "'$args' printed no usage"
  [ ! -s "$e2e_home/wrong.out" ] || fail "'$args' printed on standard output"
  echo "${args:0:80}: exit $status, $first"
done <<'CASES'
wrenmantle: unknown option "--actoin"|--actoin history-panel
wrenmantle: unknown option "--history-panel"|--history-panel
wrenmantle: --action needs an action name|--action
wrenmantle: the action name after --action is empty|--action ''
wrenmantle: the action name after --action is empty|--action=
wrenmantle: unknown action "no-such-action"|--action no-such-action
wrenmantle: unknown action "history"|--action=history
wrenmantle: unexpected argument "extra"|--action main-window extra
wrenmantle: unexpected argument "extra"|-platform xcb --action=main-window extra
wrenmantle: unexpected argument "notes.txt"|notes.txt
wrenmantle: unexpected argument "https://example.com/x"|https://example.com/x
wrenmantle: unexpected argument "extra" after --help|--help extra
wrenmantle: unexpected argument "extra" after --version|--version extra
wrenmantle: --version cannot follow "wrenmantle:x"|wrenmantle:x --version
wrenmantle: unexpected argument "two\nlines"|$'two\nlines'
wrenmantle: unknown option "--\x1b[31mred"|$'--\e[31mred'
wrenmantle: unexpected argument "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa…" (131000 characters, the first 64 shown)|"$(head -c 131000 /dev/zero | tr '\0' a)"
wrenmantle: unknown option "-b.bin" after --send-to-devices (a file whose name starts with "-" goes after "--")|--send-to-devices -b.bin
wrenmantle: an empty file name after --send-to-devices|--send-to-devices -- ''
CASES
sleep 1
[ "$(e2e_visible Wrenmantle)" -eq 0 ] || fail "a wrong command line showed the main window"

# Nothing runs: the command becomes the running instance and shows the panel (after the main
# window of a first launch).
"$app" -platform xcb --action=history-panel >"$e2e_home/out.log" 2>&1 &
app_pid=$!
e2e_pids+=("$app_pid")
wait_until 1 e2e_visible 剪贴板历史 || fail "the first command did not show the history panel"
kill -0 "$app_pid" || fail "the program ended"
echo "history-panel with nothing running: started the program, panel shown"

action history-panel
wait_until 0 e2e_visible 剪贴板历史 || fail "history-panel again did not hide the panel"
action history-panel =
wait_until 1 e2e_visible 剪贴板历史 || fail "history-panel on the running one did not show the panel"
action history-panel
wait_until 0 e2e_visible 剪贴板历史 || fail "the panel did not hide"
echo "history-panel: shown and hidden by the command"

action quick-shelf
wait_until 1 e2e_visible 暂存台 || fail "quick-shelf did not show the shelf"
action quick-shelf
wait_until 0 e2e_visible 暂存台 || fail "quick-shelf again did not hide the shelf"
echo "quick-shelf: shown and hidden by the command"

# The main window: closed first, brought back by the command. (The first start's setup guide goes
# first: the window cannot close while it is open.)
e2e_dismiss_guide || fail "the setup guide"
main=$(e2e_find_window Wrenmantle)
[ -n "$main" ] || fail "no main window"
e2e_close_window "$main"
wait_until 0 e2e_visible Wrenmantle || fail "the main window did not close"
action main-window
wait_until 1 e2e_visible Wrenmantle || fail "main-window did not show the main window"
echo "main-window: the closed main window is shown again"

# A later launch with Qt's own options and their values reopens the window: ":1" names a
# display, it is no link.
main=$(e2e_find_window Wrenmantle)
e2e_close_window "$main"
wait_until 0 e2e_visible Wrenmantle || fail "the main window did not close"
status=0
timeout "$e2e_bound" "$app" -platform offscreen -display :1 >"$e2e_home/again.out" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$e2e_home/again.out" ] ||
  fail "'-platform offscreen -display :1' ended with $status: $(cat "$e2e_home/again.out")"
wait_until 1 e2e_visible Wrenmantle || fail "'-platform offscreen -display :1' did not reopen the window"
echo "-platform offscreen -display :1 while running: the closed main window is shown again"

# Not paired: sending the clipboard shows the main window, which says so.
main=$(e2e_find_window Wrenmantle)
e2e_close_window "$main"
wait_until 0 e2e_visible Wrenmantle || fail "the main window did not close"
printf 'clipboard text %s' "$RANDOM" | xclip -selection clipboard -i
action send-clipboard
wait_until 1 e2e_visible Wrenmantle || fail "send-clipboard while unpaired did not show the main window"
echo "send-clipboard: unpaired, the main window is shown"

captures="$XDG_RUNTIME_DIR/wrenmantle"
# Waits for the editor, prints its picture's size, closes it and waits until its folder is gone.
editor_picture() {
  wait_until 1 e2e_visible 编辑截图 || fail "no editor after $1"
  local folder editor
  folder=$(ls -d "$captures"/Wrenmantle-Capture-* 2>/dev/null | head -n 1)
  [ -n "$folder" ] || fail "no capture folder after $1"
  picture=$(e2e_png_size "$folder/Screenshot.png")
  editor=$(xdotool search --onlyvisible --name '^编辑截图$' | head -n 1)
  e2e_close_window "$editor"
  wait_until 0 e2e_visible 编辑截图 || fail "the editor did not close"
  wait_until absent sh -c "[ -e '$folder' ] && echo present || echo absent" || fail "$folder stayed"
}
wait_for_overlay() {
  wait_until 1 sh -c "xdotool search --onlyvisible --name '^wrenmantle-capture\$' 2>/dev/null | wc -l" ||
    fail "the capture overlay did not appear"
}

action capture-screen
editor_picture capture-screen
[ "$picture" = 1600x1000 ] || fail "capture-screen gave a picture of $picture"
echo "capture-screen: an editor on $picture"

action capture-region
wait_for_overlay
sleep 0.5
xdotool mousemove 100 100 mousedown 1 mousemove 250 200 mousemove 400 300 mouseup 1
editor_picture capture-region
[ "$picture" = 300x200 ] || fail "capture-region gave a picture of $picture"
echo "capture-region: dragged 300x200, an editor on $picture"

# A window of a known size to click on.
xmessage -geometry 320x180+500+400 -name wmtest -title 'Test Window' 'test window' &
e2e_pids+=("$!")
test_window=$(e2e_find_window 'Test Window')
[ -n "$test_window" ] || fail "the test window did not appear"
# The capture takes the window manager's frame around it: the top-level window holding it.
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
frame=$test_window
while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/ { print $4 }') && [ "$parent" != "$root" ]; do
  frame=$parent
done
framed=$(xwininfo -id "$frame" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } /Border width:/ { b = $3 } END { print w + 2 * b "x" h + 2 * b }')
action capture-window
wait_for_overlay
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$test_window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
editor_picture capture-window
[ "$picture" = "$framed" ] || fail "capture-window gave $picture, the framed window is $framed"
echo "capture-window: clicked the test window (framed $framed), an editor on $picture"

e2e_stop_app
echo "every action ran by its command"
