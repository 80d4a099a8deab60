#!/usr/bin/env bash
# ddsdial.exe in the folders Windows users put it in, under Wine against the
# simulated generator (inside scripts/wine-gui.sh with --setupapi and
# --pty-modem), on the prefix's Western code page (1252):
#  - unzipped into a folder named in Cyrillic, and into one named in Greek,
#    neither of which that code page can write: settings.ini is made there,
#    COM7 opens, the frequency arrives, --set and --get reach the window;
#  - with settings.ini a link into a folder beside it (ln -s): it stays a
#    link, and the file it leads to takes the value of --set;
#  - in a folder that cannot be written (chattr +i, since chmod does not bind
#    root, whom Wine runs as here; chmod 0555 for anybody else): --help names
#    %APPDATA%\ddsdial\ and why, without making it; the window makes it at
#    its first start, keeps settings.ini there and sends every 3000 ms;
#  - the same folder holding a settings.ini the user may write: the window
#    keeps it, start-up's save and a --set rewrite it in place, no box.
#   folders_e2e_test.sh DDSDIAL.exe DDSSIM
set -euo pipefail
. "$(dirname "$0")/e2e_common.sh" folders "$@"

# Names no Western code page holds.
cyrillic=Частота
greek=Συχνότητα

# The program alone in a folder of that name under the session's part.
place() {
  prog=$work/$1
  mkdir -p "$prog"
  cp "$exe" "$prog/ddsdial.exe"
  cp "$DDSDIAL_SETUPAPI_DLL" "$prog/setupapi.dll"
}
window=""
start_window() {
  (cd "$prog" && exec "$wine_exec" ddsdial.exe >"$work/ddsdial.out" 2>&1 </dev/null) &
  window=$!
  pids+=("$window")
}
link_closed() { [ "$(grep -c 'closed COM7' "$log")" -ge "$(opened)" ]; }
stop_window() {
  kill "$window" 2>/dev/null || true
  wait "$window" 2>/dev/null || true
  await "the window's link stayed open" 100 link_closed
}
opened() { grep -c 'opened COM7' "$log" || true; }
opened_more_than() { [ "$(opened)" -gt "$1" ]; }
# The window and no error box (which has the same title).
windows() { xdotool search --onlyvisible --name '^[Dd]dsdial$' 2>/dev/null | wc -l; }

acp=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null | tr -d '\r' |
  awk '$1 == "ACP" { print $3 }')
[ "$acp" = 1252 ] || fail "the prefix's ANSI code page is '$acp', not 1252: the folders' names would not be outside it"

start_ddssim

# Folders named outside the code page.
for name in "$cyrillic" "$greek"; do
  place "$name"
  links=$(opened)
  start_window
  await "no settings.ini in $name within 30 s" 300 test -f "$prog/settings.ini"
  await "$name: COM7 was not opened" 200 opened_more_than "$links"
  [ "$(next_message)" = 3000000 ] || fail "$name: the first message is not 3000000"
  run --set 7050000
  { [ "$rc" = 0 ] && [ -z "$err" ]; } || fail "$name: --set 7050000 exited $rc: $err"
  [ "$(next_message)" = 7050000 ] || fail "$name: after --set 7050000 the generator got something else"
  [ "$(stored_f "$prog/settings.ini")" = " 7. 5 .   " ] || fail "$name: settings.ini holds F=$(stored_f "$prog/settings.ini")"
  run --get
  [ "$out" = $'frequency=7050000\nport=COM7\nlink=up' ] || fail "$name: --get says '$out' ($err)"
  [ "$(windows)" = 1 ] || fail "$name: an error box opened"
  stop_window
done
# Nothing went to a name with question marks in it.
strays=$(find "$work" -name '*\?*' | paste -sd' ')
[ -z "$strays" ] || fail "files made under names the code page mangled: $strays"

# settings.ini as a link into a folder of its own (ln -s, which Wine shows
# Windows as a plain file): the window and --set write where it leads.
place linked
mkdir "$prog/real"
printf 'COM=COM7\r\nF=3000000\r\n' >"$prog/real/settings.ini"
ln -s real/settings.ini "$prog/settings.ini"
links=$(opened)
start_window
await "linked: COM7 was not opened" 200 opened_more_than "$links"
run --set 7050000
{ [ "$rc" = 0 ] && [ -z "$err" ]; } || fail "linked: --set 7050000 exited $rc: $err"
[ "$(next_message)" = 7050000 ] || fail "linked: after --set 7050000 the generator got something else"
[ -L "$prog/settings.ini" ] && [ "$(readlink "$prog/settings.ini")" = real/settings.ini ] ||
  fail "linked: settings.ini is no longer the link: $(ls -l "$prog/settings.ini")"
[ "$(stored_f "$prog/real/settings.ini")" = " 7. 5 .   " ] || fail "linked: real/settings.ini holds F=$(stored_f "$prog/real/settings.ini")"
[ "$(ls -A "$prog/real")" = settings.ini ] || fail "linked: real/ holds $(ls -A "$prog/real" | paste -sd' ')"
stop_window

