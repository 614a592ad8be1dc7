#!/usr/bin/env bash
# The application's desktop entries pass desktop-file-validate, and installed as the only entries
# of a system data folder, in a fresh home, they open no file: neither GIO (what a double-click
# in the file manager runs) nor xdg-mime names a Wrenmantle entry for any file type, as default
# or as candidate, so no file is sent to the phone unless the user chooses to send it. Debian's
# mailcap is written from the same MimeType lines, so only the link scheme may appear there.
# The main entry still takes wrenmantle: links.
#   desktop_entries.sh FOLDER   (holding wrenmantle.desktop and wrenmantle-send-to-devices.desktop:
#                                src/resources, or share/applications of an installed package)
set -euo pipefail
entries=$1
for tool in desktop-file-validate update-desktop-database gio xdg-mime; do
  command -v "$tool" >/dev/null || { echo "needs $tool; skipped"; exit 77; }
done
main="$entries/wrenmantle.desktop"
send="$entries/wrenmantle-send-to-devices.desktop"
desktop-file-validate "$main" "$send"

grep -qx 'Exec=wrenmantle --send-to-devices %F' "$send"
grep -qx 'NoDisplay=true' "$send"
grep -q '^Name\[zh_CN\]=发送到我的设备$' "$main"
claimed=$(grep -h '^MimeType=' "$main" "$send" | cut -d= -f2- | tr ';' '\n' | sed '/^$/d')
[ "$claimed" = "x-scheme-handler/wrenmantle" ] ||
  { echo "the entries claim more than the link scheme:"; echo "$claimed"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
system="$home/system"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_DATA_DIRS="$system" XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$system/applications" "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
# The system's MIME database (type names and their parents), but none of its applications.
[ -d /usr/share/mime ] && ln -s /usr/share/mime "$system/mime"
cp "$main" "$send" "$system/applications/"
# GIO skips an entry whose program is not on the PATH.
mkdir "$home/bin"
printf '#!/bin/sh\nexit 0\n' >"$home/bin/wrenmantle"
chmod +x "$home/bin/wrenmantle"
export PATH="$home/bin:$PATH"
update-desktop-database "$system/applications"   # what installing a package triggers

failed=0
for type in application/octet-stream application/x-zerosize text/plain inode/directory \
            image/png application/pdf application/zip; do
  gio_says=$(gio mime "$type" 2>&1 || true)
  xdg_says=$(xdg-mime query default "$type" 2>&1 || true)
  if grep -qi wrenmantle <<<"$gio_says$xdg_says"; then
    echo "a Wrenmantle entry would open $type:"; echo "gio: $gio_says"; echo "xdg-mime: $xdg_says"
    failed=1
  fi
done
[ "$failed" = 0 ] || exit 1

links=$(gio mime x-scheme-handler/wrenmantle 2>&1 || true)
grep -q 'Default application for .*wrenmantle.desktop' <<<"$links" ||
  { echo "wrenmantle: links have no handler:"; echo "$links"; exit 1; }
echo "no Wrenmantle entry opens a file; wrenmantle: links open wrenmantle.desktop"
