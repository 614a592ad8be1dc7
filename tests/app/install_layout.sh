#!/usr/bin/env bash
# `cmake --install` puts the program, the capture program, both desktop entries (the URL
# scheme's handler among them), the icon and the AppStream metadata in their XDG places under
# the prefix, and nothing else; the installed entries pass desktop-file-validate and the
# metadata passes appstreamcli validate.
#   install_layout.sh BUILD-FOLDER
set -euo pipefail
build=$1
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "needs $tool; skipped"; exit 77; }
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest/usr" >"$dest/install.log"

expected="usr/bin/wrenmantle
usr/bin/wrenmantle-capture
usr/share/applications/wrenmantle-send-to-devices.desktop
usr/share/applications/wrenmantle.desktop
usr/share/icons/hicolor/scalable/apps/wrenmantle.svg
usr/share/metainfo/org.wrenmantle.Wrenmantle.metainfo.xml"
actual=$(cd "$dest" && find usr -type f | LC_ALL=C sort)
[ "$actual" = "$expected" ] || { echo "installed:"; echo "$actual"; echo "expected:"; echo "$expected"; exit 1; }
for program in wrenmantle wrenmantle-capture; do
  [ -x "$dest/usr/bin/$program" ] || { echo "$program is not executable"; exit 1; }
done
"$dest/usr/bin/wrenmantle" --version | grep -q '^wrenmantle ' || { echo "the installed program does not run"; exit 1; }

applications="$dest/usr/share/applications"
desktop-file-validate "$applications/wrenmantle.desktop" "$applications/wrenmantle-send-to-devices.desktop"
grep -qx 'MimeType=x-scheme-handler/wrenmantle;' "$applications/wrenmantle.desktop" ||
  { echo "the main entry does not handle the URL scheme"; exit 1; }
appstreamcli validate --no-net --explain "$dest/usr/share/metainfo/org.wrenmantle.Wrenmantle.metainfo.xml"
grep -q '<launchable type="desktop-id">wrenmantle.desktop</launchable>' \
  "$dest/usr/share/metainfo/org.wrenmantle.Wrenmantle.metainfo.xml" ||
  { echo "the metadata does not launch the installed entry"; exit 1; }
echo "installed: $(echo "$actual" | tr '\n' ' ')"
