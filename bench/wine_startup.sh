#!/usr/bin/env bash
# Start-up of Windows programs under Wine, to set ddsdial.exe beside the least
# a Win32 program with its window can do (bench/minimal_window_win32.cpp: one
# WS_POPUP window of 346 x 178, painted once), and beside the same window
# loading first the DLLs ddsdial.exe imports that it does not (what those
# DLLs cost alone). Figures only, never pass/fail.
#
#   wine_startup.sh [--runs N] [PROGRAM.exe ...]
#
# Without programs: minimal_window.exe, the same with ddsdial.exe's DLLs, and
# ddsdial.exe (wherever the build puts it) of build/win32 and build/win64,
# those that are built. All programs run in one session of
# scripts/wine-gui.sh (Xvfb, openbox, a wineserver and desktop already up, as
# on a desktop where Wine has run before), each from a folder of its own (so
# ddsdial's settings.ini lands there), once to warm the file cache and then N
# times (default 10), the programs taking turns so that a change in the
# machine's load reaches all of them alike. For each program:
#   size         of the .exe
#   first paint  from just before `wine PROGRAM.exe` is started to the end of
#                the program's first WM_PAINT, as the program itself reports
#                it (below); "-" for a program that does not
#   mapped       from the same start until X shows a window of the program's
#                process mapped (polled with xdotool, about every 10 ms): an
#                earlier moment than the first paint, for any program
#   peak memory  VmHWM of the program's process (the Wine process that runs
#                the .exe, started by scripts/wine-exec.sh so that it is the
#                process the script started), read 1 s after its first frame
# and, per width, the first paint's median ratio ddsdial.exe / minimal window
# (and / the window with its DLLs), as a row of make bench's table.
#
# How a program reports its first paint (ddsdial.exe hooks in the same way):
# when the environment variable DDSDIAL_FIRST_PAINT_FILE is set, the end of
# the window's first WM_PAINT (after EndPaint) writes the time into the file
# it names (a Windows path; the script gives one on Z:), as microseconds since
# 1970 in one decimal line, from GetSystemTimeAsFileTime (FILETIME counts
# 100 ns from 1601: (ticks - 116444736000000000) / 10). Wine reads that clock
# with the same precision as the script's start time. WriteFirstPaintStamp in
# bench/minimal_window_win32.cpp is the model; nothing else about the program changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

if [ "${1:-}" != --in-session ]; then
  exec "$root/scripts/wine-gui.sh" -- "$here/wine_startup.sh" --in-session "$@"
fi
shift

runs=10
if [ "${1:-}" = --runs ]; then
  runs=$2
  shift 2
fi
programs=()
labels=()
loads=()
for exe in "$@"; do
  programs+=("$(realpath "$exe")")
  labels+=("")
  loads+=("")
