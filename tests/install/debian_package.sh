#!/usr/bin/env bash
# The Debian package of this build: lintian finds no error in it; it ships
# what the README and its description say (both programs, both manual pages,
# the desktop entry, metainfo, icons, copyright and changelog) and recommends
# what native Wayland and the field's face need; and the programs unpacked
# from it into a scratch root run: --version, and the packaged ddssim serving
# the packaged ddsdial, which makes its settings in a scratch XDG
# configuration folder and sends the frequency on the offscreen platform.
#   debian_package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
source "$(dirname "$0")/scratch.sh"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || fail "cpack"
deb=$(ls "$work"/pkg/ddsdial_"$version"_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || fail "no Qt in the dependencies dpkg-shlibdeps found"
recommends=$(dpkg-deb -f "$deb" Recommends)
for p in qt6-wayland fonts-dejavu-extra; do
  grep -qw -- "$p" <<<"$recommends" || fail "Recommends: '$recommends' lacks $p"
done
# Names of real packages: each is one of this machine's (install-deps.sh
# installs both) or at least one apt knows.
for p in ${recommends//,/ }; do
  dpkg-query -W "$p" >/dev/null 2>&1 || apt-cache show "$p" >/dev/null 2>&1 || fail "Recommends names $p, which is no package"
done
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian"
grep -E '^(E|W): ' "$work/lintian.log" || true

id=io.github.ddsdial.ddsdial
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents.log"
for f in usr/bin/ddsdial usr/bin/ddssim usr/share/man/man1/ddsdial.1.gz usr/share/man/man1/ddssim.1.gz \
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/48x48/apps/$id.png usr/share/icons/hicolor/512x512/apps/$id.png \
  usr/share/doc/ddsdial/copyright usr/share/doc/ddsdial/changelog.gz; do
  grep -qxF "$f" "$work/contents.log" || fail "the package does not ship $f"
done

dpkg-deb -x "$deb" "$work/root"
exe=$work/root/usr/bin/ddsdial
sim=$work/root/usr/bin/ddssim
for f in "$exe" "$sim"; do
  file "$f" | grep -q 'not stripped' && fail "the packaged $(basename "$f") is not stripped"
done
[ "$(env -u DISPLAY QT_QPA_PLATFORM=xcb "$exe" --version)" = "ddsdial $version" ] || fail "--version"

export XDG_CONFIG_HOME=$work/config
"$sim" "$exe" </dev/null >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'plugged COM7' "$work/sim.log" && break; sleep 0.1; done
grep -qF "as $XDG_CONFIG_HOME/ddsdial/ports/COM7" "$work/sim.log" || fail "the packaged ddssim did not plug in for the packaged ddsdial"
DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent QT_QPA_PLATFORM=offscreen "$exe" </dev/null >"$work/dial.log" 2>&1 &
dial_pid=$!
pids+=("$dial_pid")
for _ in $(seq 200); do
  grep -q ' rx 19200 8N1 "3000000"$' "$work/sim.log" && break
  kill -0 "$dial_pid" 2>/dev/null || fail "the packaged ddsdial ended"
  sleep 0.1
done
grep -q $'^F=3000000\r$' "$XDG_CONFIG_HOME/ddsdial/settings.ini" || fail "no default settings.ini in $XDG_CONFIG_HOME/ddsdial"
grep -q ' rx 19200 8N1 "3000000"$' "$work/sim.log" || fail "the packaged ddssim received nothing"
kill -0 "$dial_pid" 2>/dev/null || fail "the packaged ddsdial ended"
echo "package $(basename "$deb"): lintian without errors, ships both programs and pages," \
  "Recommends: $recommends; the packaged ddssim serves the packaged ddsdial"
