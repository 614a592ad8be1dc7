#!/usr/bin/env bash
# Other programs' clipboard beside the real program, with recording on, and what each leaves:
#   1. copies larger than a clip (a 10,880,000-byte text, a 12 MB PNG): another program pastes
#      every byte, the serving xclip ends once a new copy replaces it, and that copy is recorded
#      once;
#   2. an owner that refuses what it still owed 100 ms after losing the clipboard, the next owner
#      answering 300 ms late: the next owner's copy is recorded once, three times over;
#   3. three owners offering 2,000 format names of 60,000 characters: each one's text recorded,
#      and the program's resident memory before and after;
#   4. replies typed as atoms and texts ended or padded with NUL bytes: no title holds a NUL;
#   5. SIGTERM while the program names 3,000 long formats: how long it takes to end, and its
#      status.
# Prints what it measured and ends with 1 at the first check that fails.
#   scripts/clipboard-owners.sh [BUILD-FOLDER]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/real-program-session.sh"
owner="$build/tests/support/wrenmantle-hostile-clipboard-owner"
[ -x "$owner" ] || { echo "no $owner; build the tests first"; exit 2; }
command -v xclip >/dev/null || { echo "xclip is not installed"; exit 2; }

e2e_private_session
unset XDG_SESSION_TYPE WAYLAND_DISPLAY
e2e_store_local_pairing
e2e_recording_on
e2e_start_app "$app"

fail() { echo "FAILED: $*"; echo "--- program:"; tail -n 20 "$e2e_home/out.log" 2>/dev/null || true; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
resident_mb() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$app_pid/status"; }
# Copies $1 with xclip and waits until the program recorded it, then checks it is there once.
ordinary_copy() {
  printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1
  wait_until "$1" e2e_first_title || fail "'$1' was not recorded"
}
recorded_once() {
  sleep 1
  local count
  count=$(e2e_entries_titled "$1")
  [ "$count" -eq 1 ] || fail "'$1' is in the history $count times"
}

echo "1. copies larger than a clip:"
python3 - "$e2e_home/large.txt" "$e2e_home/large.png" <<'PY'
import os, struct, sys, zlib
line = b"a line of a long text\n"
with open(sys.argv[1], "wb") as f:
    f.write((line * (10_880_000 // len(line) + 1))[:10_880_000])
width, height = 2000, 2000  # noise does not compress: about 12 MB
raw = b"".join(b"\0" + os.urandom(width * 3) for _ in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
with open(sys.argv[2], "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b""))
PY
n=0
for pair in "UTF8_STRING:$e2e_home/large.txt" "image/png:$e2e_home/large.png"; do
  target=${pair%%:*} file=${pair#*:}
  n=$((n + 1))
  xclip -quiet -selection clipboard -t "$target" -i <"$file" >/dev/null 2>&1 &
  serving=$!
  e2e_pids+=("$serving")
  sleep 2 # the program looks at the copy
  started=$(now_ms)
  timeout 20 xclip -o -selection clipboard -t "$target" >"$e2e_home/pasted" || fail "another program could not paste the $target copy"
  took=$(($(now_ms) - started))
  cmp -s "$file" "$e2e_home/pasted" || fail "the pasted $target copy differs"
  echo "  $target, $(stat -c %s "$file") bytes: another program pasted every byte in $took ms"
  ordinary_copy "an ordinary copy after a large one $n"
  for _ in $(seq 100); do kill -0 "$serving" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$serving" 2>/dev/null && fail "the xclip serving the $target copy went on after a new copy"
  recorded_once "an ordinary copy after a large one $n"
  echo "  the serving xclip ended once replaced; the ordinary copy after it recorded once"
done

echo "2. a late refusal from the previous owner:"
for run in 1 2 3; do
  e2e_take_clipboard late-refusal 100
  previous_out=$owner_out
  sleep 0.5 # the program asked it, and waits
  text="the next owner's copy, run $run"
  e2e_take_clipboard slow 300 0 "$text"
  wait_until "$text" e2e_first_title || fail "run $run: the next owner's copy was not recorded"
  grep -q '^refused' "$previous_out" || fail "run $run: the previous owner refused nothing"
  recorded_once "$text"
  echo "  run $run: previous owner $(grep '^refused' "$previous_out"); the next owner's copy recorded once"
done

echo "3. owners of 2,000 names of 60,000 characters:"
before=$(resident_mb)
for i in 1 2 3; do
  text="owner $i's own text"
  e2e_take_clipboard long-names 2000 60000 "$text"
  wait_until "$text" e2e_first_title || fail "owner $i's text was not recorded"
  echo "  owner $i's text recorded; resident memory $(resident_mb) MB"
done
after=$(resident_mb)
echo "  resident memory $before MB before, $after MB after"
[ $((after - before)) -lt 100 ] || fail "resident memory grew by $((after - before)) MB"

echo "4. replies typed as atoms, texts ended or padded with NUL:"
e2e_take_clipboard typed ATOM 32 "atom typed" 2
sleep 1
e2e_take_clipboard typed UTF8_STRING 8 "nul ended" 1
wait_until "nul ended" e2e_first_title || fail "the NUL-ended text was not recorded as 'nul ended'"
e2e_take_clipboard typed UTF8_STRING 8 "nul padded" 3
wait_until "nul padded" e2e_first_title || fail "the NUL-padded text was not recorded as 'nul padded'"
python3 - "$ledger" <<'PY' || fail "a title holds a NUL, or the atom-typed reply was recorded"
import json, sys
clips = json.load(open(sys.argv[1]))["clips"]
bad = [c["title"] for c in clips if "\0" in c["title"] or c["title"].startswith("atom typed")]
print("  titles with a NUL or from the atom-typed reply:", len(bad), "of", len(clips))
sys.exit(1 if bad else 0)
PY

echo "5. SIGTERM while the program names 3,000 long formats:"
e2e_take_clipboard long-names 3000 60000 "never recorded"
sleep 0.1
started=$(now_ms)
e2e_stop_app
echo "  ended with 0 after $(($(now_ms) - started)) ms"
