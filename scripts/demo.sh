#!/usr/bin/env bash
# The demonstration: a signed release of the sample game (game/) on the development servers,
# and the client in real time through its first start (update, hand-over, download of the
# release's files, the game session) with the log tool attached, then a later start that
# fetches only the update head. Everything runs in a fresh temporary folder on loopback;
# servers are stopped on exit, whatever happens.
set -euo pipefail
build=${1:-build}
top=$(cd "$(dirname "$0")/.." && pwd)
bin="$top/$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/gcclient-demo.XXXXXX")
server_pid=""
client_pid=""

fail() {
  echo "demo: FAILED: $*" >&2
  echo "demo: everything is in $work" >&2
  exit 1
}

cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  exec 3>&- 2>/dev/null || true
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

for tool in gcclient gcpack gcdevserver; do
  [ -x "$bin/$tool" ] || fail "$bin/$tool is missing: build first (make build)"
done
[ -f "$top/$build/resources/py4a" ] || fail "$top/$build/resources/py4a is missing: build first"

t0=$(date +%s.%N)
elapsed() { awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%6.2f s", b - a }'; }
say() { echo "demo [$(elapsed)] $*"; }

# --- A signed release ---
# As a developer's first release: with no key named, gcpack makes its signing key on first
# use. Here its home is the demo's folder, so the demo leaves no key behind.
release=7
XDG_CONFIG_HOME="$work/config" "$bin/gcpack" release --out "$work/www" --game "$top/game" \
  --logic sample --release "$release" > "$work/release.txt" || fail "gcpack release"
while IFS= read -r line; do say "${line#release: }"; done < "$work/release.txt"

# --- The development servers, and a client folder set up for them ---
# The client's log channel has a fixed port (11001), so the servers get a loopback address
# where it is free; the HTTP and game ports are picked by the system. --client-dir writes the
# client's build configuration, Python home, machine-info file and data folder, and prints the
# command that starts it, as for a developer.
mkfifo "$work/log_tool_input"
start_servers() {
  local addr=$1
  : > "$work/servers.out"
  rm -rf "$work/client"
  "$bin/gcdevserver" --bind "$addr" --http-port 0 --game-port 0 --log-port 11001 \
    --root "$work/www" --client-dir "$work/client" \
    --command "echo hello from the log tool" --command "stats" --command "warn" \
    < "$work/log_tool_input" > "$work/servers.out" 2> "$work/servers.err" &
  server_pid=$!
  exec 3> "$work/log_tool_input"  # keeps the tool's input open; lines written here are commands
  for _ in $(seq 50); do
    grep -q '"kind":"client"' "$work/servers.out" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  exec 3>&-
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  return 1
}
addr=""
for a in 127.0.0.1 127.0.0.2 127.0.0.3 127.11.0.1 127.11.0.2; do
  if start_servers "$a"; then addr=$a; break; fi
done
[ -n "$addr" ] || fail "gcdevserver did not start: $(tail -n 2 "$work/servers.err" 2>/dev/null)"
port_of() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" "$work/servers.out" | head -n 1; }
http="$addr:$(port_of http)"
game="$addr:$(port_of game)"
say "servers on $addr: update server http://$http, game server $game, log tool $addr:11001"
# The command gcdevserver printed (its "client" event), run as printed, with a stop condition.
client_command=$(grep '"kind":"client"' "$work/servers.out" | head -n 1 |
                 sed -n 's/.*"command":"\([^"]*\)".*/\1/p')
[ -n "$client_command" ] || fail "gcdevserver printed no client command"
say "client set up in $work/client: $client_command"
log="$work/client/data/gc_output.txt"

# --- Running the client, showing its progress as it goes ---
seen=0
follow() {  # prints the new lines of the log that tell the story
  [ -f "$log" ] || return 0
  local n
  n=$(wc -l < "$log")
  [ "$n" -gt "$seen" ] || return 0
  sed -n "$((seen + 1)),${n}p" "$log" | while IFS= read -r line; do
    case "$line" in
      列表的信息*|发布号*|"Set IO Tool Host"*|Download:*|Game:*|GM*|GE_EXC*)
        echo "  [$(elapsed)] $line"
        echo "$(elapsed)|$line" >> "$timeline" ;;
    esac
  done
  seen=$n
}
wait_for() {  # pattern, seconds
  local deadline=$(( $(date +%s) + $2 ))
  while ! grep -qF -- "$1" "$log" 2>/dev/null; do
    follow
    kill -0 "$client_pid" 2>/dev/null || fail "the client stopped before \"$1\""
    [ "$(date +%s)" -lt "$deadline" ] || fail "no \"$1\" within $2 s"
    sleep 0.2
  done
  follow
}
tool() { echo "$1" >&3; say "log tool command: $1"; }
run_client() {  # label, seconds of the session before quitting
  seen=0
  /bin/sh -c "exec $client_command --seconds 120" 2>> "$work/client_stderr.txt" &
  client_pid=$!
  wait_for "Game: session summary" 60
  # The log tool turned the warning test on as the client connected. Its warnings are
  # reported only once the session has set up the reports, and once a run however often the
  # test fires: wait for one tick after the session, and each start reports two warnings.
  local tick
  tick=$(grep -o "log tool warning test (tick [0-9]*)" "$log" | tail -n 1 | tr -dc '0-9')
  wait_for "log tool warning test (tick $(( ${tick:-0} + 1 )))" 20
  if [ "$1" = first ]; then
    tool warn
    wait_for "GM warn: warning test off" 10
  fi
  tool stats
  wait_for ", session over, " 10  # this answer, not the one to the tool's first "stats"
  # Quit only once the server has every report the client sent: the counts below are then
  # what both sides recorded, the same each run.
  local sent received deadline
  sent=$(grep "^GM stats: .*, session over, " "$log" | tail -n 1 | sed -n 's/.*warnings reported \([0-9]*\).*/\1/p')
  deadline=$(( $(date +%s) + 10 ))
  while :; do
    received=$(( $(grep -c '"kind":"warn"' "$work/servers.out" || true) - ${warns_before:-0} ))
    [ "$received" -ge "${sent:-0}" ] && break
    [ "$(date +%s)" -lt "$deadline" ] || fail "the server got $received of the $sent warning reports"
    sleep 0.1
  done
  tool quit
  local rc=0
  for _ in $(seq 100); do kill -0 "$client_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$client_pid" 2>/dev/null && fail "the client did not stop after quit"
  wait "$client_pid" || rc=$?
  client_pid=""
  follow
  [ "$rc" -eq 0 ] || fail "the client exited with status $rc"
  tail -n 1 "$work/client_stderr.txt" | sed 's/^/  /'
}

