#!/usr/bin/env bash
# The scratch note through the real program: a note over 1 MiB (then a note that is a link) is
# left exactly as it was after start and quit; a readable note is written again at quit, as a
# private file.
set -euo pipefail
binary=$1
source "$(dirname "$0")/e2e_desktop.sh"
e2e_private_session
e2e_store_local_pairing

note_dir="$XDG_DATA_HOME/Wrenmantle/Scratchpad"
note="$note_dir/note.txt"
mkdir -p "$note_dir"

run_once() {
  e2e_start_app "$binary"
  e2e_stop_app
}

# 1,048,577 bytes: not read, so never written.
head -c 1048577 /dev/zero | tr '\0' 'a' >"$note"
chmod 0644 "$note"
before=$(stat -c '%s %a %Y %i' "$note")
sum=$(sha256sum <"$note")
sleep 1.1 # a rewrite would show in the modification time too
run_once
[ "$(stat -c '%s %a %Y %i' "$note")" = "$before" ] || { echo "the oversized note was touched"; exit 1; }
[ "$(sha256sum <"$note")" = "$sum" ] || { echo "the oversized note changed"; exit 1; }

# A link in place of the note: the link and its target stay.
rm "$note"
printf 'elsewhere' >"$e2e_home/target.txt"
ln -s "$e2e_home/target.txt" "$note"
run_once
[ -L "$note" ] || { echo "the link was replaced"; exit 1; }
[ "$(cat "$e2e_home/target.txt")" = "elsewhere" ] || { echo "the link's target changed"; exit 1; }

# A readable note is written at quit: same text, now 0600.
rm "$note"
printf '便笺 kept' >"$note"
chmod 0644 "$note"
run_once
[ "$(cat "$note")" = "便笺 kept" ] || { echo "the note changed: $(cat "$note")"; exit 1; }
[ "$(stat -c '%a' "$note")" = "600" ] || { echo "the note is $(stat -c '%a' "$note") after quit"; exit 1; }
echo "oversized and linked notes untouched; a readable note written at quit as 0600"
