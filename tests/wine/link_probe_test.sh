#!/usr/bin/env bash
# Inside a scripts/wine-gui.sh session started with --setupapi and
# --pty-modem: the program's presence test and serial component, in
# port_probe.exe, against ddssim plugged in as the session prefix's
# dosdevices/com7. The probe answers one question at a time, so every step
# waits for an answer, never for a time:
#   plugged: COM7 present, COM8 not; "3000000" written reaches ddssim, and
#   only then the port is closed; unplugged: COM7 absent, and an open fails;
#   plugged again: present, and the next "3000000" reaches the new
#   pseudo-terminal.
#   link_probe_test.sh DDSSIM PORT_PROBE.exe
set -euo pipefail
wine_exec=$(dirname "$0")/../../scripts/wine-exec.sh
ddssim=$1 probe=$2
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
: "${DDSDIAL_SETUPAPI_DLL:?run the session with --setupapi}"

# The probe in a folder of its own with the stand-in beside it, as the
# program's tests run ddsdial.exe.
work=$(mktemp -d "$DDSDIAL_WINE_SESSION/probe.XXXXXX")
cp "$probe" "$DDSDIAL_SETUPAPI_DLL" "$work/"
mkfifo "$work/sim.in" "$work/probe.in"

"$ddssim" --idle 200 --link "$WINEPREFIX/dosdevices/com7" <"$work/sim.in" >"$work/sim.out" 2>&1 &
sim=$!
exec {sim_in}>"$work/sim.in"
"$wine_exec" "$work/$(basename "$probe")" <"$work/probe.in" >"$work/probe.out" 2>"$work/probe.err" &
probe_pid=$!
exec {probe_in}>"$work/probe.in"

# ddssim runs on after its input ends; neither outlives the test.
# shellcheck disable=SC2154
trap 'for p in $sim $probe_pid; do kill "$p" 2>/dev/null || true; done' EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in sim.out probe.out probe.err; do
    echo "--- $f" >&2
    cat "$work/$f" >&2 || true
  done
  exit 1
}

# Waits until FILE has COUNT lines matching the fixed text PATTERN.
wait_for() {
  local file=$1 pattern=$2 count=${3:-1}
  for _ in $(seq 600); do
    [ "$(grep -cF -- "$pattern" "$file" || true)" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "no $count x \"$pattern\" in $(basename "$file") within 60 s"
}

answers=0
ask() {
  local question=$1 expected=$2 line
  echo "$question" >&"$probe_in"
  answers=$((answers + 1))
  for _ in $(seq 600); do
    [ "$(wc -l <"$work/probe.out")" -ge $answers ] && break
    sleep 0.1
  done
  line=$(sed -n "${answers}p" "$work/probe.out")
  line=${line%$'\r'}
  # EXPECTED is a pattern: "send failed 7: *".
  # shellcheck disable=SC2053
  [[ $line == $expected ]] || fail "\"$question\" answered \"$line\", not \"$expected\""
  echo "$question -> $line"
}

wait_for "$work/sim.out" " plugged COM7"
ask "present 7" "present 7 yes"
ask "present 8" "present 8 no"
ask "send 7 3000000" "sent 7 3000000"
wait_for "$work/sim.out" 'rx 19200 8N1 "3000000"'
ask "close" "closed 7"

echo unplug >&"$sim_in"
wait_for "$work/sim.out" "unplugged COM7"
ask "present 7" "present 7 no"
ask "send 7 3000000" "send failed 7: *"

echo plug >&"$sim_in"
wait_for "$work/sim.out" " plugged COM7" 2
ask "present 7" "present 7 yes"
ask "send 7 3000000" "sent 7 3000000"
wait_for "$work/sim.out" 'rx 19200 8N1 "3000000"' 2
ask "close" "closed 7"

echo quit >&"$probe_in"
wait "$probe_pid" || fail "the probe ended with status $?"
probe_pid=""
echo quit >&"$sim_in"
wait "$sim" || fail "ddssim ended with status $?"
sim=""
[ ! -e "$WINEPREFIX/dosdevices/com7" ] || fail "ddssim left dosdevices/com7 behind"
echo "ok: COM7 through the stand-in SetupApi.dll and ddssim"
