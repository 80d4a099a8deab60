#!/usr/bin/env bash
# The real ddsdial.exe under Wine (inside scripts/wine-gui.sh) as a screen
# reader reads it through MSAA, from a client process of our own
# (msaa_client.exe): each control's role, name, value and description; the
# field's value after a wheel step and after --set, and its value-change
# event; then About and Close from the keyboard alone. Where Wine's oleacc
# cannot show something, the test says so and asserts nothing false.
#   msaa_test.sh DDSDIAL.exe MSAA_CLIENT.exe
set -euo pipefail
wine_exec=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-exec.sh
exe=$1 client=$2
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
prog=$DDSDIAL_WINE_SESSION/program
mkdir -p "$prog"
cp "$exe" "$prog/ddsdial.exe"
cp "$client" "$prog/msaa_client.exe"
ini=$prog/settings.ini
pid=""
listener=""

fail() {
  echo "FAIL: $*" >&2
  [ -z "$listener" ] || kill "$listener" 2>/dev/null || true
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  exit 1
}
stored() { tr -d '\r' <"$ini" | sed -n "s/^$1=//p"; }
await() {
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
client() { (cd "$prog" && "$wine_exec" msaa_client.exe "$@") | tr -d '\r'; }

(cd "$prog" && exec "$wine_exec" ddsdial.exe >"$DDSDIAL_WINE_SESSION/ddsdial.out" 2>&1 </dev/null) &
pid=$!
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^ddsdial$' | head -n 1) || true
[ -n "$wid" ] || fail "no ddsdial window within 60 s"
for _ in $(seq 100); do [ -s "$ini" ] && break; sleep 0.1; done
eval "$(xwininfo -id "$wid" | awk '/Absolute upper-left X:/ {print "X=" $4} /Absolute upper-left Y:/ {print "Y=" $4}')"

# ---- the table of controls ----------------------------------------------------
dump=$(client dump) || fail "msaa_client dump failed: $dump"
echo "$dump"
expect() { grep -qxF -- "$1" <<<"$dump" || fail "no line '$1' in the dump"; }
# Role names are the system's (GetRoleText): Wine calls ROLE_SYSTEM_TEXT
# "text" where Windows says "editable text".
expect "window:client|ddsdial|-|-|children 9"
# The status as start-up left it, or as the first tick set it: no port here.
grep -qxE -- "part 1:static text\|(Status COM port\.\.\.|DDS not connect in USB)\|-\|-" <<<"$dump" ||
  fail "the status text is not read as it stands"
expect "part 2:static text|Hz|-|-"
expect "part 3:push button|Close|-|Closes ddsdial"
expect "part 4:graphic|Link: not connected|-|Green while the generator's port is open, red once it is lost"
expect "part 5:graphic|Sent: nothing sent yet|-|Blinks green and amber, one colour for each message sent; red when a message failed"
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

# ---- the value after a wheel step and after --set -------------------------------
# The listener starts first; a line from it says it listens.
await_value() {
  local wanted=$1 fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  (cd "$prog" && exec "$wine_exec" msaa_client.exe await-value "$wanted" 20) >"$fifo" &
  listener=$!
  exec 7<"$fifo"
  rm -f "$fifo"
  read -r -t 60 ready <&7 || fail "the client did not start listening"
  echo "client: $ready"
}
finish_value() {
  local what=$1 status=0 line
  wait "$listener" || status=$?
  listener=""
  line=$(tr -d '\r' <&7 || true)
  exec 7<&-
  echo "client: $line"
  case $status in
    0) ;;
    3) echo "Wine did not deliver the value-change event to the client; the value itself was read back ($what)" ;;
    *) fail "$what: the field's value never read back as wanted ($line)" ;;
  esac
}

await_value "13.000.000"
xdotool mousemove $((X + 37)) $((Y + 70)) click 1
xdotool click 4
finish_value "a wheel step"
[ "$(stored F)" = "13.   .   " ] || fail "the wheel step saved F=$(stored F)"

await_value "07.050.000"
(cd "$prog" && "$wine_exec" ddsdial.exe --set 7050000) || fail "--set failed"
finish_value "--set"
dump=$(client dump)
expect "field:text|Frequency|07.050.000|7 050 000 Hz|state 100004"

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
await "About from the keyboard showed no balloon" balloon
before=$(md5sum <"$ini")
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key alt+F4
ended() { ! kill -0 "$pid" 2>/dev/null; }
await "Alt+F4 did not end the program" ended
wait "$pid" || true
[ "$(md5sum <"$ini")" = "$before" ] || fail "settings.ini changed at the close"
echo "ok: each control's role, name and value through MSAA, the field's value after a wheel step and --set, About and Close by keys"
