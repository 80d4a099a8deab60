#!/usr/bin/env bash
# Runs COMMAND as a program runs on a desktop where a screen reader listens:
# on an X server of its own (Xvfb), with a private D-Bus session, the AT-SPI
# bus launcher on it (the accessibility bus, whose registry a client asks for
# the desktop's applications), and Qt's accessibility bridge on from the
# start (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), as a running screen reader turns
# it on. Nothing of the machine's own desktop is reached.
#   a11y_session.sh COMMAND [ARGS...]
set -euo pipefail
[ $# -gt 0 ] || { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
if [ -z "${DDSDIAL_A11Y_SESSION:-}" ]; then
  exec env DDSDIAL_A11Y_SESSION=1 dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "a11y_session: no $launcher (package at-spi2-core)" >&2; exit 1; }
"$launcher" --launch-immediately >/dev/null 2>&1 </dev/null &
launcher_pid=$!
trap 'kill "$launcher_pid" 2>/dev/null || true' EXIT
bus_up() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}
for _ in $(seq 100); do
  bus_up && break
  sleep 0.1
done
bus_up || { echo "a11y_session: the accessibility bus did not come up" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
"$@" || status=$?
exit $status
