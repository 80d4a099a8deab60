#!/usr/bin/env bash
# Runs COMMAND with the session's Wine set to DPI dots per inch (run inside
# scripts/wine-gui.sh): Wine takes the resolution from the registry when its
# server starts again, so the server is started anew first.
#   at_dpi.sh DPI COMMAND [ARGS...]
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
dpi=$1
shift
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >/dev/null 2>&1
wineserver -k
wineserver -w
wineserver -p
wineboot >/dev/null 2>&1 </dev/null
exec "$@"
