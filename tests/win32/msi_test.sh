#!/usr/bin/env bash
# The installer as a user runs it, under Wine (inside scripts/wine-gui.sh):
# `msiexec /i ... /qn` of the MSI that `make windows` makes puts the program
# into %LOCALAPPDATA%\Programs\ddsdial and a Start menu shortcut beside it
# in the user's own Start menu, with an entry in Apps & Features; the
# shortcut points at the installed program, and the program starts from it
# in its folder. A newer version replaces it (one entry, the newer one's);
# the older one is then refused and changes nothing; the other width of the
# same version (a new product code, as every build has) replaces it too. `msiexec /x` removes the program, the shortcut and
# the entry, and leaves the settings.ini the user had in %APPDATA%\ddsdial\.
#   msi_test.sh DDSDIAL.exe win32|win64 VERSION
#
# What Wine cannot show: it runs every program as an administrator and
# keeps the Apps & Features entry of a per-user installation in the
# machine's part of the registry; that Windows asks no administrator and
# files the entry under the user is checked in the package's tables
# (package_test.sh), not here.
set -euo pipefail
exe=$1 width=$2 version=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
work=$DDSDIAL_WINE_SESSION/msi
mkdir -p "$work"
pid=""
# The installed folder made read-only for a while, and back (also on a
# failure, so that the session's folder can be removed).
unlock() { :; }
fail() {
  echo "FAIL: $*" >&2
  unlock
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f (end)" >&2; tail -n 30 "$f" >&2; }; done
  exit 1
}

# The installers: this version, the next one, and the next one for the
# other width (around this width's program: only the package differs).
IFS=. read -r major minor patch <<<"$version"
next=$major.$minor.$((patch + 1))
other=$([ "$width" = win32 ] && echo win64 || echo win32)
package() { "$root/scripts/windows-package.sh" "$exe" "$1" "$2" "$work/$3" | grep '\.msi$'; }
msi=$(package "$width" "$version" this)
newer=$(package "$width" "$next" next)
rebuilt=$(package "$other" "$next" other)
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
folder_of() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
local_appdata=$(folder_of LOCALAPPDATA)
appdata=$(folder_of APPDATA)
installed=$local_appdata/Programs/ddsdial
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/ddsdial.lnk"
[ -d "$local_appdata" ] && [ -d "$appdata" ] || fail "no %LOCALAPPDATA% or %APPDATA% in the prefix"

msiexec() {
  local log=$work/msiexec-$(date +%s%N).log
  set +e
  wine msiexec "$@" /qn /l*v "$(winpath "$log")" >/dev/null 2>&1 </dev/null
  rc=$?
  set -e
}
# Apps & Features as Wine keeps it: "{product code}|||name" a line.
entries() { wine uninstaller --list 2>/dev/null | tr -d '\r' | grep '|||ddsdial$' || true; }
one_entry_of() { [ "$(entries)" = "$(product_code "$1")|||ddsdial" ]; }

msiexec /i "$(winpath "$msi")"
[ "$rc" = 0 ] || fail "msiexec /i exited $rc"
for f in ddsdial.exe README.txt LICENSE.txt NOTICES.txt; do
  [ -f "$installed/$f" ] || fail "no $f in $installed"
done
cmp -s "$exe" "$installed/ddsdial.exe" || fail "the installed ddsdial.exe is not the one packed"
one_entry_of "$msi" || fail "Apps & Features lists '$(entries)', not this installation"

# The shortcut names the installed program and its folder. Each string of a
# link is preceded by its length, which strings may take for a letter.
ends_a_line() {
  WANT=$1 awk 'BEGIN { w = ENVIRON["WANT"] }
    length($0) >= length(w) && substr($0, length($0) - length(w) + 1) == w { found = 1 }
    END { exit !found }'
}
[ -f "$shortcut" ] || fail "no Start menu shortcut at $shortcut"
program=$(winpath "$installed/ddsdial.exe")
strings -a "$shortcut" | ends_a_line "$program" || fail "the shortcut does not point at $program"
strings -a -el "$shortcut" | ends_a_line "$(winpath "$installed")\\" || fail "the shortcut does not start in $installed"

