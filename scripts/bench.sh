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
if [ -x "$build/bench/side_by_side" ]; then
  "$(dirname "$0")/../bench/side_by_side.sh" "$build"
fi
