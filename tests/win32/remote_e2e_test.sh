#!/usr/bin/env bash
# ddsdial.exe --set and --get as a script runs them, under Wine (inside
# scripts/wine-gui.sh with --setupapi and --pty-modem): the real executable
# twice, once as the window with ddssim as the generator on COM7, once as the
# script's call, meeting on the window's named pipe. Without a window --set
# exits 1 at once and starts none; --help and --version print; --set 7050000
# reaches the generator at the next tick and settings.ini; --get reports it;
# refused values change nothing; a batch file's sweep through cmd.exe sets
# each step and stops at a refused one, and the README's sweep.cmd runs (with
# a pause Wine has); 30 calls at once are all answered; a second start of the
# folder brings its window to the front over a window of another folder and
# ends, opening none; a window killed leaves its channel to the next start;
# with a read-only settings.ini a set is taken and sent but says it was not
# saved. /? prints the help, a long option the program does not know is
# refused. Another user cannot be tried: under Wine every
# process is the one user.
#   remote_e2e_test.sh DDSDIAL.exe DDSSIM
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh" remote "$@"

one_line() { [ "$(printf '%s\n' "$1" | wc -l)" -eq 1 ] && [ -n "$1" ]; }

# No window yet: --set says so and ends at once, opening none.
started=$(now_ms)
run --set 7050000
alone=$(($(now_ms) - started))
[ "$rc" = 1 ] || fail "--set without a window exited $rc, not 1"
{ [ -z "$out" ] && one_line "$err"; } || fail "--set without a window printed '$out' / '$err'"
case $err in *"no ddsdial window is running from "*) ;; *) fail "--set without a window said: $err" ;; esac
[ ! -e "$prog/settings.ini" ] || fail "--set without a window started one (settings.ini appeared)"
[ -z "$(xdotool search --onlyvisible --name '^ddsdial$' 2>/dev/null)" ] || fail "--set opened a window"
run --get
{ [ "$rc" = 1 ] && [ -z "$out" ] && one_line "$err"; } || fail "--get without a window: $rc '$out' '$err'"
# Windows' line ends, as the C runtime's text mode writes them.
grep -q $'\r$' "$work/err" || fail "the error line does not end in CR LF"

run --version
{ [ "$rc" = 0 ] && [[ $out == "ddsdial "[0-9]*.[0-9]*.[0-9]* ]]; } || fail "--version: $rc '$out'"
run --help
[ "$rc" = 0 ] || fail "--help exited $rc"
for part in "Usage: ddsdial" "--set HZ" "--get" "settings.ini" "Z:\\" "/?"; do
  grep -qF -- "$part" <<<"$out" || fail "--help does not say $part"
done
help=$out
run '/?'
{ [ "$rc" = 0 ] && [ "$out" = "$help" ] && [ -z "$err" ]; } || fail "/? exited $rc and printed '${out:0:40}' / '$err'"
# A long option it does not know: refused at once, one line, no window.
for args in "--set=5" "--sett|5" "--gett" "--platform|windows"; do
  IFS='|' read -r -a argv <<<"$args"
  run "${argv[@]}"
  { [ "$rc" = 2 ] && [ -z "$out" ] && [ "$err" = "ddsdial: unknown option ${argv[0]} (ddsdial --help lists them)" ]; } ||
    fail "${argv[0]}: $rc '$out' '$err'"
done
[ ! -e "$prog/settings.ini" ] || fail "an argument started a window (settings.ini appeared)"

start_ddssim
(cd "$prog" && exec "$wine_exec" ddsdial.exe >"$work/ddsdial.out" 2>&1 </dev/null) &
window_pid=$!
pids+=("$window_pid")
await "no frequency message within 20 s" 200 more_than 0
grep -q '"3000000"$' "$log" || fail "the first message is not \"3000000\""

# A set reaches the generator at the next tick, and the file.
run --set 7050000
{ [ "$rc" = 0 ] && [ -z "$out" ] && [ -z "$err" ]; } || fail "--set 7050000: $rc '$out' '$err'"
[ "$(next_message)" = 7050000 ] || fail "after --set 7050000 the generator got $(grep ' rx ' "$log" | tail -n 1)"
[ "$(stored_f)" = " 7. 5 .   " ] || fail "settings.ini holds F=$(stored_f)"
run --get
{ [ "$rc" = 0 ] && [ "$out" = $'frequency=7050000\nport=COM7\nlink=up' ] && [ -z "$err" ]; } || fail "--get: $rc '$out' '$err'"
grep -q $'^link=up\r$' "$work/out" || fail "--get's lines do not end in CR LF"

