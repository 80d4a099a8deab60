# What the end-to-end scripts of ddsdial.exe share; sourced, never run. The
# program folder inside the Wine session, the stand-in SetupApi.dll beside the
# exe (so the presence test sees COM7 while it is plugged in), ddssim as the
# generator on the prefix's dosdevices/com7, waiting for a condition, and a
# failure that shows what the folder and the generator saw.
#   . e2e_common.sh FOLDER DDSDIAL.exe DDSSIM     FOLDER: the session's part
# Afterwards: $wine_exec, $prog (the program folder), $work, $log (ddssim's),
# fd 4 (ddssim's commands, once start_ddssim ran); every program the script
# starts goes into pids, which cleanup ends; run, a script's call of the
# program, and next_message.

# The program in the process we start, so $! is the program itself.
wine_exec=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/scripts/wine-exec.sh
exe=$2 sim=$3
: "${DDSDIAL_WINE_SESSION:?run this inside scripts/wine-gui.sh}"
: "${DDSDIAL_SETUPAPI_DLL:?run the session with --setupapi}"
work=$DDSDIAL_WINE_SESSION/$1
prog=$work/program
mkdir -p "$prog"
cp "$exe" "$prog/ddsdial.exe"
cp "$DDSDIAL_SETUPAPI_DLL" "$prog/setupapi.dll"
log=$work/ddssim.log
pids=()
simpid=""

stop_programs() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  pids=()
}
fail() {
  echo "FAIL: $*" >&2
  echo "--- settings.ini:" >&2
  cat "$prog/settings.ini" >&2 || true
  echo "--- ddssim:" >&2
  cat "$log" >&2 || true
  stop_programs
  exit 1
}
cleanup() {
  stop_programs
  [ -z "$simpid" ] || { echo quit >&4; wait "$simpid" 2>/dev/null || true; }
}
trap cleanup EXIT

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }
# await WHAT TRIES COMMAND...: COMMAND until it holds, every 0.1 s.
await() {
  local what=$1 tries=$2
  shift 2
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  fail "$what"
}
# How many messages ddssim has received so far.
received() { grep -c ' rx ' "$log" || true; }
more_than() { [ "$(received)" -gt "$1" ]; }

# ddsdial.exe ARGS... as a script in the program folder runs it: rc, out, err.
run() {
  set +e
  (cd "$prog" && "$wine_exec" ddsdial.exe "$@" >"$work/out" 2>"$work/err" </dev/null)
  rc=$?
  set -e
  out=$(tr -d '\r' <"$work/out")
  err=$(tr -d '\r' <"$work/err")
}
# The F= value of a settings file (the program folder's settings.ini unless
# named), as the file holds it.
stored_f() { tr -d '\r' <"${1:-$prog/settings.ini}" | sed -n 's/^F=//p'; }
# The frequency of the first message from now on: the last one ddssim
# reported may still have been on its way.
next_message() {
  local seen
  seen=$(received)
  await "no message after the request" 100 more_than $((seen + 1))
  grep ' rx ' "$log" | sed -n "$((seen + 2))p" | sed 's/.* rx .* "\([^"]*\)"$/\1/'
}

# ddssim plugged in as COM7, its commands on fd 4.
start_ddssim() {
  mkfifo "$work/ctl"
  "$sim" --link "$WINEPREFIX/dosdevices/com7" <"$work/ctl" >"$log" 2>&1 &
  simpid=$!
  exec 4>"$work/ctl"
  await "ddssim did not plug in COM7" 100 grep -q 'plugged COM7' "$log"
}
