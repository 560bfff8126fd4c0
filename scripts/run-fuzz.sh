#!/usr/bin/env bash
# run-fuzz.sh BUILD_DIR SECONDS NAME...: runs each fuzz program for SECONDS, side by side, on a
# working corpus that starts from fuzz/seeds/NAME and fuzz/crashes/NAME; prints executions per
# second and findings. Exit status 1 when any program found a crash.
set -uo pipefail
build=$1; seconds=$2; shift 2
src=$(cd "$(dirname "$0")/.." && pwd)
pids=()
for name in "$@"; do
  corpus="$build/corpus/$name"; findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  for d in "$src/fuzz/seeds/$name" "$src/fuzz/crashes/$name"; do
    [ -d "$d" ] && cp -n "$d"/* "$corpus"/ 2>/dev/null
  done
  extra=()
  # The transport's connect helper is a detached thread that lets go of its connection record
  # a moment after the connection closes; the per-input leak check can catch it in between.
  # Leaks are still checked when the program ends.
  case "$name" in game_frames|netlog_frames) extra=(-detect_leaks=0) ;; esac
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
    -rss_limit_mb=2048 "${extra[@]}" -artifact_prefix="$findings/" "$corpus" \
    >"$build/fuzz-$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
done
for name in "$@"; do
  log="$build/fuzz-$name.log"
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  speed=$(awk '/stat::average_exec_per_sec/ {print $2}' "$log")
  found=$(ls "$build/findings/$name" 2>/dev/null | wc -l)
  printf 'fuzz %-16s %10s runs %8s exec/s  %s findings  (%s)\n' "$name" "${runs:-?}" "${speed:-?}" \
    "$found" "$log"
done
exit $status