# Refused values: exit 2, one line, nothing sent, the file byte for byte.
cp "$prog/settings.ini" "$work/settings.before"
refused=0
for args in "--set" "--set|" "--set|-1" "--set|+1" "--set| 1" "--set|123456789" "--set|$(printf '1%.0s' $(seq 1024))" \
  "--set|12a" "--set|0x10" "--set|1|2" "--get|now"; do
  IFS='|' read -r -a argv <<<"$args"
  [ "${args: -1}" != "|" ] || argv+=("")
  run "${argv[@]}"
  { [ "$rc" = 2 ] && [ -z "$out" ] && one_line "$err"; } || fail "${args:0:20}: $rc '$out' '$err'"
  refused=$((refused + 1))
done
cmp -s "$prog/settings.ini" "$work/settings.before" || fail "a refused value changed settings.ini"
[ "$(next_message)" = 7050000 ] || fail "after the refused values the generator got something else"

# A sweep as a batch file, without pauses: cmd.exe waits for each call and
# stops at the first that fails. Wine's cmd does not end a loop at "exit /b"
# inside its parenthesised block: it runs the remaining steps and ends with
# the ERRORLEVEL the last one left, 0 when they went well. "exit" ends it
# there, under Wine as under Windows, and the step that fails says so with a
# number of its own.
printf '%s\r\n' '@echo off' 'for /l %%h in (1000000,100000,1200000) do (' '  ddsdial.exe --set %%h' \
  '  if errorlevel 1 exit 9' ')' 'ddsdial.exe --get' 'ddsdial.exe --set 12x' 'if errorlevel 2 echo refused' \
  'if errorlevel 1 exit /b 1' 'echo not reached' >"$prog/sweep.cmd"
set +e
(cd "$prog" && wine cmd /c sweep.cmd >"$work/sweep.out" 2>"$work/sweep.err" </dev/null)
swept=$?
set -e
swept_said="out: $(tr -d '\r' <"$work/sweep.out" | tr '\n' '|') err: $(tr -d '\r' <"$work/sweep.err" | tr '\n' '|')"
[ "$swept" != 9 ] || fail "a step of the sweep failed ($swept_said)"
[ "$swept" = 1 ] || fail "the sweep ended with $swept, not at the refused value ($swept_said)"
[ "$(tr -d '\r' <"$work/sweep.out")" = $'frequency=1200000\nport=COM7\nlink=up\nrefused' ] ||
  fail "the sweep printed $(cat "$work/sweep.out")"
[ "$(stored_f)" = " 1.2  .   " ] || fail "after the sweep settings.ini holds F=$(stored_f)"
[ "$(next_message)" = 1200000 ] || fail "after the sweep the generator got something else"

# The README's sweep.cmd as it stands but for two things: a shorter range,
# and a pause Wine has. Wine has no timeout.exe (Windows has); ping waits a
# second between its echoes as timeout counts them.
readme=$(cd "$(dirname "$0")/../.." && pwd)/README.md
sweep=$(awk '/^```bat$/ { on = 1; next } on && /^```$/ { exit } on' "$readme")
grep -qxF '  timeout /t 3 /nobreak >nul' <<<"$sweep" || fail "the README's sweep pauses otherwise now: $sweep"
grep -qF '(1000000,100000,2000000)' <<<"$sweep" || fail "the README's sweep has another range now: $sweep"
sed -e 's/(1000000,100000,2000000)/(1000000,100000,1100000)/' -e 's|timeout /t 3 /nobreak >nul|ping -n 4 127.0.0.1 >nul|' \
  -e 's/$/\r/' <<<"$sweep" >"$prog/sweep.cmd"
set +e
(cd "$prog" && wine cmd /c sweep.cmd >"$work/readme-sweep.out" 2>&1 </dev/null)
swept=$?
set -e
[ "$swept" = 0 ] || fail "the README's sweep ended with $swept: $(cat "$work/readme-sweep.out")"
[ "$(stored_f)" = " 1.1  .   " ] || fail "after the README's sweep settings.ini holds F=$(stored_f)"
[ "$(next_message)" = 1100000 ] || fail "after the README's sweep the generator got something else"

# Calls of several scripts at once: each waits for its turn, none fails.
for i in $(seq 30); do
  (cd "$prog" && "$wine_exec" ddsdial.exe --get >"$work/many.$i.out" 2>"$work/many.$i.err" </dev/null
    echo $? >"$work/many.$i.rc") &
