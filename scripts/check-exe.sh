#!/usr/bin/env bash
# Checks a built ddsdial.exe as a user's Windows will take it: a GUI program
# of the expected width whose imports are only Windows' own DLLs, so that it
# runs from any folder with nothing beside it, and none of those that only
# late work needs (they are loaded when first wanted, not at every start).
#   check-exe.sh PROGRAM.exe win32|win64
set -euo pipefail
exe=$1
width=$2
case $width in
  win32) objdump=i686-w64-mingw32-objdump machine=i386 ;;
  win64) objdump=x86_64-w64-mingw32-objdump machine=x86-64 ;;
  *) echo "usage: check-exe.sh PROGRAM.exe win32|win64" >&2; exit 2 ;;
esac
# The DLLs every Windows has in its system folder.
system_dlls="kernel32.dll user32.dll gdi32.dll comctl32.dll shell32.dll ole32.dll msvcrt.dll advapi32.dll ws2_32.dll"
# shell32 for the tray icon: as an import it, and shlwapi and shcore behind
# it, would load at every start.
late_dlls="shell32.dll shlwapi.dll shcore.dll"
status=0
headers=$("$objdump" -f -p "$exe")
if ! grep -q "file format pei-$machine" <<<"$headers"; then
  echo "check-exe: $exe is not a PE of $width" >&2
  status=1
fi
if ! grep -q "(Windows GUI)" <<<"$headers"; then
  echo "check-exe: $exe is not a GUI program" >&2
  status=1
fi
while read -r dll; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
  if ! grep -qw -- "$lower" <<<"$system_dlls"; then
    echo "check-exe: $exe imports $dll, which is not a Windows system DLL" >&2
    status=1
  fi
  if grep -qw -- "$lower" <<<"$late_dlls"; then
    echo "check-exe: $exe imports $dll, which it should load only when first needed" >&2
    status=1
  fi
done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
if "$objdump" -h "$exe" | grep -q "\.debug_"; then
  echo "check-exe: $exe is not stripped" >&2
  status=1
fi
[ $status -eq 0 ] && echo "check-exe: $exe: GUI, $width, system DLLs only, none loaded late imported, stripped"
exit $status
