#!/usr/bin/env bash
# A busy surgery compressed: a headless server with a simulated print box, three stations on
# the link and a TV on the screen's socket; a press every 0.5 s and a call every second, from
# the stations in turn. Prints the server's resident memory over the run and its growth after
# the start-up.
#   bash bench/server-soak.sh [--minutes N] [--balanced] [--heaptrack] [--trim] [BUILD]
# --minutes: length of the busy part (default 2). --balanced: a press every second instead,
# so that the waiting list stays as long as it is. --heaptrack: run the server under
# heaptrack and print its heap over time. --trim: at the end, have the server's allocator give
# back its free pages (malloc_trim through gdb) and print the resident memory again: what
# stays is in use, the rest was free memory the allocator held.
set -euo pipefail
minutes=2
heaptrack=0
press_every=1 # in half seconds
trim=0
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --heaptrack) heaptrack=1; shift ;;
    --balanced) press_every=2; shift ;;
    --trim) trim=1; shift ;;
    *) build=$1; shift ;;
  esac
done
home=$(mktemp -d)
export LOBRANA_HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
reg=$build/tools/reg/lobrana-reg
link=$home/bus
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP_SOAK:-}" ] && echo "kept $home" || rm -rf "$home"
}
trap cleanup EXIT

source "$(dirname "$0")/ports.sh"
port=$(free_port)
screen_port=$(free_port)

mkfifo "$home/sim.in"
nice "$build/tools/devsim/lobrana-devsim" --link "$link" --display 1:2 --announce \
  <"$home/sim.in" >/dev/null 2>&1 &
pids+=($!)
exec 7>"$home/sim.in"
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$reg" set Connect ComputerType --int 1
"$reg" set Queues Invitation --int 5 # each call ends after 0.5 s, before the next
"$reg" set Connect Port --int "$port"
"$reg" set Connect/Screen Port --int "$screen_port"
"$reg" set Connect/Screen Address --text 127.0.0.1
"$reg" set "Print Boxes/001" Name --text "Tisková skříňka"
"$reg" set "Print Boxes/001" ComDevice --text "$link"

runner=()
[ "$heaptrack" = 1 ] && runner=(heaptrack -o "$home/heap")
nice "${runner[@]}" "$build/src/app/lobrana-server" >"$home/server.log" 2>&1 &
pids+=($!)
pid=$!
# The server itself, not heaptrack's shell around it.
for _ in $(seq 50); do
  server=$(pgrep -n -P "$pid" lobrana 2>/dev/null || true)
  [ "$heaptrack" = 1 ] || server=$pid
  [ -n "$server" ] && break
  sleep 0.1
done
# Start-up: the link listening, then the print box found and configured.
for _ in $(seq 300); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
sleep 4

rss() { awk '/VmRSS/ {print $2}' "/proc/$server/status"; }
# Resident memory by kind: the program's own (heap and stacks), mapped files, shared memory.
# The main heap and the anonymous mappings (other threads' heaps, large blocks) apart.
kinds() {
  awk '/RssAnon|RssFile/ {printf "%s %d kB, ", $1, $2}' "/proc/$server/status"
  awk '/^[0-9a-f]+-[0-9a-f]+ / {kind = NF < 6 ? "anonymous mappings" : ($6 == "[heap]" ? "heap" : "")}
    /^Rss:/ && kind != "" {r[kind] += $2}
    END {printf "heap %d kB, anonymous mappings %d kB", r["heap"], r["anonymous mappings"]}' \
    "/proc/$server/smaps"
}

# Three stations: each asks for the states once, drains what comes and keeps the link alive.
stations=()
for i in 1 2 3; do
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  stations+=("$fd")
  cat <&"$fd" >/dev/null &
  pids+=($!)
  printf '*pX' >&"$fd"
done
# The TV: the screen's socket, read and answered by the screen bench's client.
tv=$build/bench/bench_screen
if [ -x "$tv" ]; then
  nice "$tv" --tv "$screen_port" $((minutes * 60 + 5)) >"$home/tv.log" 2>/dev/null &
  pids+=($!)
fi
printf 'press 0\n' >&7
sleep 2

start=$(rss)
echo "server soak: ${minutes} min, a press every $((press_every * 5))00 ms, a call every second, 3 stations, 1 TV"
echo "  after start-up: $((start / 1024)) MB resident: $(kinds)"
steps=$((minutes * 120))
series=()
for ((t = 1; t <= steps; t++)); do
  ((t % press_every == 0)) && printf 'press 0\n' >&7
  if ((t % 2 == 0)); then
    fd=${stations[$(((t / 2) % 3))]}
    printf '*pD002' >&"$fd"
  fi
  if ((t % 4 == 0)); then
    for fd in "${stations[@]}"; do printf '*pW' >&"$fd"; done
  fi
  if ((t % 120 == 0)); then
    now=$(rss)
    series+=("$((now / 1024))")
    echo "  minute $((t / 120)): $((now / 1024)) MB resident ($((now - start)) kB since start-up): $(kinds)"
  fi
  sleep 0.5
done
end=$(rss)
awk -v s="$start" -v e="$end" -v m="$minutes" 'BEGIN {
  printf "  growth: %d kB in %d min, %.1f MB an hour at this pace (goal: flat)\n", e - s, m, (e - s) / m * 60 / 1024 }'
if [ "$trim" = 1 ]; then
  gdb -p "$server" -batch -ex 'call (int) malloc_trim(0)' >/dev/null 2>&1 || true
  trimmed=$(rss)
  echo "  after malloc_trim: $((trimmed / 1024)) MB resident ($((trimmed - start)) kB since start-up)"
fi
sleep 4
if [ -f "$home/tv.log" ]; then sed 's/^/  /' "$home/tv.log"; fi
echo "  server log: $(wc -l <"$home/server.log") lines"

if [ "$heaptrack" = 1 ]; then
  # The heap itself, without heaptrack's own memory: its lowest point in each minute.
  kill -TERM "$server" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  file=$(ls "$home"/heap*.zst "$home"/heap*.gz 2>/dev/null | head -1)
  if [ -n "$file" ]; then
    heaptrack_print -f "$file" --print-massif "$home/massif" --print-peaks 0 --print-leaks 0 \
      --print-temporary 0 --print-allocators 0 2>/dev/null | grep -E "peak heap|leaked" | sed 's/^/  /'
    awk -F= '/^time=/ {t = $2} /^mem_heap_B=/ {m = int(t / 60); if (!(m in low) || $2 < low[m]) low[m] = $2}
      END {for (m in low) printf "  minute %d of the run: heap at least %d kB\n", m + 1, low[m] / 1024}' \
      "$home/massif" | sort -k2n
  fi
fi
