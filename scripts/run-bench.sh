#!/usr/bin/env bash
# Runs every benchmark program of a build folder. Each prints its figures side by side with
# its reference, measured in the same run, and the ratio.
set -euo pipefail
build=${1:-build}
found=0
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" = 1 ] || echo "no benchmark programs in $build/bin"
