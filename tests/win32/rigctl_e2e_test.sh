#!/usr/bin/env bash
# ddsdial.exe's rig-control server under Wine (inside scripts/wine-gui.sh
# with --setupapi and --pty-modem), against Linux's own rigctl -m 2: Wine's
# sockets are the host's. With ddssim as the generator on COM7: without the
# switch or the entry no port is open; the Rigctld entry opens its port,
# rigctl F 7050000 reaches the generator at the next tick and settings.ini,
# f answers it, the client opens without an error, refused values change
# nothing, the extended response; a silent client, a megabyte without a line
# end and a crowd of connections leave the tick at its 3000 ms; the switch
# over the entry; a second window on the same port says so in one line and
# runs; a refused value ends before any window.
#   rigctl_e2e_test.sh DDSDIAL.exe DDSSIM
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh" rigctl "$@"

# A port nobody listens on.
free_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 20000))
    [ -z "$(ss -Htln "sport = :$p")" ] && echo "$p" && return
  done
}
listening() { [ -n "$(ss -Htln "sport = :$1")" ]; }
# The TCP ports the session's programs listen on. Under Wine the session's
# wineserver holds its programs' sockets: the one whose prefix is ours.
session_ports() {
  local ws found=0
  for ws in $(pgrep -x 'wineserver(32|64)?'); do
    tr '\0' '\n' <"/proc/$ws/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    found=1
    ss -Htlnp | grep "pid=$ws," | awk '{print $4}'
  done
  [ $found = 1 ] || echo "(no wineserver of the session)"
}
# rigctl -m 2 against port ARGS...: rc, out, err.
rig() {
  local port=$1
  shift
  set +e
  rigctl -m 2 -r "127.0.0.1:$port" "$@" >"$work/rig.out" 2>"$work/rig.err" </dev/null
  rc=$?
  set -e
  out=$(cat "$work/rig.out")
  err=$(cat "$work/rig.err")
}
# Whether Hamlib's client reported anything that went wrong (at its ERR
# level it also prints lines of its own when all goes well).
client_error() { grep -Eq 'rror|timed out|ailed|Invalid|not available|not found|nknown' "$work/rig.err"; }
# ddsdial.exe in FOLDER with ARGS, its output in FOLDER/out: sets dial.
start_dial() {
  local folder=$1
  shift
  (cd "$folder" && exec "$wine_exec" ddsdial.exe "$@" >"$folder/out" 2>&1 </dev/null) &
  dial=$!
  pids+=("$dial")
}
stop_dial() {
  kill "$dial" 2>/dev/null || true
  wait "$dial" 2>/dev/null || true
}
# Every gap between ddssim's messages after the first N, each near the
# tick's 3000 ms.
ticks_kept_pace() {
  grep ' rx ' "$log" | tail -n +"$(($1 + 1))" | awk '
    { split($1, t, /[:.]/); ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4]
      if (NR > 1 && (ms - last < 2000 || ms - last > 4000)) { print "gap of " ms - last " ms before: " $0; bad = 1 }
      last = ms }
    END { exit bad }' >&2
}

start_ddssim
port=$(free_port)

# Neither the switch nor the entry: no port.
start_dial "$prog"
await "no frequency message within 20 s" 200 more_than 0
[ -z "$(session_ports)" ] || fail "without the switch or the entry ddsdial.exe listens on $(session_ports)"
stop_dial

# The entry opens its port; the program only reads it.
printf 'COM=COM7\r\nF= 3.   .   \r\nRigctld=127.0.0.1:%s\r\n' "$port" >"$prog/settings.ini"
start_dial "$prog"
await "ddsdial.exe does not listen on $port" 300 listening "$port"
[ "$(session_ports)" = "127.0.0.1:$port" ] || fail "ddsdial.exe listens on '$(session_ports)'"
from=$(received)
await "no frequency message within 20 s" 200 more_than "$from"

rig "$port" F 7050000
{ [ "$rc" = 0 ] && [ -z "$out" ] && [ -z "$err" ]; } || fail "rigctl F 7050000: $rc '$out' '$err'"
[ "$(next_message)" = 7050000 ] || fail "after F 7050000 the generator got $(grep ' rx ' "$log" | tail -n 1)"
[ "$(stored_f)" = " 7. 5 .   " ] || fail "settings.ini holds F=$(stored_f)"
grep -q $'^Rigctld=127.0.0.1:'"$port"$'\r$' "$prog/settings.ini" || fail "the entry was not kept as it stood"
rig "$port" f
{ [ "$rc" = 0 ] && [ "$out" = 7050000 ]; } || fail "rigctl f: $rc '$out' '$err'"

# Each call opens the rig: \chk_vfo, \dump_state, v, f, s, m, \get_powerstat.
for cmd in f v t s m "T 0"; do
  # shellcheck disable=SC2086
  rig "$port" -vv $cmd
  [ "$rc" = 0 ] || fail "rigctl $cmd exited $rc"
  ! client_error || fail "rigctl $cmd: $err"
done
rig "$port" -vvvvv f
grep -qF '\dump_state.' "$work/rig.err" || fail "the client sent no \\dump_state"
grep -qF 'netrigctl_open returning(0)' "$work/rig.err" || fail "the client did not open: $(tail -n 5 "$work/rig.err")"