say "first start: update, hand-over, download, game session"
timeline="$work/timeline.txt"
warns_before=0
run_client first
# The later start writes a new log; keep this one beside it.
mv "$log" "$work/first_start_gc_output.txt"
first_events=$(wc -l < "$work/servers.out")
first_warns=$(grep -c '"kind":"warn"' "$work/servers.out" || true)

say "a later start: the release is in place, only the update head is fetched"
timeline="$work/timeline_later.txt"
warns_before=$first_warns
run_client later
later_http=$(tail -n +"$((first_events + 1))" "$work/servers.out" | grep '"kind":"http"' || true)
later_files=$(echo "$later_http" | grep -c '/files/' || true)
later_table=$(echo "$later_http" | grep -c 'client_update_info_table.bin' || true)
later_head=$(echo "$later_http" | grep -c 'client_update_info_head.bin' || true)
all_warns=$(grep -c '"kind":"warn"' "$work/servers.out" || true)

# --- Summary ---
first="$work/first_start_gc_output.txt"
line_of() { grep -m 1 -- "$2" "$1" || true; }
time_of() { grep -m 1 -F -- "$1" "$work/timeline.txt" | cut -d'|' -f1 || true; }
installed=$(line_of "$first" "Download: release .* in place")
summary=$(line_of "$first" "Game: session summary")
echo
echo "demo summary"
echo "  update steps (time since the demo began, first start):"
for step in "列表的信息" "发布号" "Download: hand-over" "Download: release $release, build" \
            "Download: 100%" "in place" "Game: session starts" "Game: session summary"; do
  text=$(grep -m 1 -F -- "$step" "$work/timeline.txt" | cut -d'|' -f2- || true)
  [ -n "$text" ] && printf '    %s  %s\n' "$(time_of "$step")" "$text"
done
echo "  release $release, build $(sed -n 's/^release: logic .*build \([0-9a-f]*\).*/\1/p' "$work/release.txt")"
echo "  files: $(echo "$installed" | sed 's/.*in place: //')"
echo "  later start: $later_head update head, $later_table update tables, $later_files files downloaded; $(line_of "$log" "Game: session summary" | sed 's/^Game: session summary: //; s/;.*//')"
echo "  game: $(echo "$summary" | sed 's/^Game: session summary: //')"
echo "  log tool commands run: $(grep -c '^GM command: ' "$first") on the first start, $(grep -c '^GM command: ' "$log") on the later one"
echo "  warnings reported (as the server received them): $first_warns on the first start, $((all_warns - first_warns)) on the later one"
echo "  \"GE_EXC\" lines: $(cat "$first" "$log" | grep -c '^GE_EXC' || true)"
echo "  logs: $work/first_start_gc_output.txt and $log; servers: $work/servers.out"
