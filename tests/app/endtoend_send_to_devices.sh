#!/usr/bin/env bash
# `wrenmantle --send-to-devices` against the real program: paired for the local network only,
# with `wrenmantle-phone receive` as the phone, text on standard input reaches the phone and the
# history; a file named from another working folder is forwarded as an absolute path and opens
# the device send sheet; bad input and the missing pairing end with 1 and the sentence on
# standard error; a terminal without a file gets the usage (2). The first launch with nothing
# running becomes the instance and keeps running.
#   endtoend_send_to_devices.sh WRENMANTLE WRENMANTLE-PHONE
set -euo pipefail
app=$1
phone=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/e2e_desktop.sh"
e2e_private_session
export LANGUAGE=zh_CN
e2e_store_local_pairing

fail() { echo "$*"; echo "--- program:"; cat "$e2e_home/out.log" 2>/dev/null || true; exit 1; }

# A visible window of the program that is exactly 560×580: the device send sheet.
sheet_shown() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 560x580'; then
      echo yes; return
    fi
  done
  echo no
}

# ---- the phone listens on the local network (announced through the session's avahi)
"$phone" receive --link "$link" --timeout 170 >"$e2e_home/phone.out" 2>"$e2e_home/phone.err" &
e2e_pids+=("$!")
wait_until yes bash -c "grep -q '\"event\":\"listening\"' '$e2e_home/phone.out' && echo yes" ||
  fail "the phone tool does not listen: $(cat "$e2e_home/phone.err")"

e2e_start_app "$app"

# ---- text on standard input: exit 0, the phone prints it, the history holds it
status=0
printf 'hello' | "$app" --send-to-devices 2>"$e2e_home/send.err" || status=$?
[ "$status" -eq 0 ] || fail "text: exit $status: $(cat "$e2e_home/send.err")"
wait_until yes bash -c "grep '\"event\":\"message\"' '$e2e_home/phone.out' | grep -q 'aGVsbG8=\\|\"hello\"' && echo yes" ||
  fail "the phone did not print the text: $(cat "$e2e_home/phone.out")"
[ "$(e2e_first_title)" = "hello" ] || fail "the newest history entry is '$(e2e_first_title)'"
[ "$(sheet_shown)" = no ] || fail "a text send opened the device send sheet"

# ---- bad input: exit 1, the sentence, nothing sent
before=$(grep -c '"event":"message"' "$e2e_home/phone.out" || true)
status=0
printf '\xc3\x28' | "$app" --send-to-devices 2>"$e2e_home/send.err" || status=$?
[ "$status" -eq 1 ] && grep -q '文字编码无效。' "$e2e_home/send.err" ||
  fail "bytes that are not UTF-8: exit $status: $(cat "$e2e_home/send.err")"
status=0
head -c $((8 * 1024 * 1024 + 1)) /dev/zero | tr '\0' 'a' | "$app" --send-to-devices 2>"$e2e_home/send.err" || status=$?
[ "$status" -eq 1 ] && grep -q '内容超过 8 MiB，请作为文件发送' "$e2e_home/send.err" ||
  fail "over 8 MiB: exit $status: $(cat "$e2e_home/send.err")"
mkfifo "$e2e_home/pipe"
status=0
"$app" --send-to-devices "$e2e_home/pipe" 2>"$e2e_home/send.err" </dev/null || status=$?
[ "$status" -eq 1 ] && grep -q '此内容需要手动导入收藏。' "$e2e_home/send.err" ||
  fail "a FIFO: exit $status: $(cat "$e2e_home/send.err")"
[ "$(grep -c '"event":"message"' "$e2e_home/phone.out" || true)" = "$before" ] ||
  fail "refused input reached the phone"
[ "$(e2e_first_title)" = "hello" ] || fail "refused input is in the history"

# ---- a terminal and no file: the usage, exit 2, without a display (script gives it a terminal)
if command -v script >/dev/null; then
  status=0
  env -u DISPLAY script -qec "$app --send-to-devices" /dev/null >"$e2e_home/usage.out" 2>&1 </dev/null || status=$?
  [ "$status" -eq 2 ] && grep -q 'Usage: wrenmantle' "$e2e_home/usage.out" ||
    fail "no file on a terminal: exit $status: $(cat "$e2e_home/usage.out")"
fi

# ---- from another working folder: the path is made absolute there
mkdir -p "$e2e_home/elsewhere"
head -c 100000 /dev/urandom >"$e2e_home/elsewhere/a.bin"
status=0
(cd "$e2e_home/elsewhere" && "$app" --send-to-devices ./missing.bin 2>"$e2e_home/send.err" </dev/null) || status=$?
[ "$status" -eq 1 ] && grep -qF "$e2e_home/elsewhere/missing.bin: " "$e2e_home/send.err" ||
  fail "a missing file: exit $status: $(cat "$e2e_home/send.err")"
[ "$(sheet_shown)" = yes ] || fail "a refused file while paired did not show the device send sheet"
# Escape on the sheet closes it; then a name starting with "-" after "--" is a file.
close_sheet() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null || true); do
    if xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 560x580'; then
      xdotool windowfocus --sync "$id" key --clearmodifiers Escape || true
    fi
  done
}
close_sheet
wait_until no sheet_shown || fail "Escape did not close the sheet"
cp "$e2e_home/elsewhere/a.bin" "$e2e_home/elsewhere/-b.bin"
status=0
(cd "$e2e_home/elsewhere" && "$app" --send-to-devices -b.bin 2>"$e2e_home/send.err" </dev/null) || status=$?
[ "$status" -eq 2 ] && grep -q 'Usage: wrenmantle' "$e2e_home/send.err" ||
  fail "an option before --: exit $status"
status=0
(cd "$e2e_home/elsewhere" && "$app" --send-to-devices -- ./a.bin -b.bin 2>"$e2e_home/send.err" </dev/null) || status=$?
[ "$status" -eq 0 ] || fail "files: exit $status: $(cat "$e2e_home/send.err")"
wait_until yes sheet_shown || fail "the device send sheet did not appear for the files"
e2e_stop_app

# ---- unpaired, and nothing running: this launch becomes the instance and keeps running
secret-tool clear service org.wrenmantle.Wrenmantle.pairing account primary
printf 'hello' | "$app" --send-to-devices >"$e2e_home/out.log" 2>"$e2e_home/first.err" &
app_pid=$!
e2e_pids+=("$app_pid")
wait_until yes bash -c "grep -q '请先在设备页连接 iPhone 或 iPad。' '$e2e_home/first.err' && echo yes" ||
  fail "the first instance printed no sentence: $(cat "$e2e_home/first.err")"
kill -0 "$app_pid" || fail "the first instance ended"
wait_until yes bash -c "xdotool search --onlyvisible --name '^Wrenmantle\$' >/dev/null && echo yes" ||
  fail "the main window did not appear"
# A second send goes to it and ends with 1 and the same sentence.
status=0
printf 'hello' | "$app" --send-to-devices 2>"$e2e_home/send.err" || status=$?
[ "$status" -eq 1 ] && grep -q '请先在设备页连接 iPhone 或 iPad。' "$e2e_home/send.err" ||
  fail "unpaired: exit $status: $(cat "$e2e_home/send.err")"
[ "$(sheet_shown)" = no ] || fail "unpaired, the device send sheet opened instead of the devices page"
e2e_stop_app
echo "text, files from another folder, bad input and the missing pairing behave as specified"