# Started from the shortcut, as the Start menu starts it.
(cd "$work" && wine start "$(winpath "$shortcut")" >/dev/null 2>&1 </dev/null) || fail "start of the shortcut failed"
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^ddsdial$' | head -n 1) || true
[ -n "$wid" ] || fail "no ddsdial window within 60 s of starting the shortcut"
pid=$(xdotool getwindowpid "$wid")
ran=$(tr '\0' '\n' <"/proc/$pid/cmdline" | head -n 1)
[ "$ran" = "$program" ] || fail "the shortcut started $ran, not $program"
[ "$(realpath "/proc/$pid/cwd")" = "$(realpath "$installed")" ] || fail "the program did not start in $installed"
kill "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
pid=""

# An installed copy in a folder it cannot write (as Program Files is for a
# user) keeps its settings in %APPDATA%\ddsdial\, made at its first start.
# chattr +i, since Wine runs as root here, whom chmod does not bind.
rm -f "$installed/settings.ini"
if [ "$(id -u)" = 0 ]; then
  chattr +i "$installed"
  unlock() { chattr -i "$installed" 2>/dev/null || true; }
else
  chmod 0555 "$installed"
  unlock() { chmod 0755 "$installed" 2>/dev/null || true; }
fi
[ ! -e "$appdata/ddsdial" ] || fail "$appdata/ddsdial is there before the read-only start"
(cd "$work" && wine start "$(winpath "$shortcut")" >/dev/null 2>&1 </dev/null) || fail "start of the shortcut failed"
wid=$(timeout 60 xdotool search --sync --onlyvisible --name '^ddsdial$' | head -n 1) || true
[ -n "$wid" ] || fail "no ddsdial window within 60 s of starting the shortcut into a read-only folder;" \
  "running: $(pgrep -af ddsdial | paste -sd'|'); windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | paste -sd'|')"
pid=$(xdotool getwindowpid "$wid")
for _ in $(seq 100); do [ -f "$appdata/ddsdial/settings.ini" ] && break; sleep 0.1; done
[ -f "$appdata/ddsdial/settings.ini" ] || fail "the read-only installed copy made no %APPDATA%\ddsdial\settings.ini"
[ ! -e "$installed/settings.ini" ] || fail "the read-only installed copy wrote into its folder"
kill "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
pid=""
unlock

# Upgrades, and no downgrade.
msiexec /i "$(winpath "$newer")"
[ "$rc" = 0 ] || fail "msiexec /i of $next over $version exited $rc"
one_entry_of "$newer" || fail "after the upgrade to $next Apps & Features lists '$(entries)'"
msiexec /i "$(winpath "$msi")"
[ "$rc" != 0 ] || fail "$version installed over $next"
one_entry_of "$newer" || fail "the refused downgrade left '$(entries)'"
msiexec /i "$(winpath "$rebuilt")"
[ "$rc" = 0 ] || fail "msiexec /i of $next for $other exited $rc"
one_entry_of "$rebuilt" || fail "$next for $other stands beside the first: '$(entries)'"

# The user's settings, where an installed copy keeps them.
mkdir -p "$appdata/ddsdial"
printf 'COM=COM7\r\nF=7050000\r\n' >"$appdata/ddsdial/settings.ini"
cp "$appdata/ddsdial/settings.ini" "$work/settings.before"

msiexec /x "$(winpath "$rebuilt")"
[ "$rc" = 0 ] || fail "msiexec /x exited $rc"
[ -z "$(entries)" ] || fail "Apps & Features still lists '$(entries)'"
for f in ddsdial.exe README.txt LICENSE.txt NOTICES.txt; do
  [ ! -e "$installed/$f" ] || fail "$f is still in $installed"
done
[ ! -e "$shortcut" ] || fail "the Start menu shortcut is still there"
cmp -s "$appdata/ddsdial/settings.ini" "$work/settings.before" || fail "the uninstall changed %APPDATA%\\ddsdial\\settings.ini"
left=$(ls -A "$installed" 2>/dev/null | paste -sd' ' || true)
echo "ok: $(basename "$msi") installs into $installed with its shortcut, which starts it there" \
  "(made read-only, it keeps its settings in %APPDATA%\\ddsdial);" \
  "$next replaces it, $version is then refused, $next for $other replaces it; msiexec /x removes it" \
  "and keeps %APPDATA%\\ddsdial\\settings.ini${left:+ (left in its folder by the program itself: $left)}"
