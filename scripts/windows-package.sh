#!/usr/bin/env bash
# Packs one width's ddsdial.exe as a Windows user gets it:
#   windows-package.sh DDSDIAL.exe win32|win64 VERSION OUT_DIR
# makes
#   OUT_DIR/ddsdial-VERSION-WIDTH.zip   one folder, ddsdial-VERSION-WIDTH\, with
#                                       ddsdial.exe, README.txt (for this width),
#                                       LICENSE.txt and NOTICES.txt
#   OUT_DIR/ddsdial-VERSION-ARCH.msi    the same files as a per-user installer
#                                       (ARCH x86 or x64; ui/win32/ddsdial.wxs)
# and prints their paths. The texts get Windows' line ends, for Notepad.
set -euo pipefail
[ $# -eq 4 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
exe=$(realpath "$1") width=$2 version=$3 out=$4
root=$(cd "$(dirname "$0")/.." && pwd)
case $width in
  win32) arch=x86 ;;
  win64) arch=x64 ;;
  *) echo "windows-package: the width is win32 or win64, not $width" >&2; exit 2 ;;
esac
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "windows-package: VERSION is MAJOR.MINOR.PATCH, not $version" >&2; exit 2; }
mkdir -p "$out"
out=$(realpath "$out")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
name=ddsdial-$version-$width
folder=$stage/$name
mkdir "$folder"
crlf() { sed 's/\r*$/\r/'; }
cp "$exe" "$folder/ddsdial.exe"
# Lines marked [win32] or [win64] belong to that width's text alone; a line
# of = underlines the title above it, whatever its length came to.
other=$([ "$width" = win32 ] && echo win64 || echo win32)
sed -e "/^\[$other\] /d" -e "s/^\[$width\] //" \
  -e "s/@VERSION@/$version/g; s/@WIDTH@/$width/g; s/@ARCH@/$arch/g" "$root/ui/win32/README.txt" |
  awk '/^=+$/ { line = above; gsub(/./, "=", line); $0 = line } { print; above = $0 }' | crlf >"$folder/README.txt"
crlf <"$root/LICENSE" >"$folder/LICENSE.txt"
"$root/scripts/windows-notices.sh" | crlf >"$folder/NOTICES.txt"

zip=$out/$name.zip
rm -f "$zip"
(cd "$stage" && zip -q -X -r "$zip" "$name")
echo "$zip"

# wixl takes every source file relative to the folder it runs in.
msi=$out/ddsdial-$version-$arch.msi
cp "$root/resources/icons/ddsdial.ico" "$stage/ddsdial.ico"
cp "$folder"/* "$stage/"
rm -f "$msi"
(cd "$stage" && wixl -a "$arch" -D Version="$version" -o "$msi" "$root/ui/win32/ddsdial.wxs")
echo "$msi"
