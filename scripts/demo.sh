#!/usr/bin/env bash
# The demonstration: runs the client for a few seconds in a fresh folder, in real time, and
# says where its log is.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
client="$top/$build/bin/gcclient"
work=$(mktemp -d "${TMPDIR:-/tmp}/gcclient-demo.XXXXXX")
mkdir -p "$work/data" "$work/package"
cat > "$work/input.txt" <<'INPUT'
# lose and regain focus once, press the back key
1.0 focus off
2.0 focus on
2.5 key escape
INPUT

echo "demo: running gcclient for 4 seconds in $work"
"$client" --data "$work/data" --package "$work/package" --seconds 4 --input "$work/input.txt"
echo "demo: first run done; running again (no opening video now)"
"$client" --data "$work/data" --package "$work/package" --seconds 2
log="$work/data/gc_output.txt"
echo "demo: log lines: $(wc -l < "$log"), failure lines (GE_EXC): $(grep -c '^GE_EXC' "$log" || true)"
echo "demo: the client's log is $log"
