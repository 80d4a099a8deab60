#!/usr/bin/env bash
# Starts a Windows program under Wine in this process, with the loader of the
# program's own width: started through `wine`, a 64-bit program runs in a
# second process behind start.exe, so the id a test holds ($!) would not be
# the program's (its window's _NET_WM_PID, its /proc entry, its VmHWM, the
# process to end). The environment (WINEPREFIX, DISPLAY ...) is the caller's,
# e.g. a scripts/wine-gui.sh session's.
#   wine-exec.sh PROGRAM.exe [ARGS...]
set -euo pipefail
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: wine-exec.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }

# The PE header's machine field: at the offset the DOS header names in 0x3c, after "PE\0\0".
pe=$(od -An -t u4 -j 60 -N 4 "$1" | tr -d ' ')
machine=$(od -An -t x2 -j $((pe + 4)) -N 2 "$1" | tr -d ' ')
case $machine in
  014c) loader=/usr/lib/wine/wine ;;
  8664) loader=/usr/lib/wine/wine64 ;;
  *) echo "wine-exec.sh: $1 is no i386 or x86-64 Windows program (machine $machine)" >&2; exit 2 ;;
esac
[ -x "$loader" ] || loader=wine
exec "$loader" "$@"
