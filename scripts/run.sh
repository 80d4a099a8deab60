#!/usr/bin/env bash
# Starts the built ddsdial.
#
# When the port it is set to has no device behind it, it runs a copy of
# ddsdial in a scratch program folder (BUILD/run/) with the simulated
# generator ddssim plugged in there as COM7, and prints the frequency messages
# as they arrive; type ddssim's commands (unplug, plug, busy, free, stop, read,
# send TEXT, quit) into this terminal. ddsdial itself never starts ddssim.
#
# Without a display it runs under Xvfb, turns the wheel once over the window,
# saves a screenshot and says where; it then runs until Ctrl+C, or for
# DDSDIAL_RUN_SECONDS seconds when that is set.
set -euo pipefail
# Without a display the script runs itself again under Xvfb, marked --xvfb.
headless=0
if [ "${1:-}" = --xvfb ]; then
  headless=1
  shift
fi
build=$(cd "${1:-build/default}" && pwd)
if [ $headless -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under Xvfb"
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --xvfb "$build"
fi
exe="$build/app/qt/ddsdial"
sim="$build/tools/ddssim"
grab="$build/tools/grab_window"
prog_dir=$(dirname "$exe")

# Asked of the program's own rules: the settings look-up and its COM names.
if configured=$("$build/tools/configured_port" "$prog_dir"); then
  echo "ddsdial on the configured port (${configured% *})"
  exec "$exe"
fi

# The scratch program folder: a copy of ddsdial (it finds settings.ini and
# ports/ beside its own file, so a link would not do) and its settings.
run_dir="$build/run"
mkdir -p "$run_dir"
cp -f "$exe" "$run_dir/ddsdial"
echo "no device on the configured port: ddsdial runs in $run_dir with the simulated generator on COM7"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs ddssim and ddsdial side by side until one of them ends.
run_pair() {
  exec 3<&0
  "$sim" --com 7 "$run_dir" <&3 &
  pids+=($!)
  for _ in $(seq 100); do [ -e "$run_dir/ports/COM7" ] && break; sleep 0.05; done
  "$run_dir/ddsdial" &
  pids+=($!)
  dial=$!
  if [ $headless -eq 1 ]; then screenshot; fi
  if [ -n "${DDSDIAL_RUN_SECONDS:-}" ]; then
    sleep "$DDSDIAL_RUN_SECONDS"
    return 0
  fi
  wait -n
}

# Under Xvfb: one wheel step over the field, then a picture of the window.
screenshot() {
  local shot="$build/ddsdial-screenshot.png" wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --class ddsdial | head -n 1) || true
  if [ -z "$wid" ]; then
    echo "no ddsdial window appeared on the virtual display"
    return 0
  fi
  sleep 0.5
  xdotool mousemove --window "$wid" 120 70
  sleep 0.3
  xdotool click 4
  sleep 0.5
  if "$grab" "$shot" "$wid"; then
    echo "screenshot after one wheel step: $shot"
  else
    echo "could not take the screenshot"
  fi
  [ -n "${DDSDIAL_RUN_SECONDS:-}" ] || echo "(stop with Ctrl+C)"
}

run_pair
