#!/usr/bin/env bash
# ddsdial.exe at another resolution (run inside scripts/wine-gui.sh): with
# the session's Wine set to DPI dots per inch, the window is the design's
# 346 x 178 times DPI/96, still centred, and a wheel step still saves F. A
# screenshot of the window is left at SHOT.png to be looked at for crisp
# fonts and outline.
#   dpi_test.sh DDSDIAL.exe DPI SHOT.png
set -euo pipefail
# The program in the process we start, so $! is the program itself.
wine_exec=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-exec.sh
exe=$1 dpi=$2 shot=$3
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
prog=$DDSDIAL_WINE_SESSION/program
mkdir -p "$prog"
cp "$exe" "$prog/ddsdial.exe"
pid=""
fail() {
  echo "FAIL ($dpi dpi): $*" >&2
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  exit 1
}

# Wine takes the resolution from these when its server starts again.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >/dev/null 2>&1
wineserver -k
wineserver -w
wineserver -p
wineboot >/dev/null 2>&1 </dev/null

(cd "$prog" && exec "$wine_exec" ddsdial.exe >"$DDSDIAL_WINE_SESSION/ddsdial.out" 2>&1 </dev/null) &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Ddsdial$' | head -n 1) || true
[ -n "$wid" ] || fail "no ddsdial window within 60 s"
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {print "X=" $4} /Absolute upper-left Y:/ {print "Y=" $4}
                                    /Width:/ {print "W=" $2} /Height:/ {print "H=" $2}')"
want_w=$(((346 * dpi + 48) / 96)) want_h=$(((178 * dpi + 48) / 96))
[ "$W" = "$want_w" ] && [ "$H" = "$want_h" ] || fail "the window is ${W}x$H, not ${want_w}x$want_h"
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$X" = $(((screen_w - W) / 2)) ] && [ "$Y" = $(((screen_h - H) / 2)) ] || fail "the window is at $X,$Y, not centred"
for _ in $(seq 100); do [ -s "$prog/settings.ini" ] && break; sleep 0.1; done
# The field's place scales too: its left part, one notch.
xdotool mousemove $((X + 37 * dpi / 96)) $((Y + 70 * dpi / 96)) click 1 click 4
for _ in $(seq 100); do
  tr -d '\r' <"$prog/settings.ini" | grep -qx 'F=13.   .   ' && break
  sleep 0.1
done
tr -d '\r' <"$prog/settings.ini" | grep -qx 'F=13.   .   ' || fail "a wheel step over the scaled field saved no F"
sleep 0.5
import -window "$wid" "$shot" || fail "no screenshot"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "ok ($dpi dpi): ${W}x$H centred, wheel step saved; screenshot $shot"