done
# The DLLs a program imports, lower case, one line each.
imports() { objdump -p "$1" 2>/dev/null | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u; }
if [ ${#programs[@]} -eq 0 ]; then
  for width in win32 win64; do
    [ -d "$root/build/$width" ] || continue
    minimal=$root/build/$width/bench/minimal_window.exe
    exe=$(find "$root/build/$width" -name ddsdial.exe -type f | head -n 1)
    if [ -f "$minimal" ]; then
      programs+=("$minimal")
      labels+=("")
      loads+=("")
    fi
    if [ -f "$minimal" ] && [ -n "$exe" ]; then
      extra=$(comm -13 <(imports "$minimal") <(imports "$exe") | tr '\n' ' ')
      programs+=("$minimal")
      labels+=("$width/minimal_window.exe + DLLs")
      loads+=("$extra")
    fi
    if [ -n "$exe" ]; then
      programs+=("$exe")
      labels+=("")
      loads+=("")
    fi
  done
fi
[ ${#programs[@]} -gt 0 ] || { echo "no Windows programs built: make bench-windows" >&2; exit 1; }

now_us() { echo "${EPOCHREALTIME/./}"; }
windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
# "win32/minimal_window.exe" for a program of a build, else the file's name.
label() {
  local rel=${1#"$root/build/"}
  [ "$rel" = "$1" ] && { basename "$1"; return; }
  echo "${rel%%/*}/$(basename "$1")"
}

# One start: prints "FIRST_PAINT_MS MAPPED_MS VMHWM_KB" ("-" where unknown).
measure() {
  local exe=$1 stamp=$2 load=$3 start pid mapped="" painted="" hwm deadline
  rm -f "$stamp"
  start=$(now_us)
  DDSDIAL_BENCH_LOAD=$load DDSDIAL_FIRST_PAINT_FILE=$(windows_path "$stamp") \
    "$root/scripts/wine-exec.sh" "$exe" >/dev/null 2>&1 </dev/null &
  pid=$!
  deadline=$((start + 60000000))
  while [ -z "$mapped" ] || [ -z "$painted" ]; do
    local t
    t=$(now_us)
    if [ -z "$mapped" ] && xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then mapped=$t; fi
    if [ -z "$painted" ] && [ -s "$stamp" ]; then painted=$(head -n 1 "$stamp" | tr -d '\r'); fi
    # A program that writes no stamp: 5 s after its window showed.
    [ -n "$mapped" ] && [ -z "$painted" ] && [ "$t" -gt $((mapped + 5000000)) ] && painted=-
    [ "$t" -gt "$deadline" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.01
  done
  sleep 1
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  local ms_paint=- ms_mapped=-
  [ -n "$painted" ] && [ "$painted" != - ] && ms_paint=$(((painted - start) / 1000))
  [ -n "$mapped" ] && ms_mapped=$(((mapped - start) / 1000))
  echo "$ms_paint $ms_mapped ${hwm:--}"
}

# Median, min and max of numbers ("-" ignored): "MED (MIN-MAX)".
summary() {
  printf '%s\n' "$@" | { grep -v '^-$' || true; } | sort -n | awk '
    { v[NR] = $1 }
    END { if (NR == 0) { print "-"; exit }
          m = (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)
          printf "%d (%d-%d)\n", m, v[1], v[NR] }'
}

declare -A paint mapped hwm
for i in "${!programs[@]}"; do
  dir=$DDSDIAL_WINE_SESSION/bench-$i
  mkdir -p "$dir"
  cp "${programs[$i]}" "$dir/"
  copies[$i]=$dir/$(basename "${programs[$i]}")
  measure "${copies[$i]}" "$dir/first-paint" "${loads[$i]}" >/dev/null
  [ -n "${labels[$i]}" ] || labels[$i]=$(label "${programs[$i]}")
done
for ((r = 0; r < runs; r++)); do
  for i in "${!programs[@]}"; do
    read -r p m h < <(measure "${copies[$i]}" "$DDSDIAL_WINE_SESSION/bench-$i/first-paint" "${loads[$i]}")
    paint[$i]+="$p "
    mapped[$i]+="$m "
    hwm[$i]+="$h "
  done
done

echo "== Wine start-up: $(wine --version), $runs runs each after one warm-up, on $DISPLAY with openbox, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %10s %22s %22s %14s\n' program size "first paint ms" "mapped ms" "peak MiB"
declare -A median_paint summary_paint
for i in "${!programs[@]}"; do
  exe=${programs[$i]}
  # shellcheck disable=SC2086
  p=$(summary ${paint[$i]})
  # shellcheck disable=SC2086
  m=$(summary ${mapped[$i]})
  # shellcheck disable=SC2086
  h=$(summary ${hwm[$i]} | awk '{ if ($1 == "-") print "-"; else printf "%.1f\n", $1 / 1024 }')
  size=$(stat -c %s "$exe")
  printf '%-34s %7d KiB %22s %22s %14s\n' "${labels[$i]}" $((size / 1024)) "$p" "$m" "$h"
  median_paint[${labels[$i]}]=${p%% *}
  summary_paint[${labels[$i]}]=$p
  [ -n "${loads[$i]}" ] && echo "    (loads first: ${loads[$i]})"
done
echo
echo "floor: the minimal Win32 window (and the same loading first the DLLs ddsdial.exe imports"
echo "and it does not); each ratio is of the medians, all in this run; figures are median (min-max)."
printf '| %-58s | %-20s | %-20s | %-18s | %-6s |\n' figure ddsdial floor ratio goal
printf '|%s|%s|%s|%s|%s|\n' "$(printf '%.0s-' {1..60})" "$(printf '%.0s-' {1..22})" "$(printf '%.0s-' {1..22})" \
  "$(printf '%.0s-' {1..20})" "$(printf '%.0s-' {1..8})"
for width in win32 win64; do
  theirs=${median_paint[$width/ddsdial.exe]:--}
  for floor in "$width/minimal_window.exe" "$width/minimal_window.exe + DLLs"; do
    mine=${median_paint[$floor]:--}
    [ "$mine" != - ] && [ "$theirs" != - ] && [ "$mine" -gt 0 ] || continue
    what="ddsdial.exe to first paint ms, Wine, $width"
    goal="<= 1.2"
    if [ "$floor" != "$width/minimal_window.exe" ]; then
      what="  the same, floor with ddsdial.exe's DLLs"
      goal=""
    fi
    ratio=$(awk -v a="$theirs" -v b="$mine" 'BEGIN { printf "%.2f", a / b }')
    printf '| %-58s | %-20s | %-20s | %-18s | %-6s |\n' "$what" \
      "${summary_paint[$width/ddsdial.exe]}" "${summary_paint[$floor]}" "$ratio" "$goal"
  done
done
