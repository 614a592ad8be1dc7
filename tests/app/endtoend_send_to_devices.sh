#!/usr/bin/env bash
# `wrenmantle --send-to-devices` against the real program: paired for the local network only,
# with `wrenmantle-phone receive` as the phone, text on standard input reaches the phone and the
# history; a small file goes to the phone inline, also one named through a link and ".." (the
# file the system reaches, as `cat` shows it); files over the clip limit named from another
# working folder are forwarded as absolute paths and open the device send sheet; bad input and
# the missing pairing end with 1 and the sentence on standard error; a terminal without a file
# gets the usage (2). The first launch with nothing running becomes the instance and keeps
# running. Every wait is bounded and says what it waited for when it gives up.
#   endtoend_send_to_devices.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
# The phone is found on the local network through the test session's own avahi daemon, which
# the session may not have (with-test-session.sh says why).
if [ -z "${WM_AVAHI_DAEMON:-}" ]; then
  echo "needs the test session's avahi daemon; skipped"
  exit 77
fi
e2e_private_session
export LANGUAGE=zh_CN
e2e_store_local_pairing

fail() { echo "$*"; echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true; exit 1; }

# Runs `wrenmantle --send-to-devices ARG…` in the folder $1 (standard input as the caller gives
# it, standard error into send.err) and sets `status`. The launch waits for the running
# instance's answer: that wait is bounded too.
send_from() {
  local folder=$1
  shift
  status=0
  (cd "$folder" && exec timeout "$e2e_bound" "$app" --send-to-devices "$@") 2>"$e2e_home/send.err" ||
    status=$?
  [ "$status" -ne 124 ] ||
    fail "gave up after $e2e_bound s waiting for 'wrenmantle --send-to-devices $*' to end" \
      "(no answer from the running instance)"
}

# A visible window of the program that is exactly 560×580: the device send sheet.
sheet_window() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 560x580'; then
      echo "$id"
      return
    fi
  done
}
sheet_shown() { if [ -n "$(sheet_window)" ]; then echo yes; else echo no; fi; }

# Phone messages printed so far.
phone_messages() { grep -c '"event":"message"' "$e2e_home/phone.out" || true; }

# ---- the phone listens on the local network (announced through the session's avahi); it
# outlasts every step's bound
"$phone" receive --link "$link" --timeout $((e2e_bound * 5)) >"$e2e_home/phone.out" 2>"$e2e_home/phone.err" &
e2e_pids+=("$!")
wait_until yes bash -c "grep -q '\"event\":\"listening\"' '$e2e_home/phone.out' && echo yes" ||
  fail "the phone tool does not listen: $(cat "$e2e_home/phone.err")"

e2e_start_app "$app"

# ---- text on standard input: exit 0, the phone prints it, the history holds it
send_from "$e2e_home" < <(printf 'hello')
[ "$status" -eq 0 ] || fail "text: exit $status: $(cat "$e2e_home/send.err")"
wait_until yes bash -c "grep '\"event\":\"message\"' '$e2e_home/phone.out' | grep -q 'aGVsbG8=\\|\"hello\"' && echo yes" ||
  fail "the phone did not print the text: $(cat "$e2e_home/phone.out")"
wait_until hello e2e_first_title || fail "the newest history entry is '$(e2e_first_title)'"
[ "$(sheet_shown)" = no ] || fail "a text send opened the device send sheet"

# ---- bad input: exit 1, the sentence, nothing sent
before=$(phone_messages)
send_from "$e2e_home" < <(printf '\xc3\x28')
[ "$status" -eq 1 ] && grep -q '文字编码无效。' "$e2e_home/send.err" ||
  fail "bytes that are not UTF-8: exit $status: $(cat "$e2e_home/send.err")"
send_from "$e2e_home" < <(head -c $((8 * 1024 * 1024 + 1)) /dev/zero | tr '\0' 'a')
[ "$status" -eq 1 ] && grep -q '内容超过 8 MiB，请作为文件发送' "$e2e_home/send.err" ||
  fail "over 8 MiB: exit $status: $(cat "$e2e_home/send.err")"
mkfifo "$e2e_home/pipe"
send_from "$e2e_home" "$e2e_home/pipe" </dev/null
[ "$status" -eq 1 ] && grep -q '此内容需要手动导入收藏。' "$e2e_home/send.err" ||
  fail "a FIFO: exit $status: $(cat "$e2e_home/send.err")"
[ "$(phone_messages)" = "$before" ] || fail "refused input reached the phone"
[ "$(e2e_first_title)" = "hello" ] || fail "refused input is in the history"

# ---- a terminal and no file: the usage, exit 2, without a display (script gives it a terminal)
if command -v script >/dev/null; then
  status=0
  timeout "$e2e_bound" env -u DISPLAY script -qec "$(printf '%q' "$app") --send-to-devices" /dev/null \
    >"$e2e_home/usage.out" 2>&1 </dev/null || status=$?
  [ "$status" -ne 124 ] || fail "gave up after $e2e_bound s waiting for the usage on a terminal"
  [ "$status" -eq 2 ] && grep -q 'Usage: wrenmantle' "$e2e_home/usage.out" ||
    fail "no file on a terminal: exit $status: $(cat "$e2e_home/usage.out")"
fi

