#!/usr/bin/env bash
# Inside a scripts/wine-gui.sh session: a Win32 window shows on the X server,
# xdotool finds it by its title, the faces ddsdial's layout names are the
# faces Wine draws with, a key reaches the window, and a screenshot of the
# screen is left for a person to look at.
#   gui_session_test.sh FONT_WINDOW.exe wm|no-wm|desktop SHOT.png
set -euo pipefail
wine_exec=$(dirname "$0")/../../scripts/wine-exec.sh
exe=$1 kind=$2 shot=$3
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
out=$DDSDIAL_WINE_SESSION/font_window.out
title='ddsdial Wine font check'

fail() {
  echo "FAIL ($kind): $*" >&2
  echo "--- the window's output:" >&2
  cat "$out" >&2 || true
  exit 1
}

"$wine_exec" "$exe" >"$out" 2>&1 </dev/null &
pid=$!

wid=$(timeout 60 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1) || true
[ -n "$wid" ] || fail "no window titled \"$title\" within 60 s"
read -r width height < <(xwininfo -id "$wid" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
# The X window is the client area, except in the virtual desktop, where Wine
# draws the frame into it.
if [ "$kind" = desktop ]; then
  [ "$width" -ge 460 ] && [ "$height" -ge 120 ] || fail "the window is ${width}x$height, less than 460x120"
else
  [ "$width" = 460 ] && [ "$height" = 120 ] || fail "the window is ${width}x$height, not 460x120"
fi

# The faces are asked for before the window is made, so they are all there.
# (Wine's console output ends its lines in CR LF.)
for face in "MS Sans Serif" "Tahoma"; do
  tr -d '\r' <"$out" | grep -qx "face $face -> $face" ||
    fail "\"$face\" is not drawn with itself: $(grep "face $face" "$out" | head -n 1)"
done

managed=0
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && managed=1
case $kind in
  wm)
    [ $managed = 1 ] || fail "no window manager on $DISPLAY"
    xprop -id "$wid" _NET_FRAME_EXTENTS | grep -q '= [1-9]' || fail "the window manager gave the window no frame"
    ;;
  no-wm)
    [ $managed = 0 ] || fail "a window manager runs on $DISPLAY"
    ;;
  desktop)
    xdotool search --onlyvisible --name '^Default - Wine desktop$' >/dev/null || fail "no Wine virtual desktop"
    ;;
esac

import -window root "$shot" || fail "no screenshot"
colours=$(import -window "$wid" -format '%k' info:) || fail "no picture of the window"
[ "$colours" -ge 2 ] || fail "the window shows $colours colour(s): nothing drawn"

# A click gives the window the focus whoever manages it; Escape ends it. The
# focus may come after the key on a busy machine: then the next round's key.
for _ in $(seq 30); do
  xdotool mousemove --window "$wid" 200 60 click 1 key Escape 2>/dev/null || true
  for _ in $(seq 10); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
kill -0 "$pid" 2>/dev/null && fail "Escape did not reach the window"
wait "$pid" || fail "the window's program ended with status $?"
echo "ok ($kind): window $wid ${width}x$height on $DISPLAY, faces resolved, screenshot $shot"
