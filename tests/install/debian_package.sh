#!/usr/bin/env bash
# The Debian package of this build: lintian finds no error in it, and the
# program unpacked from it into a scratch root runs: --version, and a short
# run on the offscreen platform that makes its settings in a scratch XDG
# configuration folder.
#   debian_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
source "$(dirname "$0")/scratch.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || fail "cpack"
deb=$(ls "$work"/pkg/ddsdial_"$version"_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "no Qt in the dependencies dpkg-shlibdeps found"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian"
grep -E '^(E|W): ' "$work/lintian.log" || true

dpkg-deb -x "$deb" "$work/root"
exe=$work/root/usr/bin/ddsdial
file "$exe" | grep -q 'not stripped' && fail "the packaged binary is not stripped"
[ "$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$exe" --version)" = "ddsdial $version" ] || fail "--version"

export XDG_CONFIG_HOME=$work/config
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=offscreen "$exe" </dev/null >"$work/dial.log" 2>&1 &
dial_pid=$!
pids+=("$dial_pid")
for _ in $(seq 200); do
  [ -s "$XDG_CONFIG_HOME/ddsdial/settings.ini" ] && break
  kill -0 "$dial_pid" 2>/dev/null || fail "the packaged ddsdial ended"
  sleep 0.1
done
grep -q $'^F=3000000\r$' "$XDG_CONFIG_HOME/ddsdial/settings.ini" || fail "no default settings.ini in $XDG_CONFIG_HOME/ddsdial"
kill -0 "$dial_pid" 2>/dev/null || fail "the packaged ddsdial ended"
echo "package $(basename "$deb"): lintian without errors, the packaged program runs"