# ---- from another working folder: the path is made absolute there
elsewhere="$e2e_home/elsewhere"
mkdir -p "$elsewhere"
send_from "$elsewhere" ./missing.bin </dev/null
[ "$status" -eq 1 ] && grep -qF "$elsewhere/missing.bin: " "$e2e_home/send.err" ||
  fail "a missing file: exit $status: $(cat "$e2e_home/send.err")"
wait_until yes sheet_shown || fail "a refused file while paired did not show the device send sheet"
# Escape on the sheet closes it.
sheet=$(sheet_window)
timeout "$e2e_bound" xdotool windowfocus --sync "$sheet" key --clearmodifiers Escape ||
  fail "gave up after $e2e_bound s waiting for the device send sheet to take the focus for Escape"
wait_until no sheet_shown || fail "Escape did not close the sheet"

# ---- a link and "..": the file sent is the one `cat lnk/../target.txt` shows (beside the
# link's target), not the one the text names once ".." is cleaned away (beside the link)
mkdir -p "$elsewhere/other/deep"
ln -s other/deep "$elsewhere/lnk"
printf 'beside the target, %s\n' "$RANDOM$RANDOM" >"$elsewhere/other/target.txt"
printf 'beside the link, %s\n' "$RANDOM$RANDOM" >"$elsewhere/target.txt"
[ "$(cd "$elsewhere" && cat lnk/../target.txt)" = "$(cat "$elsewhere/other/target.txt")" ] ||
  fail "set-up: cat lnk/../target.txt does not show the file beside the link's target"
want=$(base64 -w0 "$elsewhere/other/target.txt")
wrong=$(base64 -w0 "$elsewhere/target.txt")
send_from "$elsewhere" lnk/../target.txt </dev/null
[ "$status" -eq 0 ] || fail "a link and '..': exit $status: $(cat "$e2e_home/send.err")"
wait_until yes bash -c "grep '\"event\":\"message\"' '$e2e_home/phone.out' | grep -qF '$want' && echo yes" ||
  fail "the phone did not get the file that cat shows: $(cat "$e2e_home/phone.out")"
! grep -qF "$wrong" "$e2e_home/phone.out" || fail "the phone got the file beside the link"
wait_until target.txt e2e_first_title || fail "the newest history entry is '$(e2e_first_title)'"

# ---- a small file goes to the phone inline, as a file clip: exit 0, no sheet
head -c 2000 /dev/urandom >"$elsewhere/small.bin"
before=$(phone_messages)
send_from "$elsewhere" ./small.bin </dev/null
[ "$status" -eq 0 ] || fail "a small file: exit $status: $(cat "$e2e_home/send.err")"
wait_until yes bash -c "grep '\"event\":\"message\"' '$e2e_home/phone.out' | grep -q 'small.bin' && echo yes" ||
  fail "the phone did not print the small file: $(cat "$e2e_home/phone.out")"
wait_until small.bin e2e_first_title || fail "the newest history entry is '$(e2e_first_title)'"
[ "$(sheet_shown)" = no ] || fail "a small file opened the device send sheet"

# ---- a name starting with "-" is an option before "--" and a file after it. Files over the
# clip limit wait in the device send sheet (sparse: nothing reads them); nothing goes out.
truncate -s 9M "$elsewhere/a.bin"
truncate -s 9M "$elsewhere/-b.bin"
send_from "$elsewhere" -b.bin </dev/null
[ "$status" -eq 2 ] && grep -q 'Usage: wrenmantle' "$e2e_home/send.err" ||
  fail "an option before --: exit $status"
before=$(phone_messages)
send_from "$elsewhere" -- ./a.bin -b.bin </dev/null
[ "$status" -eq 0 ] || fail "files: exit $status: $(cat "$e2e_home/send.err")"
wait_until yes sheet_shown || fail "the device send sheet did not appear for the files"
[ "$(e2e_first_title)" = small.bin ] || fail "files over the limit went into the history"
[ "$(phone_messages)" = "$before" ] || fail "files over the limit went to the phone inline"
e2e_stop_app

# ---- unpaired, and nothing running: this launch becomes the instance and keeps running
secret-tool clear service org.wrenmantle.Wrenmantle.pairing account primary
"$app" --send-to-devices >"$e2e_home/out.log" 2>"$e2e_home/first.err" < <(printf 'hello') &
app_pid=$!
e2e_pids+=("$app_pid")
wait_until yes bash -c "grep -q '请先在设备页连接 iPhone 或 iPad。' '$e2e_home/first.err' && echo yes" ||
  fail "the first instance printed no sentence: $(cat "$e2e_home/first.err")"
kill -0 "$app_pid" || fail "the first instance ended"
wait_until yes bash -c "xdotool search --onlyvisible --name '^Wrenmantle\$' >/dev/null && echo yes" ||
  fail "the main window did not appear"
# A second send goes to it and ends with 1 and the same sentence.
send_from "$e2e_home" < <(printf 'hello')
[ "$status" -eq 1 ] && grep -q '请先在设备页连接 iPhone 或 iPad。' "$e2e_home/send.err" ||
  fail "unpaired: exit $status: $(cat "$e2e_home/send.err")"
[ "$(sheet_shown)" = no ] || fail "unpaired, the device send sheet opened instead of the devices page"
e2e_stop_app
echo "text, small and large files from another folder, bad input and the missing pairing behave as specified"
