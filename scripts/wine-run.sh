#!/usr/bin/env bash
# Runs one Windows program under Wine, quietly: the emulator CTest puts in
# front of every test of the win32/win64 builds. WINEPREFIX comes from the
# test's environment; a prefix that is not there yet is made first (under a
# lock, since CTest starts several tests at once).
#   wine-run.sh PROGRAM.exe ARGS...
#   wine-run.sh --prepare          only make the prefix
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the prefix the Windows tests run in}"
source "$(dirname "$0")/wine-env.sh"
export WINEPREFIX WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-$wine_overrides}"
export DISPLAY=""

# Our own mark: the registry files appear only when the server writes them,
# which a persistent server does late.
ready="$WINEPREFIX/.ddsdial-ready"
if [ ! -f "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$ready" ]; then
      # The preload of the serial tests must not reach the prefix's own start-up,
      # nor the lock the server and services that start now, which outlive us.
      unset LD_PRELOAD
      wineboot -i >/dev/null 2>&1 </dev/null 9>&-
      # Wine's display-less driver: windows can be made without an X server.
      # The desktop picks it up only when it starts again.
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 </dev/null 9>&-
      wineserver -k >/dev/null 2>&1 9>&- || true
      wineserver -w >/dev/null 2>&1 9>&- || true
      touch "$ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ "${1:-}" = --prepare ] && exit 0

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
