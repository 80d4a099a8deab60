#!/usr/bin/env bash
# The real ddsdial.exe under Wine (inside scripts/wine-gui.sh with --setupapi
# and --pty-modem, ddssim as the generator on COM7) as a screen reader reads it
# through MSAA, from a client process of our own (msaa_client.exe): each
# control's role, name, value and description; the field's value after a wheel
# step and after --set, with its value-change event; the link's loss as the
# lamp and the status text tell it, with their name-change events; then About
# and Close from the keyboard alone. Where Wine's oleacc cannot show
# something, the test says so and asserts nothing false.
#   msaa_test.sh DDSDIAL.exe DDSSIM MSAA_CLIENT.exe
set -euo pipefail
client_exe=$3
. "$(dirname "$0")/e2e_common.sh" msaa "$1" "$2"
cp "$client_exe" "$prog/msaa_client.exe"
ini=$prog/settings.ini

stored() { tr -d '\r' <"$ini" | sed -n "s/^$1=//p"; }
client() { (cd "$prog" && "$wine_exec" msaa_client.exe "$@") | tr -d '\r'; }

start_ddssim
(cd "$prog" && exec "$wine_exec" ddsdial.exe >"$work/ddsdial.out" 2>&1 </dev/null) &
pid=$!
pids+=("$pid")
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^ddsdial$' | head -n 1) || true
[ -n "$wid" ] || fail "no ddsdial window within 60 s"
await "no settings.ini beside the program" 100 test -s "$ini"
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {print "X=" $4} /Absolute upper-left Y:/ {print "Y=" $4}')"

# ---- the table of controls ----------------------------------------------------
dump=$(client dump) || fail "msaa_client dump failed: $dump"
echo "$dump"
expect() { grep -qxF -- "$1" <<<"$dump" || fail "no line '$1' in the dump"; }
# Role names are the system's (GetRoleText): Wine calls ROLE_SYSTEM_TEXT
# "text" where Windows says "editable text".
expect "window:client|ddsdial|-|-|children 9"
# Start-up connected to the generator on COM7.
expect "part 1:static text|DDS connected in USB|-|-"
expect "part 2:static text|Hz|-|-"
expect "part 3:push button|Close|-|Closes ddsdial"
expect "part 4:graphic|Link: connected|-|Green while the generator's port is open, red once it is lost"
# Before the first tick or after it.
grep -qxE "part 5:graphic\\|Sent: (nothing sent yet|green)\\|-\\|Blinks green and amber, .*" <<<"$dump" ||
  fail "the lamp of the messages is not read as it stands"
expect "part 6:static text|------|-|-"
expect "part 7:static text|ping|-|-"
# Focusable and focused: the field has the focus from start-up on.
expect "field:text|Frequency|03.000.000|3 000 000 Hz|state 100004"
# The two controls with windows of their own: the field is our object; the
# list is the system's standard one, which Wine gives the role "client"
# (Windows: "combo box"), named by its text.
expect "part 9:window text|Frequency|03.000.000|3 000 000 Hz"
if grep -qx "part 8:window combo box|COM7|.*" <<<"$dump"; then
  :
elif grep -qx "part 8:window client|COM7|.*" <<<"$dump"; then
  echo "Wine's oleacc gives the port list the role client, not combo box; its name, COM7, is read"
else
  fail "the port list is not read with its text COM7"
fi

# ---- changes, each awaited by a client that listens first ------------------------
# listen WHAT TEXT: a client awaiting WHAT (field, or a part's number) to read
# TEXT, started before the change; heard WHY: its verdict on the change.
listen() {
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  (cd "$prog" && exec "$wine_exec" msaa_client.exe await "$1" "$2" 30) >"$fifo" &
  listener=$!
  pids+=("$listener")
  exec 7<"$fifo"
  rm -f "$fifo"
  read -r -t 60 ready <&7 || fail "the client did not start listening"
  echo "client: $ready"
}
heard() {
  local what=$1 status=0 line
  wait "$listener" || status=$?
  line=$(tr -d '\r' <&7 || true)
  exec 7<&-
  echo "client: $line"
  case $status in
    0) ;;
    3) echo "Wine did not deliver the event of $what to the client; the text itself was read back" ;;
    *) fail "$what: not read back as wanted ($line)" ;;
  esac
}

listen field "13.000.000"
xdotool mousemove $((X + 37)) $((Y + 70)) click 1
xdotool click 4
heard "a wheel step"
[ "$(stored F)" = "13.   .   " ] || fail "the wheel step saved F=$(stored F)"

listen field "07.050.000"
(cd "$prog" && "$wine_exec" ddsdial.exe --set 7050000) || fail "--set failed"
heard "--set"
dump=$(client dump)
expect "field:text|Frequency|07.050.000|7 050 000 Hz|state 100004"

# The generator unplugged: at the next tick the lamp and the status say so.
listen 4 "Link: not connected"
echo unplug >&4
heard "the link's lamp"
dump=$(client dump)
expect "part 1:static text|DDS not connect in USB|-|-"

# ---- About and Close by keyboard alone --------------------------------------------
# Tab to the port list, Shift+F10: the window's menu below it, About first.
xdotool key Tab
sleep 0.3
xdotool key shift+F10
sleep 0.5
xdotool key Down Return
balloon() {
  xwininfo -root -tree | grep '("explorer.exe"' | grep -v 'Wine System Tray' |
    awk '{ split($(NF-1), g, "[x+]"); if (g[1] > 100 && g[2] > 40) found = 1 } END { exit !found }'
}
await "About from the keyboard showed no balloon" 100 balloon
before=$(md5sum <"$ini")
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key alt+F4
ended() { ! kill -0 "$pid" 2>/dev/null; }
await "Alt+F4 did not end the program" 100 ended
wait "$pid" || true
[ "$(md5sum <"$ini")" = "$before" ] || fail "settings.ini changed at the close"
echo "ok: each control's role, name and value through MSAA, the field's value after a wheel step and --set," \
  "the link's loss, About and Close by keys"
