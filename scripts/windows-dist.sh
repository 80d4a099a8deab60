#!/usr/bin/env bash
# Builds ddsdial.exe for 32- and 64-bit Windows and packs each width
# (scripts/windows-package.sh) into build/dist/:
#   ddsdial-VERSION-win32.zip  ddsdial-VERSION-x86.msi
#   ddsdial-VERSION-win64.zip  ddsdial-VERSION-x64.msi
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
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/$p/CMakeCache.txt")
  scripts/windows-package.sh "$exe" "$p" "$version" "$dist"
done