# Refused: nothing changes.
cp "$prog/settings.ini" "$work/settings.before"
for value in 100000000 -1 nan inf; do
  rig "$port" F "$value"
  grep -q "Invalid parameter" "$work/rig.out" "$work/rig.err" || fail "F $value was not refused: '$out' '$err'"
done
rig "$port" T 1
grep -q "Feature not available" "$work/rig.out" "$work/rig.err" || fail "T 1 was not refused: '$out' '$err'"
cmp -s "$prog/settings.ini" "$work/settings.before" || fail "a refused value changed settings.ini"
[ "$(next_message)" = 7050000 ] || fail "after the refused values the generator got something else"

# The extended response, as a script on a connection of its own asks for it.
exec 5<>"/dev/tcp/127.0.0.1/$port"
printf '+f\n' >&5
ext=""
for _ in 1 2 3; do
  IFS= read -r -t 10 line <&5 || fail "the extended answer stopped after '$ext'"
  ext+="$line|"
done
[ "$ext" = "get_freq:|Frequency: 7050000|RPRT 0|" ] || fail "+f answered '$ext'"
printf ';t\n' >&5
IFS= read -r -t 10 line <&5 || fail "no answer to ;t"
[ "$line" = "get_ptt:;PTT: 0;RPRT 0" ] || fail ";t answered '$line'"
exec 5>&-

# At once: a silent client that stays, a megabyte without a line end, and a
# crowd of connections beyond the cap. The tick keeps its pace.
from=$(received)
exec 6<>"/dev/tcp/127.0.0.1/$port"
(head -c 1048576 /dev/zero | tr '\0' 7 >"/dev/tcp/127.0.0.1/$port") 2>/dev/null &
flood=$!
crowd=()
for _ in $(seq 100); do
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  crowd+=("$fd")
done
await "no two ticks with the crowd there" 150 more_than $((from + 2))
wait "$flood" 2>/dev/null || true
for fd in "${crowd[@]}"; do exec {fd}>&-; done
await "no tick after the crowd went" 100 more_than $((from + 3))
ticks_kept_pace "$from" || fail "the tick did not keep its pace"
printf 'f\n' >&6
IFS= read -r -t 10 line <&6 || fail "the silent client got no answer when it spoke"
[ "$line" = 7050000 ] || fail "the silent client got '$line'"
exec 6>&-
cmp -s "$prog/settings.ini" "$work/settings.before" || fail "the hostile clients changed settings.ini"
await "rigctl is not served after the crowd went" 50 eval 'rig "$port" f; [ "$out" = 7050000 ]'

# A second window on the same port: one line, and it runs as ever.
second=$work/second
mkdir -p "$second"
cp "$prog/ddsdial.exe" "$prog/setupapi.dll" "$second/"
first=$dial
start_dial "$second" --rigctld "$port"
await "the second window said nothing of the port" 300 grep -q "cannot listen on 127.0.0.1:$port" "$second/out"
[ "$(grep -c "rig-control" "$second/out")" = 1 ] || fail "the second window said: $(cat "$second/out")"
sleep 1
kill -0 "$dial" 2>/dev/null || fail "the second window ended"
stop_dial
dial=$first
rig "$port" f
[ "$out" = 7050000 ] || fail "the first window no longer answers: '$out' '$err'"
stop_dial

# The switch over the entry.
other=$(free_port)
start_dial "$prog" --rigctld "127.0.0.1:$other"
await "ddsdial.exe does not listen on $other" 300 listening "$other"
[ "$(session_ports)" = "127.0.0.1:$other" ] || fail "with the switch ddsdial.exe listens on '$(session_ports)'"
rig "$other" F 7074000
[ "$rc" = 0 ] || fail "rigctl F 7074000 on the switch's port: $rc '$err'"
[ "$(next_message)" = 7074000 ] || fail "after F 7074000 the generator got something else"
stop_dial

# A refused value: status 2, one line, no window.
third=$work/third
mkdir -p "$third"
cp "$prog/ddsdial.exe" "$third/"
set +e
(cd "$third" && "$wine_exec" ddsdial.exe --rigctld 70000 >"$work/refused.out" 2>"$work/refused.err" </dev/null)
rc=$?
set -e
[ "$rc" = 2 ] || fail "--rigctld 70000 exited $rc"
[ "$(tr -d '\r' <"$work/refused.err" | wc -l)" = 1 ] || fail "--rigctld 70000 said: $(cat "$work/refused.err")"
[ ! -e "$third/settings.ini" ] || fail "--rigctld 70000 started a window"
(cd "$third" && "$wine_exec" ddsdial.exe --help >"$work/help.out" 2>&1 </dev/null)
for part in "  --rigctld  " "--rigctld ADDRESS:PORT" "no password" "Rigctld="; do
  grep -qF -- "$part" "$work/help.out" || fail "--help does not say $part"
done
echo "ok: no port without the switch or the entry; rigctl -m 2 sets, gets and opens cleanly against ddsdial.exe;" \
  "refused values, hostile clients and a second window change nothing; the switch over the entry"
