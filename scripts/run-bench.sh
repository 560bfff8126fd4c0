#!/usr/bin/env bash
# Runs every benchmark program of a build folder. Each prints its figures side by side with
# its reference, measured in the same run, and a line "result: KEY RATIO" per ratio; the run
# ends with one table of every result against its goal in bench/README.md.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
results=$(mktemp)
trap 'rm -f "$results"' EXIT

found=0
failed=()
for b in "$build"/bin/bench_*; do
  [ -x "$b" ] || continue
  found=1
  name=$(basename "$b")
  echo "== $name"
  # The figures as they come; the result lines are kept for the table.
  if ! "$b" | while IFS= read -r line; do
    case "$line" in
      "result: "*) echo "$name ${line#result: }" >> "$results" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done; then
    failed+=("$name")
  fi
done
[ "$found" = 1 ] || { echo "no benchmark programs in $build/bin"; exit 1; }

# Goals: the key and last column of each row of the README's table ("<= 1.2", ">= 0.9", empty).
goals=$(awk -F'|' '/^\| `/ { k = $2; gsub(/[ `]/, "", k); g = $(NF - 1); gsub(/^ +| +$/, "", g); print k "\t" g }' \
        "$top/bench/README.md")

echo
echo "== summary (goals: bench/README.md)"
printf '%-34s %-14s %9s  %-8s %s\n' benchmark program ratio goal result
missed=0
while read -r program key ratio; do
  goal=$(printf '%s\n' "$goals" | awk -F'\t' -v k="$key" '$1 == k { print $2 }')
  verdict="-"
  if [ -n "$goal" ]; then
    op=${goal%% *}
    value=${goal##* }
    if awk -v r="$ratio" -v v="$value" -v op="$op" \
         'BEGIN { exit !((op == "<=" && r <= v) || (op == ">=" && r >= v)) }'; then
      verdict=met
    else
      verdict=missed
      missed=$((missed + 1))
    fi
  fi
  printf '%-34s %-14s %9.3f  %-8s %s\n' "$key" "$program" "$ratio" "${goal:--}" "$verdict"
done < "$results"
echo "$(grep -c . "$results" || true) results, $missed goals missed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "benchmark programs that failed: ${failed[*]}"
  exit 1
fi
