#!/usr/bin/env bash
# The program's main roads, on the real program with a window manager, a private home and a
# stored local-network pairing, recording on: a copy in another program reaches the history and
# the phone (`wrenmantle-phone receive`); multi-line copies from GTK, Qt, xclip and xsel are
# recorded, sent to the phone and copied back with the bytes of the owner's UTF8_STRING (LF
# stays LF, a text whose lines end in CR LF keeps them; an owner that refuses UTF8_STRING is
# recorded from its text/plain;charset=utf-8, one that answers TEXT typed UTF8_STRING with that
# UTF-8 text, compound text without escape sequences as the Latin-1 text it is); a picture whose
# owner refuses UTF8_STRING and never answers STRING is recorded once and reaches the phone,
# compound text with escape sequences is not recorded, and an ordinary copy after each is
# recorded once; a clip from the phone (lanpeers.py, written from docs/protocol.md alone)
# reaches the clipboard; a 3,000-line text from the phone is whole on the
# clipboard and in the pane; the send sheet over a hidden main window; a region capture ended
# with Escape and one with a dragged region; SIGTERM ends the program with 0. Takes a picture
# after each step into PICTURES (default: the build folder's test-output/roads). Ends with 1 at
# the first road that fails.
#   scripts/main-roads.sh [BUILD-FOLDER]
set -euo pipefail
export WM_SESSION_WINDOW_MANAGER=${WM_SESSION_WINDOW_MANAGER:-openbox}
source "$(dirname "${BASH_SOURCE[0]}")/real-program-session.sh"
phone="$build/src/phone/wrenmantle-phone"
qt_owner="$build/tests/support/wrenmantle-qt-clipboard-owner"
hostile_owner="$build/tests/support/wrenmantle-hostile-clipboard-owner"
gtk_owner="$root/tests/support/gtk_clipboard_owner.py"
here="$root/tests/app"
pictures=${PICTURES:-$build/test-output/roads}
mkdir -p "$pictures"
[ -x "$phone" ] || { echo "no phone tool at $phone; build the target wrenmantle-phone"; exit 2; }
[ -x "$qt_owner" ] || { echo "no $qt_owner; build the tests first"; exit 2; }
[ -x "$hostile_owner" ] || { echo "no $hostile_owner; build the tests first"; exit 2; }
command -v xsel >/dev/null || { echo "xsel is not installed"; exit 2; }
/usr/bin/python3 -c "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk" 2>/dev/null ||
  { echo "no GTK 3 for the Debian Python (python3-gi, gir1.2-gtk-3.0)"; exit 2; }
[ -n "${WM_AVAHI_DAEMON:-}" ] || { echo "the test session has no avahi daemon: the phone cannot be found"; exit 2; }

e2e_private_session
e2e_window_manager
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_store_local_pairing
e2e_recording_on

fail() { echo "FAILED: $*"; echo "--- program:"; tail -n 20 "$e2e_home/out.log" 2>/dev/null || true; exit 1; }
picture() { "$(dirname "$app")/wrenmantle-capture" -m -x "$pictures/$1.png"; }
phone_has() { grep '"event":"message"' "$e2e_home/phone.out" | grep -qF "$1" && echo yes; }

"$phone" receive --link "$link" --timeout $((e2e_bound * 10)) >"$e2e_home/phone.out" 2>"$e2e_home/phone.err" &
e2e_pids+=("$!")
wait_until yes bash -c "grep -q '\"event\":\"listening\"' '$e2e_home/phone.out' && echo yes" ||
  fail "the phone tool does not listen: $(cat "$e2e_home/phone.err")"
export LANGUAGE=zh_CN
e2e_start_app "$app"
e2e_dismiss_guide || fail "the setup guide could not be dismissed"

echo "1. copy -> history -> phone:"
copy="copied in another program $RANDOM"
printf '%s' "$copy" | xclip -selection clipboard -i >/dev/null 2>&1
wait_until "$copy" e2e_first_title || fail "the copy was not recorded"
encoded=$(printf '%s' "$copy" | base64 -w0)
wait_until yes phone_has "$encoded" || fail "the phone did not get the copy"
picture road1-copy
echo "  recorded first in the history, and the phone printed it"

echo "1b. multi-line copies from GTK, Qt, xclip and xsel -> history -> phone -> copied back:"
python3 - "$e2e_home" <<'PY'
import os, sys
folder = sys.argv[1]
def write(name, data):
    open(os.path.join(folder, name), "wb").write(data)
for owner in ("gtk", "qt", "xclip", "xsel"):
    write(owner + ".three", ("%s alpha\nbeta\ngamma\n" % owner).encode())
