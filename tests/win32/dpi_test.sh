#!/usr/bin/env bash
# ddsdial.exe at another resolution (run inside scripts/wine-gui.sh, through
# at_dpi.sh DPI): with the session's Wine set to DPI dots per inch, the
# window is the design's 346 x 178 times DPI/96, still centred, and a wheel
# step still saves F; the background, the close picture and the lamps on the
# screen are the drawings for that scale under RESOURCES, pixel for pixel,
# where nothing lies over them. A screenshot of the window is left at
# SHOT.png to be looked at for crisp fonts, pictures and outline.
#   dpi_test.sh DDSDIAL.exe DPI SHOT.png RESOURCES
set -euo pipefail
# The program in the process we start, so $! is the program itself.
wine_exec=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-exec.sh
exe=$1 dpi=$2 shot=$3 resources=$4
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

# A design pixel at this resolution, as the window rounds it; a drawing's
# size, which covers every pixel its picture touches.
scaled() { echo $((($1 * dpi + 48) / 96)); }
covered() { echo $((($1 * dpi + 95) / 96)); }
suffix=$([ "$dpi" = 144 ] && echo @1.5x || echo @2x)
# W x H of the screenshot at X,Y against the drawing NAME at DX,DY.
same_as_drawing() {
  local name=$1 w=$2 h=$3 x=$4 y=$5 dx=$6 dy=$7 differ
  convert "$shot" -crop "${w}x$h+$x+$y" +repage "png24:$DDSDIAL_WINE_SESSION/shown.png"
  convert "$resources/$name$suffix.png" -crop "${w}x$h+$dx+$dy" +repage -alpha off \
    "png24:$DDSDIAL_WINE_SESSION/drawn.png"
  differ=$(compare -metric AE "$DDSDIAL_WINE_SESSION/shown.png" "$DDSDIAL_WINE_SESSION/drawn.png" null: 2>&1) || true
  [ "$differ" = 0 ] || fail "$name: $differ of ${w}x$h pixels differ from its drawing for $dpi dpi"
}
# The background lies one design pixel up and left of the window; above the
# LCD and left of the close picture nothing covers it.
off=$(((dpi + 48) / 96))
same_as_drawing pictures/background $((320 * dpi / 96 - off)) $((30 * dpi / 96 - off)) 0 0 "$off" "$off"
# The close picture but its bottom-left corner, which is left out.
close_w=$(covered 19) close_h=$(covered 18) corner=$(covered 1)
same_as_drawing pictures/close $((close_w - corner)) "$close_h" $(($(scaled 322) + corner)) "$(scaled 5)" "$corner" 0
# The activity lamp's opaque middle: no sends, so it shows the layout's lamp.
lamp=$(covered 9) middle=$(($(covered 9) / 3))
same_as_drawing pictures/lamp "$middle" "$middle" $(($(scaled 294) + lamp / 2 - middle / 2)) \
  $(($(scaled 100) + lamp / 2 - middle / 2)) $((lamp / 2 - middle / 2)) $((lamp / 2 - middle / 2))
echo "ok ($dpi dpi): ${W}x$H centred, wheel step saved, pictures are the drawings; screenshot $shot"
