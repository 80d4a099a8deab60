#!/usr/bin/env bash
# Starts the built ddsdial:
#   run.sh [--demo] BUILD
#
# When a USB serial port has a device (COM5-COM15 of the fixed map, or a port
# pinned by a link in ports/), it runs the real program from its own folder
# and says which folder holds its settings.ini and ports/.
#
# Otherwise, and always with --demo (make demo), it runs a copy of ddsdial in
# a fresh scratch folder (BUILD/demo/) with the simulated generator ddssim
# plugged in there as COM7, and prints the frequency messages as they arrive;
# type ddssim's commands (unplug, plug, busy, free, stop, read, send TEXT,
# status, quit) into this terminal. The scratch folder has its own
# settings.ini, made anew each run, so the demo never touches the real one.
# ddsdial itself never starts ddssim.
#
# Without a display it runs under Xvfb and saves a screenshot (the demo turns
# the wheel once first; with a real generator the frequency is left alone);
# after the screenshot it runs on until Ctrl+C or, when DDSDIAL_RUN_SECONDS
# is set, for that many seconds more. With a display there is no screenshot,
# and the seconds count from the start.
set -euo pipefail
# Without a display the script runs itself again under Xvfb, marked --xvfb.
headless=0
demo=0
while [ $# -gt 0 ]; do
  case "$1" in
    --xvfb) headless=1 ;;
    --demo) demo=1 ;;
    *) break ;;
  esac
  shift
done
build=$(cd "${1:-build/run}" && pwd)
if [ $headless -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "no display: running under Xvfb"
  flags=(--xvfb)
  [ $demo -eq 1 ] && flags+=(--demo)
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "${flags[@]}" "$build"
fi
exe="$build/ui/qt/ddsdial"
sim="$build/tools/ddssim"
grab="$build/tools/grab_window"

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# One wheel step over the field.
wheel_step() {
  local wid=$1
  xdotool mousemove --window "$wid" 120 70
  sleep 0.3
  xdotool click 4
  sleep 0.5
}

# Under Xvfb: a picture of the window, after one wheel step over the field
# when $1 is "wheel".
screenshot() {
  local shot="$build/ddsdial-screenshot.png" wid what="screenshot"
  wid=$(timeout 20 xdotool search --sync --onlyvisible --class ddsdial | head -n 1) || true
  if [ -z "$wid" ]; then
    echo "no ddsdial window appeared on the virtual display"
    return 0
  fi
  sleep 0.5
  if [ "$1" = wheel ]; then
    wheel_step "$wid"
    what="screenshot after one wheel step"
  fi
  if "$grab" "$shot" "$wid"; then
    echo "$what: $shot"
  else
    echo "could not take the screenshot"
  fi
  [ -n "${DDSDIAL_RUN_SECONDS:-}" ] || echo "(stop with Ctrl+C)"
}

# Waits for the programs started so far: DDSDIAL_RUN_SECONDS from now (after
# the screenshot, if there was one), or until one ends.
run_on() {
  if [ -n "${DDSDIAL_RUN_SECONDS:-}" ]; then
    sleep "$DDSDIAL_RUN_SECONDS"
    return 0
  fi
  wait -n
}

# Asked of the program's own rules: where its settings are, which port they
# name, which USB serial ports have a device.
survey=$("$build/tools/port_survey" "$exe") && found=1 || found=0
settings_dir=$(sed -n 's/^settings //p' <<<"$survey")
configured=$(sed -n 's/^configured //p' <<<"$survey")

if [ $demo -eq 0 ] && [ $found -eq 1 ]; then
  echo "ddsdial with the real ports; settings.ini and ports/ are in $settings_dir"
  echo "USB serial ports with a device:"
  sed -n 's/^present /  /p' <<<"$survey"
  if ! grep -q "^present $configured " <<<"$survey"; then
    echo "settings.ini names $configured, which has no device: pick the generator's port in the list"
  fi
  cd "$(dirname "$exe")"
  "$exe" &
  pids+=($!)
  if [ $headless -eq 1 ]; then screenshot still; fi
  run_on
  exit 0
fi

# The scratch program folder: a copy of ddsdial (it finds settings.ini and
# ports/ beside its own file, so a link would not do), with settings of its own.
run_dir="$build/demo"
rm -rf "$run_dir"
mkdir -p "$run_dir"
cp -f "$exe" "$run_dir/ddsdial"
if [ $demo -eq 1 ]; then
  echo "demo: ddsdial runs in $run_dir with the simulated generator on COM7"
else
  echo "no USB serial port has a device: ddsdial runs in $run_dir with the simulated generator on COM7"
fi

exec 3<&0
"$sim" --com 7 "$run_dir/ddsdial" <&3 &
pids+=($!)
for _ in $(seq 100); do [ -e "$run_dir/ports/COM7" ] && break; sleep 0.05; done
(cd "$run_dir" && exec ./ddsdial) &
pids+=($!)
if [ $headless -eq 1 ]; then screenshot wheel; fi
run_on
