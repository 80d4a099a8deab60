#!/usr/bin/env bash
# The real executable in a Wayland session: weston on its headless backend,
# with XWayland. Unless the user chose a platform, ddsdial goes through
# XWayland and asks the window manager there to keep its window above the
# others (_NET_WM_STATE_ABOVE) and to put it where the program placed it
# (WM_NORMAL_HINTS with a position), and shows its own icon. With
# QT_QPA_PLATFORM=wayland it runs natively and no X window appears. Prints what weston made of the requests.
#   weston_session.sh PATH/TO/ddsdial PATH/TO/x_requests
set -euo pipefail
dial=$1
recorder=$2
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 40 "$f" >&2; }; done
  exit 1
}
# Waits up to 20 s for a line matching $2 in file $1.
wait_for() {
  for _ in $(seq 200); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}

# XWayland's sockets live there; a machine that never ran an X server may
# not have the folder yet.
[ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket=ddsdial-test-$$
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_SESSION_TYPE
weston --backend=headless-backend.so --xwayland --socket="$socket" --idle-time=0 \
  --width=1024 --height=640 --log="$work/weston.log" </dev/null >/dev/null 2>&1 &
pids+=($!)
wait_for "$work/weston.log" 'xserver listening on display' || fail "weston's XWayland did not start"
display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
export WAYLAND_DISPLAY=$socket

DISPLAY=$display "$recorder" >"$work/requests.log" 2>&1 &
pids+=($!)
wait_for "$work/requests.log" '^recording$' || fail "the X server does not record requests"

cp "$dial" "$work/ddsdial"
# The session as a desktop has it: both displays there, no platform chosen.
(cd "$work" && DISPLAY=$display DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent exec ./ddsdial) \
  </dev/null >"$work/dial.log" 2>&1 &
pids+=($!)
dial_pid=$!
wid=$(DISPLAY=$display timeout 20 xdotool search --sync --onlyvisible --class ddsdial | head -n 1) ||
  fail "no ddsdial window on XWayland"
wait_for "$work/requests.log" "^0x$(printf %x "$wid") owner WM_NORMAL_HINTS" || fail "no WM_NORMAL_HINTS from ddsdial"

hex=0x$(printf %x "$wid")
above=$(grep "^$hex owner _NET_WM_STATE ATOM" "$work/requests.log" || true)
grep -q '_NET_WM_STATE_ABOVE' <<<"$above" || fail "ddsdial did not ask to be kept above: ${above:-nothing}"
hints=$(grep "^$hex owner WM_NORMAL_HINTS" "$work/requests.log" | tail -n 1)
flags=$(sed -n 's/.*flags=\(0x[0-9a-f]*\).*/\1/p' <<<"$hints")
# USPosition (1) or PPosition (4): the position is the program's choice.
(((flags & 5) != 0)) || fail "WM_NORMAL_HINTS without a position: $hints"
asked=$(sed -n 's/.* x=\(-*[0-9]*\) y=\(-*[0-9]*\).*/\1,\2/p' <<<"$hints")
# Centred on the 1024 x 640 output.
[ "$asked" = "$(((1024 - 346) / 2 - 1)),$(((640 - 178) / 2 - 1))" ] ||
  [ "$asked" = "$(((1024 - 346) / 2)),$(((640 - 178) / 2))" ] || fail "asked for $asked, not the centre"

# The program's own icon, not Qt's, at the sizes Qt hands to X (up to 128);
# it follows the first frame.
for _ in $(seq 100); do
  icons=$(DISPLAY=$display xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | paste -sd' ')
  [ -n "$icons" ] && break
  sleep 0.1
done
for size in 16 32 48 128; do
  grep -qF "Icon ($size x $size)" <<<"$icons" || fail "no $size px window icon: ${icons:-none}"
done
placed=$(DISPLAY=$display xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left X: *\(-*[0-9]*\)/\1/p;s/.*Absolute upper-left Y: *\(-*[0-9]*\)/\1/p' | paste -sd,)
state=$(DISPLAY=$display xprop -id "$wid" _NET_WM_STATE | sed 's/.*= *//')
echo "through XWayland ($display): asked for above ($(sed 's/.* ATOM //' <<<"$above")) at $asked;" \
  "weston's window manager placed it at $placed and left _NET_WM_STATE as '${state}'"
kill "$dial_pid"

# The user's own choice: native Wayland, no X window at all.
(cd "$work" && DISPLAY=$display QT_QPA_PLATFORM=wayland DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent \
  exec ./ddsdial) </dev/null >"$work/native.log" 2>&1 &
pids+=($!)
native_pid=$!
for _ in $(seq 30); do
  kill -0 "$native_pid" 2>/dev/null || fail "ddsdial on native Wayland ended"
  sleep 0.1
done
# Connected to the compositor's socket, not to the X server.
wait_for_socket() {
  for _ in $(seq 100); do
    ls -l "/proc/$native_pid/fd" 2>/dev/null | grep -q socket && return 0
    sleep 0.1
  done
  return 1
}
wait_for_socket || fail "native ddsdial holds no socket"
if DISPLAY=$display xdotool search --class ddsdial >/dev/null 2>&1; then fail "QT_QPA_PLATFORM=wayland made an X window"; fi
echo "QT_QPA_PLATFORM=wayland: runs natively, no X window"