done
wait_many() { for i in $(seq 30); do [ -s "$work/many.$i.rc" ] || return 1; done; }
await "30 calls at once did not all end" 600 wait_many
for i in $(seq 30); do
  [ "$(cat "$work/many.$i.rc")" = 0 ] || fail "call $i of 30 at once exited $(cat "$work/many.$i.rc"): $(cat "$work/many.$i.err")"
  [ "$(tr -d '\r' <"$work/many.$i.out")" = $'frequency=1100000\nport=COM7\nlink=up' ] || fail "call $i of 30 printed $(cat "$work/many.$i.out")"
done

# One window per folder. A window of another folder opens over this one and
# takes the foreground; a second start of this folder brings this one back
# to the top and ends, opening no window of its own. (Wine 8 gives a window
# the X focus only when the window manager hands it over: that the window
# becomes the active one is seen in win32_window_tests, not here.)
window_of() { xdotool search --all --onlyvisible --pid "$1" --name '^ddsdial$' 2>/dev/null | head -n 1; }
has_window() { [ -n "$(window_of "$1")" ]; }
first=$(window_of "$window_pid")
[ -n "$first" ] || fail "the window has no X window of its pid"
mkdir -p "$work/other"
cp "$prog/ddsdial.exe" "$prog/setupapi.dll" "$work/other/"
# On a port of its own: Wine lets two programs open COM7 at once.
printf 'COM=COM9\r\n' >"$work/other/settings.ini"
(cd "$work/other" && exec "$wine_exec" ddsdial.exe >"$work/other.out" 2>&1 </dev/null) &
other_pid=$!
pids+=("$other_pid")
await "the other folder's window did not open" 200 has_window "$other_pid"
other=$(window_of "$other_pid")
# The window manager lists the windows bottom first.
top_is() { [ "$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -n 1)" = "$(printf '0x%x' "$1")" ]; }
await "the other folder's window is not on top" 100 top_is "$other"
started=$(now_ms)
run
raised=$(($(now_ms) - started))
{ [ "$rc" = 0 ] && [ -z "$out" ] && [ -z "$err" ]; } || fail "the second start: $rc '$out' '$err'"
await "the window did not come to the top" 100 top_is "$first"
[ "$(xdotool search --onlyvisible --name '^ddsdial$' | wc -l)" = 2 ] || fail "the second start opened a window"
run --set 4321
[ "$rc" = 0 ] || fail "after the second start --set exited $rc: $err"
[ "$(next_message)" = 4321 ] || fail "after the second start the generator got something else"
(cd "$work/other" && "$wine_exec" ddsdial.exe --get >"$work/other.get" 2>&1 </dev/null) || fail "the other window: $(cat "$work/other.get")"
grep -q '^port=COM9' "$work/other.get" || fail "the other window says $(cat "$work/other.get")"

# A window that is killed leaves no owner: the next start is the window.
kill -KILL "$window_pid"
wait "$window_pid" 2>/dev/null || true
await "the killed window stayed" 100 eval "! has_window $window_pid"
(cd "$prog" && exec "$wine_exec" ddsdial.exe >"$work/next.out" 2>&1 </dev/null) &
window_pid=$!
pids+=("$window_pid")
await "after a killed window the next start opened none" 200 has_window "$window_pid"
linked() {
  run --get
  [ "$rc" = 0 ] && [ "$out" = $'frequency=4321\nport=COM7\nlink=up' ]
}
await "the next window does not answer with the link up" 200 linked

# A read-only settings.ini: the value is taken and goes out, and the script
# is told it was not saved, with a status of its own.
chmod a-w "$prog/settings.ini"
run --set 5000000
chmod u+w "$prog/settings.ini"
{ [ "$rc" = 3 ] && [ -z "$out" ] && one_line "$err"; } || fail "--set on a read-only settings.ini: $rc '$out' '$err'"
case $err in *"took it and sends it, but could not save it: "*) ;; *) fail "--set on a read-only settings.ini said: $err" ;; esac
[ "$(next_message)" = 5000000 ] || fail "the value not saved did not go out"
echo "ok: --set without a window exits 1 in $alone ms, --set 7050000 reaches the generator and settings.ini," \
  "--get reports it, $refused refused values change nothing, a cmd.exe sweep, the README's sweep.cmd," \
  "30 calls at once, a second start raises the window in $raised ms, a killed window's channel is taken over," \
  "a set not saved exits 3"
