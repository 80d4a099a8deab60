#!/usr/bin/env bash
# Builds ddsdial.exe for 32- and 64-bit Windows and packs each with its
# README.txt into build/dist/ddsdial-win32.zip and build/dist/ddsdial-win64.zip.
#   windows-dist.sh
set -euo pipefail
cd "$(dirname "$0")/.."
dist=build/dist
mkdir -p "$dist"
for p in win32 win64; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p" --target ddsdial
  exe="build/$p/ui/win32/ddsdial.exe"
  scripts/check-exe.sh "$exe" "$p"
  stage=$(mktemp -d)
  trap 'rm -rf "$stage"' EXIT
  cp "$exe" "$stage/ddsdial.exe"
  # Windows' own line ends, for Notepad.
  sed 's/$/\r/' ui/win32/README.txt >"$stage/README.txt"
  rm -f "$dist/ddsdial-$p.zip"
  (cd "$stage" && zip -q -X "$OLDPWD/$dist/ddsdial-$p.zip" ddsdial.exe README.txt)
  rm -rf "$stage"
  trap - EXIT
  echo "$dist/ddsdial-$p.zip"
done
