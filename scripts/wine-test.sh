#!/usr/bin/env bash
# Builds the portable libraries and their tests for 32- and 64-bit Windows
# and runs them under Wine, in one prefix of our own inside build/, with our
# own wineserver that is stopped again at the end (also on failure).
#   wine-test.sh [preset...]     default: win32 win64
set -euo pipefail
cd "$(dirname "$0")/.."
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(win32 win64)

source scripts/wine-env.sh
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="$wine_overrides" DISPLAY=""
start=$SECONDS
# The GUI tests' own prefix (scripts/wine-gui.sh) needs nothing of the builds:
# it is made while they run.
scripts/wine-gui.sh --prepare &
gui_prefix=$!
for p in "${presets[@]}"; do
  cmake --preset "$p" >/dev/null
  cmake --build --preset "$p"
done
wait $gui_prefix

trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
[ -f "$WINEPREFIX/.ddsdial-ready" ] || echo "== making the Wine prefix $WINEPREFIX"
scripts/wine-run.sh --prepare
# A persistent server for the whole run: no start-up per test process.
wineserver -p >/dev/null 2>&1 </dev/null
# Also brings up the prefix's services now, away from any test's output.
wineboot -i >/dev/null 2>&1 </dev/null
status=0
for p in "${presets[@]}"; do
  echo "== Windows tests, $p (Wine)"
  ctest --preset "$p" || status=1
done
echo "Windows build and tests: $((SECONDS - start)) s"
exit $status
