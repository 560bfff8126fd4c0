#!/usr/bin/env bash
# The demonstration: runs the client in real time in a fresh folder, twice (a first start and
# a later one), with a sample script and a little timed input, and says where its log is.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
client="$top/$build/bin/gcclient"
work=$(mktemp -d "${TMPDIR:-/tmp}/gcclient-demo.XXXXXX")
mkdir -p "$work/data" "$work/package"
cat > "$work/input.txt" <<'INPUT'
# lose and regain focus once, press the back key
1.5 focus off
3.2 focus on
3.5 key escape
INPUT
log="$work/data/gc_output.txt"

show_log() {
  echo "demo: $(wc -l < "$log") log lines, $(grep -c '^GE_EXC' "$log" || true) failure lines (GE_EXC); the last ones:"
  tail -n 8 "$log" | sed 's/^/  | /'
}

echo "demo: first start, 4 seconds, in $work"
"$client" --data "$work/data" --package "$work/package" --seconds 4 --input "$work/input.txt" \
  --script "$top/game/samples/hello_client.py"
show_log
cp "$log" "$work/first_start_gc_output.txt"

echo "demo: a later start, 2 seconds (no opening film, the interpreter is already installed)"
"$client" --data "$work/data" --package "$work/package" --seconds 2 \
  --script "$top/game/samples/hello_client.py"
show_log
echo "demo: logs: $work/first_start_gc_output.txt and $log"
