#!/usr/bin/env bash
# `cpack -G DEB` makes a package whose programs are stripped (no symbol table, no debug
# sections) and still run, and whose desktop entries, installed, open no file
# (desktop_entries.sh on the package's own entries).
#   package_contents.sh BUILD-FOLDER
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || { echo "needs $tool; skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") \
    >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"; exit 1
fi
deb=$(echo "$work"/out/wrenmantle_*.deb)
[ -f "$deb" ] || { echo "no package made:"; ls "$work/out"; exit 1; }
dpkg-deb -x "$deb" "$work/root"

for program in wrenmantle wrenmantle-capture; do
  unstripped=$(readelf -S -W "$work/root/usr/bin/$program" | grep -oE '\.(symtab|z?debug_[a-z_]+)' |
               sort -u | tr '\n' ' ' || true)
  [ -z "$unstripped" ] || { echo "$program is not stripped: $unstripped"; exit 1; }
done
"$work/root/usr/bin/wrenmantle" --version | grep -q '^wrenmantle ' ||
  { echo "the packaged program does not run"; exit 1; }
echo "package: $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"

bash "$here/desktop_entries.sh" "$work/root/usr/share/applications"
