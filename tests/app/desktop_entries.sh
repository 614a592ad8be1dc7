#!/usr/bin/env bash
# The application's desktop entries pass desktop-file-validate; installed into a private data
# folder, the hidden "send to my devices" entry offers itself for files without becoming the
# default opener of folders or text.
#   desktop_entries.sh SOURCE/src/resources
set -euo pipefail
resources=$1
command -v desktop-file-validate >/dev/null || { echo "needs desktop-file-utils; skipped"; exit 77; }
main="$resources/wrenmantle.desktop"
send="$resources/wrenmantle-send-to-devices.desktop"
desktop-file-validate "$main" "$send"

grep -qx 'Exec=wrenmantle --send-to-devices %F' "$send"
grep -qx 'MimeType=application/octet-stream;' "$send"
grep -qx 'NoDisplay=true' "$send"
grep -q '^Name\[zh_CN\]=发送到我的设备$' "$main"
if grep -q 'inode/directory\|text/plain' "$send"; then
  echo "the send entry claims folders or text"; exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
export XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
if command -v xdg-mime >/dev/null; then
  folders=$(xdg-mime query default inode/directory || true)
  text=$(xdg-mime query default text/plain || true)
fi
cp "$main" "$send" "$XDG_DATA_HOME/applications/"
update-desktop-database "$XDG_DATA_HOME/applications" 2>/dev/null || true
grep -q 'application/octet-stream=.*wrenmantle-send-to-devices.desktop' \
  "$XDG_DATA_HOME/applications/mimeinfo.cache" || { echo "not offered for files"; exit 1; }
if command -v xdg-mime >/dev/null; then
  [ "$(xdg-mime query default inode/directory || true)" = "$folders" ] ||
    { echo "the default opener of folders changed"; exit 1; }
  [ "$(xdg-mime query default text/plain || true)" = "$text" ] ||
    { echo "the default opener of text changed"; exit 1; }
fi
echo "both entries valid; folders open with '${folders:-nothing}' before and after"
