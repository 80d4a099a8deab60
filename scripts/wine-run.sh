#!/usr/bin/env bash
# Runs one Windows program under Wine, quietly: the emulator CTest puts in
# front of every test of the win32/win64 builds. WINEPREFIX comes from the
# test's environment; a prefix that is not there yet is made first (under a
# lock, since CTest starts several tests at once).
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix the Windows tests run in}"
export WINEPREFIX WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export DISPLAY=""
# Our own mark: the registry files appear only when the server writes them,
# which a persistent server does late.
ready="$WINEPREFIX/.ddsdial-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      # The preload of the serial tests must not reach the prefix's own start-up.
      env -u LD_PRELOAD wineboot -i >/dev/null 2>&1 </dev/null
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# Wine starts its services (device drivers, plug and play ...) from whichever
# process first needs them, and they live on with that process's output.
# Were that CTest's pipe, CTest would wait for them until its time-out; so the
# program writes into a file, and the file is shown when it has ended.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
wine "$@" >"$out" 2>&1 </dev/null || status=$?
cat "$out"
exit $status
