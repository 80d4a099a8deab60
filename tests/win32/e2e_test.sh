#!/usr/bin/env bash
# ddsdial.exe under Wine against the simulated generator (run inside
# scripts/wine-gui.sh with --setupapi, so the presence test sees COM7 while
# it is plugged in): ddssim plugs its pseudo-terminal in as the prefix's
# dosdevices/com7. Connected at start; the first "3000000" at the first tick,
# then one a tick; a wheel step reaches the next message; unplugged, the link
# lamp turns red with no error box; plugged back, the link comes up and the
# frequency arrives again; stopped just before a tick, it keeps its messages
# apart.
#   e2e_test.sh DDSDIAL.exe DDSSIM
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh" e2e "$@"

last_message() { grep ' rx ' "$log" | tail -n 1 | sed 's/.* rx .* \("[^"]*"\)$/\1/'; }
# The link lamp's middle pixel (arrow, 9 x 9 at 277,100): mostly red or green.
lamp() {
  import -window "$wid" -crop 1x1+281+104 -depth 8 txt:- 2>/dev/null |
    sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3/p' | tail -n 1
}
lamp_is() {
  local r g
  read -r r g _ < <(lamp) || return 1
  case $1 in
    red) [ "$r" -gt 2 ] && [ "$r" -gt $((2 * g)) ] ;;
    green) [ "$g" -gt 2 ] && [ "$g" -gt $((2 * r)) ] ;;
  esac
}
# Only the main window: an error box would be a second window of that title.
one_window() { [ "$(xdotool search --onlyvisible --name '^Ddsdial$' | wc -l)" -eq 1 ]; }

start_ddssim

started=$(now_ms)
(cd "$prog" && exec "$wine_exec" ddsdial.exe >"$work/ddsdial.out" 2>&1 </dev/null) &
dial=$!
pids+=("$dial")
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^Ddsdial$' | head -n 1) || true
[ -n "$wid" ] || fail "no ddsdial window within 60 s"
shown=$(now_ms)

# Connected at start: the port is opened before any tick has come.
await "ddsdial did not open COM7 at start" 100 grep -q 'opened COM7' "$log"
await "no frequency message within 20 s" 200 more_than 0
first=$(now_ms)
[ "$(grep -m1 -n 'opened COM7' "$log" | cut -d: -f1)" -lt "$(grep -m1 -n ' rx ' "$log" | cut -d: -f1)" ] ||
  fail "the first message came before the port was opened"
[ "$(last_message)" = '"3000000"' ] || fail "the first message is $(last_message), not \"3000000\""
# At the first tick, not at start: a tick is 3000 ms.
[ $((first - shown)) -ge 2000 ] || fail "the first message came $((first - shown)) ms after the window, before a tick"
await "no second message" 100 more_than 1
second=$(now_ms)
[ $((second - first)) -ge 2000 ] || fail "two messages $((second - first)) ms apart: more than one a tick"

# One notch up over the field with the caret at index 0 (start-up's click).
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove $((X + 120)) $((Y + 70)) click 4
n=$(received)
await "no message after the wheel step" 100 more_than "$n"
[ "$(last_message)" = '"13000000"' ] || fail "after a wheel step the generator got $(last_message)"

# Unplugged: the next tick shows the loss, with no box.
echo unplug >&4
await "the lamp did not turn red after the unplug" 100 lamp_is red
one_window || fail "an error box opened at the unplug"
n=$(received)
sleep 3.5
[ "$(received)" -eq "$n" ] || fail "messages went on after the unplug"
import -window root "$work/unplugged.png" 2>/dev/null || true

# Plugged back in: the next tick reconnects and sends in the same tick.
echo plug >&4
await "no message after the replug" 100 more_than "$n"
[ "$(last_message)" = '"13000000"' ] || fail "after the replug the generator got $(last_message)"
await "the lamp did not turn green after the replug" 50 lamp_is green
one_window || fail "an error box opened at the replug"
# Stopped for 2.8 s just before a tick is due, as a slow disk or a debugger
# holds it up: the late tick sends on resume and the next comes a whole
# period after it. The generator, which tells messages apart by the pause
# alone, gets whole frequencies, never closer than 2950 ms (ddssim's stamps
# are those of each message's first byte).
day_ms() { # HH:MM:SS.mmm -> milliseconds since midnight
  local h m s ms
  IFS=':.' read -r h m s ms <<<"$1"
  echo $(((10#$h * 3600 + 10#$m * 60 + 10#$s) * 1000 + 10#$ms))
}
stamps() { grep ' rx ' "$log" | tail -n +"$1" | cut -d' ' -f1; }
n=$(received)
await "no message before the stop" 100 more_than "$n"
n=$(received)
due=$(($(day_ms "$(stamps "$n" | tail -n 1)") + 3000))
while [ $((due - $(day_ms "$(date +%H:%M:%S.%3N)"))) -lt 400 ]; do due=$((due + 3000)); done
wait_ms=$((due - $(day_ms "$(date +%H:%M:%S.%3N)") - 100))
sleep "$((wait_ms / 1000)).$(printf '%03d' $((wait_ms % 1000)))"
kill -STOP "$dial"
sleep 2.8
kill -CONT "$dial"
await "no messages after the stop" 150 more_than $((n + 3))
prev=""
for t in $(stamps "$n"); do
  t=$(day_ms "$t")
  if [ -n "$prev" ]; then
    gap=$(((t - prev + 86400000) % 86400000))
    [ "$gap" -ge 2950 ] || fail "two messages $gap ms apart after the stop"
  fi
  prev=$t
done
bad=$(grep ' rx ' "$log" | tail -n +"$n" | grep -vc '"13000000"$' || true)
[ "$bad" -eq 0 ] || fail "after the stop the generator got something else than whole \"13000000\""

echo "ok: connected at start, first \"3000000\" $((first - shown)) ms after the window ($((first - started)) ms after wine started), next $((second - first)) ms later, wheel step sent, unplug red with no box, replug sends again, stopped before a tick and still whole messages 2950 ms apart or more"
