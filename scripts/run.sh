#!/usr/bin/env bash
# Starts the built ddsdial. Without a display it runs under Xvfb and leaves a
# screenshot, since there is nothing else to look at.
set -euo pipefail
build=${1:-build/default}
exe="$build/app/qt/ddsdial"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi

shot="$build/ddsdial-screenshot.png"
echo "no display: running ddsdial under Xvfb"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" & pid=$!
  sleep 2
  xwd -root -silent | convert xwd:- "$2" 2>/dev/null || xwd -root -silent -out "${2%.png}.xwd"
  echo "screenshot: $2 (stop with Ctrl+C)"
  wait $pid
' _ "$exe" "$shot"
