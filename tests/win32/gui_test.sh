#!/usr/bin/env bash
# The real ddsdial.exe under Wine on an X server with a window manager
# (run inside scripts/wine-gui.sh), driven by X's own pointer and keys as a
# user drives it: the window is 346 x 178, centred and above others; wheel
# steps save F; digits type, the selected one green on a yellow cell; Escape
# takes them back; a drag moves the window by exactly the pointer's
# movement; right click, About shows the balloon; Close and the close
# picture end the program and leave settings.ini byte for byte as it was. A
# screenshot of the screen is left at SHOT.png.
#   gui_test.sh DDSDIAL.exe SHOT.png
set -euo pipefail
# The program in the process we start, so $! is the program itself.
wine_exec=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-exec.sh
exe=$1 shot=$2
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
prog=$DDSDIAL_WINE_SESSION/program
mkdir -p "$prog"
cp "$exe" "$prog/ddsdial.exe"
ini=$prog/settings.ini
pid=""

fail() {
  echo "FAIL: $*" >&2
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  exit 1
}

# Starts the program from its folder; wid is its window.
start() {
  (cd "$prog" && exec "$wine_exec" ddsdial.exe >"$DDSDIAL_WINE_SESSION/ddsdial.out" 2>&1 </dev/null) &
  pid=$!
  wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Ddsdial$' | head -n 1) || true
  [ -n "$wid" ] || fail "no ddsdial window within 60 s"
  for _ in $(seq 100); do [ -s "$ini" ] && break; sleep 0.1; done
  [ -s "$ini" ] || fail "no settings.ini beside the program"
  geometry
}

geometry() {
  eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {print "X=" $4} /Absolute upper-left Y:/ {print "Y=" $4}
                                      /Width:/ {print "W=" $2} /Height:/ {print "H=" $2}')"
}

# The value of a settings key, as the file has it.
stored() { tr -d '\r' <"$ini" | sed -n "s/^$1=//p"; }

# Waits until cond (a command) holds; X and Wine work asynchronously.
await() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
stored_is() { [ "$(stored F)" = "$1" ]; }
at() { geometry; [ "$X,$Y" = "$1,$2" ]; }
ended() { ! kill -0 "$pid" 2>/dev/null; }

# A click of the field at its left edge (index 0), then one notch.
start
read -r screen_w screen_h < <(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
[ "$W" = 346 ] && [ "$H" = 178 ] || fail "the window is ${W}x$H, not 346x178"
[ "$X" = $(((screen_w - 346) / 2)) ] && [ "$Y" = $(((screen_h - 178) / 2)) ] ||
  fail "the window is at $X,$Y, not centred on ${screen_w}x$screen_h"
xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "the window is not kept above others"
[ "$(stored F)" = "3000000" ] || fail "a fresh settings.ini has F=$(stored F)"

xdotool mousemove $((X + 37)) $((Y + 70)) click 1
xdotool click 4
await "a wheel step up did not save F" stored_is "13.   .   "
xdotool click 5
await "a wheel step down did not save F" stored_is " 3.   .   "
xdotool type 9
await "a typed 9 did not save F" stored_is "93.   .   "
import -window root "$shot" || fail "no screenshot"
# The digit the wheel steps, the 3 after the typed 9, is green on a yellow
# cell as the LCD draws it, not in the system's highlight; the 0 three cells
# on is yellow on the LCD green. Each is looked at in its cell's top rows,
# above the digit.
pixel() {
  convert "$shot" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
cell=$(pixel $((X + 70)) $((Y + 51)))
[ "$cell" = 255,255,0 ] || fail "the selected digit's cell is rgb($cell), not the LCD's yellow"
cell=$(pixel $((X + 140)) $((Y + 51)))
[ "$cell" = 0,128,0 ] || fail "a digit not selected stands on rgb($cell), not the LCD's green"
xdotool key Escape
await "Escape did not bring back the text" stored_is " 3.   .   "

# A pick from the port list with the mouse: the list's button, then COM3,
# the third of its items of 13 px under the 21 px box at 256,150.
xdotool mousemove $((X + 311)) $((Y + 160)) click 1
sleep 0.5
xdotool mousemove $((X + 280)) $((Y + 171 + 1 + 2 * 13 + 6)) click 1
com_is() { [ "$(stored COM)" = "$1" ]; }
await "a pick of COM3 from the list did not store it" com_is COM3
# The wheel over the list steps the field's digit, never the list's item:
# the digit at the field's index, 1 since the typed 9.
xdotool mousemove $((X + 280)) $((Y + 160)) click 4
await "a wheel step over the list did not step the field" stored_is " 4.   .   "
com_is COM3 || fail "the wheel over the list changed its item to $(stored COM)"
xdotool click 5
await "a wheel step down over the list did not step the field" stored_is " 3.   .   "

# A drag from the status text, in small steps as a hand makes them.
x0=$X y0=$Y
steps=()
for i in $(seq 1 25); do steps+=(mousemove $((x0 + 60 + 2 * i)) $((y0 + 100 + i))); done
xdotool mousemove $((x0 + 60)) $((y0 + 100)) mousedown 1 "${steps[@]}" mouseup 1
await "the drag did not move the window by 50,25 (it is at $X,$Y from $x0,$y0)" at $((x0 + 50)) $((y0 + 25))

# The menu at a right click on the picture: About, then Close.
before=$(md5sum <"$ini")
xdotool mousemove $((X + 150)) $((Y + 20)) click 3
sleep 0.5
xdotool key Down Return
# The balloon is a window of Wine's notification area (explorer.exe), not
# of ours: one of its windows beside the tray's own, larger than an icon.
balloon() {
  xwininfo -root -tree | grep '("explorer.exe"' | grep -v 'Wine System Tray' |
    awk '{ split($(NF-1), g, "[x+]"); if (g[1] > 100 && g[2] > 40) found = 1 } END { exit !found }'
}
await "About showed no balloon" balloon
import -window root "${shot%.png}-about.png" || fail "no screenshot of the balloon"
geometry
xdotool mousemove $((X + 150)) $((Y + 20)) click 3
sleep 0.5
xdotool key Down Down Return
await "Close did not end the program" ended
wait "$pid" || true
[ "$(md5sum <"$ini")" = "$before" ] || fail "settings.ini changed at the close"

# The close picture: pressed, left, released off it.
start
before=$(md5sum <"$ini")
xdotool mousemove $((X + 331)) $((Y + 14)) mousedown 1 mousemove $((X + 100)) $((Y + 100)) mouseup 1
await "the close picture did not end the program" ended
wait "$pid" || true
[ "$(md5sum <"$ini")" = "$before" ] || fail "settings.ini changed at the close"
echo "ok: 346x178 centred above others, wheel, typing, the selected digit in LCD colours, Escape, a pick from the list, drag, About, Close, close picture; screenshot $shot"
