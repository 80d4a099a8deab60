#!/usr/bin/env bash
# ddsdial side by side with the floors of the same visible work, in one run
# (bench/side_by_side.cpp says what is measured): start-up to the first
# painted frame (offscreen and X11) and peak memory against the plainest Qt
# window of its kind; CPU per minute while idle, in three rounds, with the
# simulated generator against that window repainting a 9 x 9 lamp every
# 3000 ms, and with no device against the same window woken every 3000 ms;
# system calls per tick with the link up against the lamp floor; and one tick
# against the system calls it needs. Prints figures and ratios; judges nothing.
#
#   bench/side_by_side.sh [BUILD] [side_by_side options...]
#     BUILD    a build folder (default build/default)
#     options  --runs N (10), --rounds N (3), --idle SECONDS (60),
#              --settle SECONDS (5), --trace-ticks N (10),
#              --ddsdial PATH (another build of ddsdial),
#              --before PATH (a second build measured beside it)
#
# X11 is a private Xvfb with openbox managing it, as on a desktop; a small
# xmessage window of our own holds the focus during the idle time.
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
shift || true
bench="$build/bench"
for t in side_by_side minimal_window bench_link; do
  [ -x "$bench/$t" ] || { echo "no $bench/$t: build first (make bench)"; exit 1; }
done

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

echo "== one tick against the system calls it needs"
tick_out=$("$bench/bench_link" --benchmark_filter='^BM_Tick$|^BM_DirectLstatStatWrite$' --benchmark_min_time=0.5 2>/dev/null)
echo "$tick_out"
ratio=$(sed -n 's/.* = \([0-9.]*x\)$/\1/p' <<<"$tick_out")

echo "== load before the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
# Xvfb picks a free display and writes its number to the pipe.
exec {fd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 20 display <&$fd || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #' || { echo "openbox did not start"; exit 1; }
xmessage -name ddsdial-focus -geometry +600+560 "holds the focus" >/dev/null 2>&1 &
pids+=($!)
holder=$(timeout 20 xdotool search --sync --name '^ddsdial-focus$' | head -n 1) || true
[ -n "$holder" ] || { echo "the focus window did not appear"; exit 1; }
xdotool windowactivate --sync "$holder" 2>/dev/null || xdotool windowfocus --sync "$holder"

echo "== side by side (DISPLAY=$DISPLAY with openbox, focus on window $holder)"
"$bench/side_by_side" --focus "$holder" --tick-ratio "${ratio:--}" "$@"