# A program folder that cannot be written.
place readonly
appdata_win=$(wine cmd /c echo '%APPDATA%' 2>/dev/null | tr -d '\r')
appdata=$(winepath -u "$appdata_win" 2>/dev/null)
[ -d "$appdata" ] || fail "no %APPDATA% in the prefix ($appdata_win)"
[ ! -e "$appdata/ddsdial" ] || fail "$appdata/ddsdial is there before the first start"
if [ "$(id -u)" = 0 ]; then
  how="chattr +i"
  lock() { chattr +i "$prog"; }
  unlock() { chattr -i "$prog" 2>/dev/null || true; }
else
  how="chmod 0555"
  lock() { chmod 0555 "$prog"; }
  unlock() { chmod 0755 "$prog" 2>/dev/null || true; }
fi
# Whatever happens, the session's folder can be removed afterwards.
trap 'unlock; cleanup' EXIT
lock
touch "$prog/probe" 2>/dev/null && fail "$how did not keep a file from being made in $prog"

run --help
[ "$rc" = 0 ] || fail "--help exited $rc"
grep -qF "$appdata_win\\ddsdial\\ (the program's own folder can neither be written nor holds a settings.ini)" \
  <<<"$out" || fail "--help does not name $appdata_win\\ddsdial\\ and why: $out"
[ ! -e "$appdata/ddsdial" ] || fail "--help made $appdata/ddsdial"

links=$(opened)
start_window
await "no settings.ini in %APPDATA%\\ddsdial within 30 s" 300 test -f "$appdata/ddsdial/settings.ini"
await "read-only folder: COM7 was not opened" 200 opened_more_than "$links"
first=$(received)
await "read-only folder: fewer than three messages within 20 s" 200 more_than $((first + 2))
# Each message a tick after the one before: ddssim's time stamps.
gaps=$(grep ' rx ' "$log" | tail -n 3 | awk '{ split($1, t, "[:.]"); ms = ((t[1] * 60 + t[2]) * 60 + t[3]) * 1000 + t[4];
  if (NR > 1) printf "%d ", ms - last; last = ms }')
for gap in $gaps; do
  [ "$gap" -ge 2500 ] && [ "$gap" -le 6000 ] || fail "read-only folder: messages $gaps ms apart, not one every 3000 ms"
done
[ "$(windows)" = 1 ] || fail "read-only folder: an error box opened"
run --set 7050000
{ [ "$rc" = 0 ] && [ -z "$err" ]; } || fail "read-only folder: --set 7050000 exited $rc: $err"
[ "$(next_message)" = 7050000 ] || fail "read-only folder: after --set the generator got something else"
[ "$(stored_f "$appdata/ddsdial/settings.ini")" = " 7. 5 .   " ] || fail "%APPDATA%\\ddsdial\\settings.ini holds the wrong F"
left=$(ls -A "$prog" | paste -sd' ')
[ "$left" = "ddsdial.exe setupapi.dll" ] || fail "the read-only folder holds $left"
stop_window

# The same folder with a settings.ini of the user's in it: its line ends are
# LF, so start-up's save has to write it, and can only do so in place.
unlock
printf 'COM=COM7\nF= 1.  2.  3\n' >"$prog/settings.ini"
lock
cp "$appdata/ddsdial/settings.ini" "$work/appdata.before"
links=$(opened)
start_window
await "settings.ini in place: COM7 was not opened" 200 opened_more_than "$links"
[ "$(next_message)" = 1002003 ] || fail "settings.ini in place: the window does not send its F"
[ "$(tr -d '\n' <"$prog/settings.ini")" = $'COM=COM7\rF= 1.  2.  3\r' ] || fail "start-up did not save in place: $(cat -A "$prog/settings.ini")"
[ "$(windows)" = 1 ] || fail "settings.ini in place: an error box opened"
run --set 5000000
{ [ "$rc" = 0 ] && [ -z "$err" ]; } || fail "settings.ini in place: --set 5000000 exited $rc: $err"
[ "$(stored_f "$prog/settings.ini")" = " 5.   .   " ] || fail "settings.ini in place holds F=$(stored_f "$prog/settings.ini")"
[ "$(next_message)" = 5000000 ] || fail "settings.ini in place: after --set the generator got something else"
cmp -s "$appdata/ddsdial/settings.ini" "$work/appdata.before" || fail "the folder's own settings.ini went to %APPDATA%"
stop_window
unlock
echo "ok: code page $acp; settings.ini made and the link up in $cyrillic and $greek; a linked settings.ini" \
  "stays a link; a folder made read-only" \
  "with $how keeps settings.ini in %APPDATA%\\ddsdial (messages $gaps ms apart), one holding a settings.ini" \
  "rewrites it in place"