lines = b"".join(b"line %d of a long GTK copy\n" % i for i in range(20000))
write("gtk.large", lines[:300000])
write("xclip.crlf", b"xclip alpha\r\nbeta\r\ngamma\r\n")
# Offered as UTF8_STRING and text/plain;charset=utf-8: the first refused, then served otherwise.
write("charset.refused", b"utf8 refused\nbeta\n")
write("charset.both", b"from UTF8_STRING\nbeta\n")
# Offered as UTF8_STRING, refused, and TEXT, answered typed UTF8_STRING; and offered only as
# compound text, which without escape sequences is Latin-1 (served so, recorded as UTF-8).
write("text.utf8-typed", "日本語 café … naïve\nbeta\n".encode())
write("compound.latin1", "café naïve\nbeta\n".encode())
PY
# Standard input in hex, as `wrenmantle-hostile-clipboard-owner offers` takes bytes.
hex() { od -An -v -tx1 | tr -d ' \n'; }
# How many history entries hold the file $1 as their stored text, then "subtitle" when the
# subtitle of each is the text's beginning as it is.
stored_as() {
  local all with
  all=$(e2e_entries_storing "$1")
  with=$(e2e_entries_storing "$1" subtitle)
  echo "$all $([ "$with" = "$all" ] && echo subtitle)"
}
# How many messages the phone printed whose text is the file $1.
phone_got() {
  python3 - "$e2e_home/phone.out" "$1" <<'PY'
import base64, json, sys
text = open(sys.argv[2], "rb").read()
count = 0
for line in open(sys.argv[1], encoding="utf-8"):
    event = json.loads(line)
    if event.get("event") != "message":
        continue
    items = event["message"].get("clipboard", {}).get("items", [])
    count += any(base64.b64decode(item["data"]) == text for item in items)
print(count)
PY
}
active_name() { xdotool getactivewindow getwindowname 2>/dev/null; }
pasted_is() { timeout 60 xclip -o -selection clipboard | cmp -s - "$1" && echo yes; }
for copy in gtk.three gtk.large qt.three xclip.three xclip.crlf xsel.three charset.refused charset.both \
  text.utf8-typed compound.latin1; do
  file="$e2e_home/$copy"
  case $copy in
    charset.*)
      text=$(cat "$file"; echo .) # the text with its last line end, which $(…) alone drops
      if [ "$copy" = charset.refused ]; then set -- "${text%.}"; else set -- "from the charset target" "${text%.}"; fi
      "$hostile_owner" charset "$@" >"$e2e_home/$copy.out" 2>&1 &
      e2e_pids+=("$!") ;;
    text.*)
      "$hostile_owner" offers UTF8_STRING refuse TEXT "UTF8_STRING:$(hex <"$file")" >"$e2e_home/$copy.out" 2>&1 &
      e2e_pids+=("$!") ;;
    compound.*)
      "$hostile_owner" offers COMPOUND_TEXT "COMPOUND_TEXT:$(iconv -f UTF-8 -t LATIN1 "$file" | hex)" \
        >"$e2e_home/$copy.out" 2>&1 &
      e2e_pids+=("$!") ;;
    gtk.*) /usr/bin/python3 "$gtk_owner" <"$file" >"$e2e_home/$copy.out" 2>&1 & e2e_pids+=("$!") ;;
    qt.*) "$qt_owner" <"$file" >"$e2e_home/$copy.out" 2>&1 & e2e_pids+=("$!") ;;
    xclip.*) xclip -selection clipboard -i <"$file" >/dev/null 2>&1 ;;
    xsel.*) xsel --clipboard --input <"$file" ;;
  esac
  wait_until "1 subtitle" stored_as "$file" || fail "$copy: not recorded with its bytes ($(stored_as "$file"))"
  wait_until 1 phone_got "$file" || fail "$copy: the phone did not get its bytes"
  sleep 1
  [ "$(stored_as "$file")" = "1 subtitle" ] || fail "$copy: recorded $(stored_as "$file")"
  # A secret copy, never recorded, takes the clipboard from the owner first: what xclip pastes
  # afterwards is the program's copy back.
  printf secret | xclip -selection clipboard -t x-kde-passwordManagerHint -i >/dev/null 2>&1
  wait_until "" pasted_is "$file" || fail "$copy: still pasted after a secret copy replaced it"
  timeout "$e2e_bound" "$app" --action history-panel || fail "--action history-panel failed"
  wait_until 剪贴板历史 active_name || fail "the history panel is not the active window (active: $(active_name))"
  xdotool key Return
  wait_until yes pasted_is "$file" || fail "$copy: copied back, xclip -o does not give its bytes"
  echo "  $copy, $(stat -c %s "$file") bytes: recorded once with these bytes and its subtitle, the phone got them, copied back xclip -o gives them"
