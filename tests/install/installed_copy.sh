#!/usr/bin/env bash
# An installation as a user gets it: `cmake --install` into a prefix gives the
# program, its desktop entry, icons, AppStream metadata and manual pages, each
# accepted by its validator, and ddssim; then, with the prefix made
# read-only, the installed program keeps its settings in ~/.config/ddsdial/
# and sends the frequency at every tick to the installed ddssim, which plugs
# in there too, as the README's `ddssim /usr/bin/ddsdial` does.
#   installed_copy.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/scratch.sh"

prefix=$work/prefix
id=io.github.ddsdial.ddsdial
cmake --install "$build" --prefix "$prefix" >/dev/null
sim=$prefix/bin/ddssim
for f in bin/ddsdial bin/ddssim share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/man/man1/ddsdial.1.gz share/man/man1/ddssim.1.gz share/doc/ddsdial/copyright; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  [ -f "$icon" ] || fail "no $size px icon"
  # The PNG header's width and height.
  dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')
  [ "$dims" = " 0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255))" ] || fail "$size px icon is$dims"
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop-file-validate"
# --no-net: the screenshot's address cannot be fetched here.
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/appstream.log" || fail "appstreamcli validate"
for page in ddsdial ddssim; do
  man_warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null) || fail "man -l $page"
  [ -z "$man_warnings" ] || fail "$page man page warnings: $man_warnings"
done
lexgrog "$prefix/share/man/man1/ddsdial.1.gz" | grep -q 'ddsdial - set the frequency' || fail "lexgrog finds no NAME line"
lexgrog "$prefix/share/man/man1/ddssim.1.gz" | grep -q 'ddssim - a simulated DDS' || fail "lexgrog finds no NAME line in ddssim.1"

# Read-only as /usr is: no write bits anywhere under the prefix.
chmod -R a-w "$prefix"
# The default of the XDG rules: no XDG_CONFIG_HOME, ~/.config.
unset XDG_CONFIG_HOME
export HOME=$work/home
settings=$HOME/.config/ddsdial
"$prefix/bin/ddsdial" --help >"$work/help.log"
grep -qF "$settings/ " "$work/help.log" || fail "--help does not name $settings/"

"$sim" --com 7 "$prefix/bin/ddsdial" </dev/null >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q '^.\{13\}plugged' "$work/sim.log" && break; sleep 0.1; done
grep -qF "as $settings/ports/COM7" "$work/sim.log" || fail "ddssim did not plug in at $settings/ports/COM7"
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/ddsdial" </dev/null >"$work/dial.log" 2>&1 &
dial_pid=$!
pids+=("$dial_pid")
# Three ticks' worth of messages, whatever the machine's load.
for _ in $(seq 300); do
  [ "$(grep -c ' rx 19200 8N1 "3000000"$' "$work/sim.log")" -ge 3 ] && break
  kill -0 "$dial_pid" 2>/dev/null || fail "ddsdial ended"
  sleep 0.1
done
[ "$(grep -c ' rx ' "$work/sim.log")" -ge 3 ] || fail "fewer than three frequency messages"
grep -v ' rx 19200 8N1 "3000000"$' "$work/sim.log" | grep -q ' rx ' && fail "a message that is not the frequency"

[ -f "$settings/settings.ini" ] || fail "no settings.ini in $settings"
grep -q $'^COM=COM7\r$' "$settings/settings.ini" || fail "settings.ini without COM=COM7"
[ "$(stat -c %a "$settings")" = 700 ] || fail "$settings is not mode 700"
[ "$(find "$prefix" -name settings.ini | wc -l)" -eq 0 ] || fail "settings.ini written into the prefix"
echo "installed copy: files valid, settings in $settings, $(grep -c ' rx ' "$work/sim.log") messages"
