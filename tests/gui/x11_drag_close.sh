#!/usr/bin/env bash
# The real executable on a real X server (run inside xvfb-run), driven by
# X's own pointer: a drag moves the window by exactly the pointer's
# movement, a press on the close picture released off it ends the program,
# and nothing is written to settings.ini at the end.
#   x11_drag_close.sh PATH/TO/ddsdial
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/ddsdial"
cd "$work"
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=xcb ./ddsdial 2>stderr.txt &
pid=$!
wid=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)

geometry() { eval "$(xdotool getwindowgeometry --shell "$wid")"; }
# Waits until the window stands at $1,$2; X applies moves asynchronously.
wait_at() {
  for _ in $(seq 1 50); do
    geometry
    [ "$X,$Y" = "$1,$2" ] && return 0
    sleep 0.1
  done
  echo "window at $X,$Y, expected $1,$2" >&2
  return 1
}

geometry
x0=$X y0=$Y
while [ ! -s settings.ini ]; do sleep 0.1; done
before=$(md5sum settings.ini)

# From the status label, as fast as a hand drags: 25 steps of +2,+1 on the
# screen in one go, so the moves arrive before the window's own moves have
# come back from the server.
steps=()
for i in $(seq 1 25); do steps+=(mousemove $((x0 + 60 + 2 * i)) $((y0 + 100 + i))); done
xdotool mousemove $((x0 + 60)) $((y0 + 100)) mousedown 1 "${steps[@]}" mouseup 1
wait_at $((x0 + 50)) $((y0 + 25))

# The close picture at 322,5 (19 x 18): press, leave it, let go.
geometry
xdotool mousemove $((X + 331)) $((Y + 14)) mousedown 1 mousemove $((X + 100)) $((Y + 100)) mouseup 1
for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
  echo "still running after the close picture" >&2
  kill "$pid"
  exit 1
fi
wait "$pid"
[ "$(md5sum settings.ini)" = "$before" ] || { echo "settings.ini written at exit" >&2; exit 1; }
echo "drag and close picture: ok"