done

echo "1c. a picture whose owner refuses UTF8_STRING and never answers STRING; compound text with escape sequences:"
# An ordinary copy ($1) after a case: recorded once, and pasted by another program.
ordinary_copy_after() {
  printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1
  wait_until "$1" e2e_first_title || fail "'$1' was not recorded"
  sleep 1
  [ "$(e2e_entries_titled "$1")" = 1 ] || fail "'$1' is in the history $(e2e_entries_titled "$1") times"
  [ "$(timeout 60 xclip -o -selection clipboard)" = "$1" ] || fail "another program could not paste '$1'"
}
picture_file="$e2e_home/picture.png"
python3 - "$picture_file" <<'PY'
import struct, sys, zlib
width, height = 48, 32
raw = b"".join(b"\0" + b"".join(bytes((x * 5, y * 8, 128)) for x in range(width)) for y in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
PY
"$hostile_owner" offers image/png "image/png:$(hex <"$picture_file")" UTF8_STRING refuse STRING silent \
  >"$e2e_home/picture.out" 2>&1 &
e2e_pids+=("$!")
wait_until 1 e2e_entries_storing "$picture_file" || fail "the picture was not recorded ($(e2e_entries_storing "$picture_file") entries)"
wait_until 1 phone_got "$picture_file" || fail "the phone did not get the picture"
grep -qx "request STRING" "$e2e_home/picture.out" || fail "the owner was not asked for STRING"
sleep 1
[ "$(e2e_entries_storing "$picture_file")" = 1 ] || fail "the picture is in the history $(e2e_entries_storing "$picture_file") times"
timeout 60 xclip -o -selection clipboard -t image/png | cmp -s - "$picture_file" || fail "another program could not paste the picture"
echo "  the picture, $(stat -c %s "$picture_file") bytes: recorded once, the phone got it, another program pastes it"
ordinary_copy_after "an ordinary copy after a silent STRING $RANDOM"
echo "  an ordinary copy after it: recorded once, pasted"
# 日本語 in compound text (JIS X 0208 in the right half), then " café" in Latin-1 again.
compound=1b242942c6fccbdcb8ec1b2d4120636166e9
"$hostile_owner" offers UTF8_STRING refuse COMPOUND_TEXT "COMPOUND_TEXT:$compound" >"$e2e_home/compound.out" 2>&1 &
e2e_pids+=("$!")
e2e_wait_for grep -qx "request COMPOUND_TEXT" "$e2e_home/compound.out" || fail "the owner was not asked for COMPOUND_TEXT"
[ "$(timeout 60 xclip -o -selection clipboard -t COMPOUND_TEXT | hex)" = "$compound" ] ||
  fail "another program could not paste the compound text"
sleep 2
python3 - "$ledger" <<'PY' || fail "the compound text was recorded with its escape bytes or as Latin-1 letters"
import base64, json, sys, urllib.parse
bad = 0
for clip in json.load(open(sys.argv[1]))["clips"]:
    try:
        path = urllib.parse.unquote(urllib.parse.urlparse(clip["payloadURL"]).path)
        data = base64.b64decode(json.load(open(path))["items"][0]["data"])
    except (OSError, KeyError, IndexError, ValueError):
        continue
    # The escape byte, or the first two bytes of 日 read as Latin-1, in a text (not the picture).
    if data.startswith(b"\x89PNG"):
        continue
    if b"\x1b" in data or "\u00c6\u00fc".encode() in data:
        bad += 1
        print("  recorded:", data.hex(), clip["title"])
print("  entries holding escape bytes or the compound text read as Latin-1:", bad)
sys.exit(1 if bad else 0)
PY
ordinary_copy_after "an ordinary copy after compound text $RANDOM"
echo "  the compound text with escape sequences not recorded; an ordinary copy after it: recorded once, pasted"

echo "2. phone -> clipboard:"
text="from the phone $RANDOM"
answer=$(python3 "$here/lanpeers.py" halfclose "$port" "$pairing" "$text")
[ "$answer" = accepted ] || fail "the phone's clip: $answer"
[ "$(xclip -o -selection clipboard)" = "$text" ] || fail "the clipboard does not hold the phone's clip"
wait_until "$text" e2e_first_title || fail "the phone's clip is not first in the history"
picture road2-phone
echo "  accepted; on the clipboard and first in the history"

echo "3. a 3,000-line text from the phone:"
python3 -c 'print("\n".join("line %d of a long text sent from the phone" % i for i in range(1, 3000)) + "\nLAST LINE", end="")' >"$e2e_home/long.txt"
answer=$(python3 - "$here" "$port" "$pairing" "$e2e_home/long.txt" <<'PY'
import json, sys
sys.path.insert(0, sys.argv[1])
import lanpeers
packet, key = lanpeers.seal_clip(json.loads(sys.argv[3]), open(sys.argv[4]).read())
print({1: "accepted", 0: "refused", None: "no receipt"}[lanpeers.deliver(int(sys.argv[2]), packet, key, half_close=True)])
PY
)
[ "$answer" = accepted ] || fail "the long clip: $answer"
cmp -s "$e2e_home/long.txt" <(xclip -o -selection clipboard) || fail "the clipboard does not hold the 3,000 lines"
xclip -o -selection clipboard | tail -n1 | grep -q "LAST LINE" || fail "the clipboard lost the last line"
timeout "$e2e_bound" "$app" --action main-window
sleep 1
# The pane's text, scrolled to its end.
main=$(xdotool search --onlyvisible --name '^Wrenmantle$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH * 7 / 10)) $((Y + HEIGHT / 2)) click --repeat 1200 --delay 2 5
sleep 1
picture road3-long-text-end
echo "  $(xclip -o -selection clipboard | wc -c) bytes on the clipboard, the last line included"

echo "4. the device send sheet for a hidden main window:"
main=$(xdotool search --onlyvisible --name '^Wrenmantle$' | head -n1)
e2e_close_window "$main"
wait_until 0 e2e_visible Wrenmantle || fail "the main window did not close"
head -c $((9 * 1024 * 1024)) /dev/urandom >"$e2e_home/large.bin"
timeout "$e2e_bound" "$app" --send-to-devices "$e2e_home/large.bin" || fail "--send-to-devices failed"
sheet=""
for _ in $(seq 300); do
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    xdotool getwindowgeometry "$id" 2>/dev/null | grep -q 'Geometry: 560x580' && sheet=$id
  done
  [ -n "$sheet" ] && break
  sleep 0.1
done
[ -n "$sheet" ] || fail "no device send sheet on screen"
wait_until 1 e2e_visible Wrenmantle || fail "the sheet showed without its main window"
picture road4-sheet
xdotool windowactivate --sync "$sheet" key --clearmodifiers Escape
wait_until 0 bash -c "xdotool search --onlyvisible --pid $app_pid 2>/dev/null | while read -r id; do xdotool getwindowgeometry \$id; done | grep -c 'Geometry: 560x580'" ||
  fail "Escape did not close the sheet"
echo "  the sheet showed over the main window, which came back with it, and Escape closed it"

echo "5. a region capture, ended with Escape, then one with a dragged region:"
main_place=$(xdotool getwindowgeometry "$(xdotool search --onlyvisible --name '^Wrenmantle$' | head -n1)" | head -n2 | tr -s ' ' | tr '\n' ' ')
timeout "$e2e_bound" "$app" --action capture-region || fail "--action capture-region failed"
wait_until 1 sh -c "xdotool search --onlyvisible --name '^wrenmantle-capture\$' 2>/dev/null | wc -l" ||
  fail "the capture overlay did not appear"
sleep 0.5
xdotool key Escape
wait_until 1 e2e_visible Wrenmantle || fail "the main window did not come back after Escape"
sleep 1
now_place=$(xdotool getwindowgeometry "$(xdotool search --onlyvisible --name '^Wrenmantle$' | head -n1)" | head -n2 | tr -s ' ' | tr '\n' ' ')
[ "$now_place" = "$main_place" ] || fail "the main window came back at '$now_place', not '$main_place'"
picture road5-capture-cancelled
timeout "$e2e_bound" "$app" --action capture-region || fail "--action capture-region failed"
wait_until 1 sh -c "xdotool search --onlyvisible --name '^wrenmantle-capture\$' 2>/dev/null | wc -l" ||
  fail "the capture overlay did not appear"
sleep 0.5
xdotool mousemove 200 200 mousedown 1 mousemove 300 260 mousemove 420 330 mouseup 1
editor=""
for _ in $(seq 300); do
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    name=$(xdotool getwindowname "$id" 2>/dev/null || true)
    case "$name" in Wrenmantle | "") ;; *) editor="$name" ;; esac
  done
  [ -n "$editor" ] && break
  sleep 0.1
done
[ -n "$editor" ] || fail "no editor window after the dragged region"
picture road5-capture-editor
echo "  Escape brought the main window back at its place; the dragged region opened '$editor'"

echo "6. SIGTERM:"
e2e_stop_app
echo "  the program ended with 0"
echo "pictures in $pictures"
