#!/usr/bin/env bash
# Runs every benchmark binary of a build and prints its figures, then the
# whole program side by side with a minimal Qt window (bench/side_by_side.sh,
# about two minutes).
#   scripts/bench.sh [BUILD]
set -euo pipefail
build=${1:-build/default}
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2
done
[ $found -eq 1 ] || echo "no benchmarks built in $build/bench"

# ddsdial --version and --help: printed and ended without a window, well
# inside 100 ms. Wall time of each of 20 runs, the process start included.
exe="$build/ui/qt/ddsdial"
if [ -x "$exe" ]; then
  echo "== ddsdial --version / --help (ms: median, slowest of 20)"
  for arg in --version --help; do
    times=()
    for _ in $(seq 20); do
      t0=$(date +%s%N)
      env -u DISPLAY -u WAYLAND_DISPLAY "$exe" "$arg" >/dev/null
      times+=($((($(date +%s%N) - t0) / 1000)))
    done
    printf '%s\n' "${times[@]}" | sort -n |
      awk -v arg="$arg" '{ t[NR] = $1 } END { printf "%-10s %6.1f %6.1f\n", arg, t[11] / 1000, t[20] / 1000 }'
  done
fi
if [ -x "$build/bench/side_by_side" ]; then
  "$(dirname "$0")/../bench/side_by_side.sh" "$build"
fi
