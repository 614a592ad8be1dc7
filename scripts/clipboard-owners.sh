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
#   5. late answers of readings the program gave up on, three runs each: an owner that hangs
#      and refuses 40 s later, once the next owner (answering 300 ms late) took the clipboard;
#      sixteen owners in a row that hang and then answer, just before the seventeenth does; an
#      owner that pauses 20 s in the middle of a transfer in increments while the next one's
#      transfer is under way. Each new owner's copy is recorded exactly as sent, once, every
#      owner in the middle of a transfer finishes it, and an ordinary copy after each run is
#      recorded once and pasted by another program;
#   6. a transfer in increments whose pieces after the first are atoms padded with NUL bytes:
#      not recorded as text, and no title holds a NUL;
#   7. a transfer in increments given up in the middle, its owner sending small pieces as fast
#      as they are taken, replaced by three xclip copies, eight rounds: with no copy after the
#      three, the owner is served to its end within 40 s each round, and the next copy is
#      recorded once;
#   8. SIGTERM while the program names 3,000 long formats: how long it takes to end, and its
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
# An ordinary copy, recorded once, and pasted whole by another program.
ordinary_copy_pasted() {
  ordinary_copy "$1"
  recorded_once "$1"
  [ "$(xclip -o -selection clipboard)" = "$1" ] || fail "another program could not paste '$1'"
}
# Waits until the history holds the text $1 exactly once (by its bytes, not its title).
recorded_exactly_once() {
  local expected="$e2e_home/expected"
  printf '%s' "$1" >"$expected"
  wait_until 1 e2e_entries_storing "$expected" || fail "$2: not recorded exactly as sent"
  sleep 1
  [ "$(e2e_entries_storing "$expected")" = 1 ] || fail "$2: recorded $(e2e_entries_storing "$expected") times"
}
printed_line() { grep -qx -- "$2" "$1"; }
# Checks that no history title holds a NUL or begins with $1 (the text of $2, never recorded).
no_title_with_nul_or() {
  python3 - "$ledger" "$1" "$2" <<'PY' || fail "a title holds a NUL, or $2 was recorded"
import json, sys
clips = json.load(open(sys.argv[1]))["clips"]
bad = [c["title"] for c in clips if "\0" in c["title"] or c["title"].startswith(sys.argv[2])]
print("  titles with a NUL or from %s:" % sys.argv[3], len(bad), "of", len(clips))
sys.exit(1 if bad else 0)
PY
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
before=$(e2e_resident_memory MB)
for i in 1 2 3; do
  text="owner $i's own text"
  e2e_take_clipboard long-names 2000 60000 "$text"
  wait_until "$text" e2e_first_title || fail "owner $i's text was not recorded"
  echo "  owner $i's text recorded; resident memory $(e2e_resident_memory MB) MB"
done
after=$(e2e_resident_memory MB)
echo "  resident memory $before MB before, $after MB after"
[ $((after - before)) -lt 100 ] || fail "resident memory grew by $((after - before)) MB"

echo "4. replies typed as atoms, texts ended or padded with NUL:"
e2e_take_clipboard typed ATOM 32 "atom typed" 2
sleep 1
e2e_take_clipboard typed UTF8_STRING 8 "nul ended" 1
wait_until "nul ended" e2e_first_title || fail "the NUL-ended text was not recorded as 'nul ended'"
e2e_take_clipboard typed UTF8_STRING 8 "nul padded" 3
wait_until "nul padded" e2e_first_title || fail "the NUL-padded text was not recorded as 'nul padded'"
no_title_with_nul_or "atom typed" "the atom-typed reply"

echo "5. late answers of readings the program gave up on:"
for run in 1 2 3; do
  e2e_take_clipboard late-refusal 100
  hung_out=$owner_out
  e2e_wait_for printed_line "$hung_out" "request TARGETS" || fail "the hanging owner was not asked"
  sleep 40 # far longer than the program waits for an answer, or a whole reading takes
  text="the copy after an owner that hung 40 s, run $run"
  e2e_take_clipboard slow 300 0 "$text"
  recorded_exactly_once "$text" "run $run, after an owner that hung"
  e2e_wait_for grep -q '^refused' "$hung_out" || fail "run $run: the hanging owner refused nothing"
  ordinary_copy_pasted "an ordinary copy after a hung owner, run $run"
  echo "  run $run, an owner that hung 40 s: it $(grep '^refused' "$hung_out"); the next copy recorded exactly once; an ordinary copy after it recorded once and pasted"

  go="$e2e_home/answer-now.$run"
  hung=()
  for i in $(seq 16); do
    e2e_take_clipboard late-answer "$go"
    hung+=("$owner_out")
    e2e_wait_for printed_line "$owner_out" "request TARGETS" || fail "run $run: silent owner $i was not asked"
  done
  text="the seventeenth owner's copy, run $run"
  e2e_take_clipboard slow "$go.last" 0 "$text"
  e2e_wait_for printed_line "$owner_out" "request TARGETS" || fail "run $run: the seventeenth owner was not asked"
  touch "$go"
  for out in "${hung[@]}"; do
    e2e_wait_for grep -q "^answered" "$out" || fail "run $run: a silent owner did not answer"
  done
  touch "$go.last"
  recorded_exactly_once "$text" "run $run, the seventeenth owner"
  ordinary_copy_pasted "an ordinary copy after sixteen silent owners, run $run"
  echo "  run $run, sixteen silent owners answering late: the seventeenth's copy recorded exactly once; an ordinary copy after it recorded once and pasted"

  letters=(x A B C) # each run's own text
  e2e_take_clipboard pausing 2 20000 600000 a
  paused_out=$owner_out
  e2e_wait_for printed_line "$paused_out" pausing || fail "run $run: the pausing owner was not read"
  sleep 19.7 # the next transfer is under way when the paused one goes on
  e2e_take_clipboard paced 50 600000 "${letters[run]}"
  next_out=$owner_out
  recorded_exactly_once "$(head -c 600000 /dev/zero | tr '\0' "${letters[run]}")" "run $run, the transfer after a paused one"
  e2e_wait_for printed_line "$next_out" served || fail "run $run: the next owner's transfer did not end"
  e2e_wait_for printed_line "$paused_out" resumed || fail "run $run: the paused owner did not go on"
  e2e_wait_for printed_line "$paused_out" served || fail "run $run: the paused owner was left waiting"
  ordinary_copy_pasted "an ordinary copy after a paused transfer, run $run"
  echo "  run $run, a transfer paused 20 s: the next owner's 600,000 bytes recorded exactly once; both owners served to the end; an ordinary copy after it recorded once and pasted"
done

echo "6. a transfer in increments that stops being text:"
e2e_take_clipboard mixed-incr 300000
e2e_wait_for printed_line "$owner_out" served || fail "the type-changing transfer was not taken to its end"
ordinary_copy_pasted "an ordinary copy after a type-changing transfer"
no_title_with_nul_or 0123456789 "the type-changing transfer"

echo "7. a transfer given up in the middle, its owner sending small pieces, eight rounds:"
for round in $(seq 8); do
  e2e_take_clipboard pieces 64 2000000
  given_up_out=$owner_out
  e2e_wait_for printed_line "$given_up_out" "request UTF8_STRING" || fail "round $round: the program did not read the owner"
  for copy in 1 2 3; do
    ordinary_copy "round $round, copy $copy after a given-up transfer"
  done
  started=$(now_ms)
  # No copy after these: the program takes the rest of the transfer on its own.
  for _ in $(seq 400); do printed_line "$given_up_out" served && break; sleep 0.1; done
  printed_line "$given_up_out" served ||
    fail "round $round: the owner of the given-up transfer was still waiting 40 s after the last copy"
  took=$(($(now_ms) - started))
  ordinary_copy "the copy after round $round"
  recorded_once "the copy after round $round"
  echo "  round $round: the owner served to its end $took ms after the third copy was recorded; the next copy recorded once"
done

echo "8. SIGTERM while the program names 3,000 long formats:"
e2e_take_clipboard long-names 3000 60000 "never recorded"
sleep 0.1
started=$(now_ms)
e2e_stop_app
echo "  ended with 0 after $(($(now_ms) - started)) ms"
