#!/usr/bin/env bash
# Start of the server program on the default configuration (the first-run defaults, made a
# server): the time from its start until it accepts a station's connection, median of 10
# starts, and its resident memory once started; beside the same for `lobrana --headless`.
#
#   bench/server-start.sh [BUILD] [STARTS]
set -euo pipefail
build=${1:-build}
starts=${2:-10}
home=$(mktemp -d)
export LOBRANA_HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
reg=$build/tools/reg/lobrana-reg
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

source "$(dirname "$0")/ports.sh"
port=$(free_port)

stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

# One start: prints the milliseconds until the link accepts, and the resident memory in kB a
# second later (the start's timers and the first ticks have run).
measure() {
  local begin end rss
  begin=$(date +%s%N)
  "$@" >>"$home/server.log" 2>&1 &
  pid=$!
  until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "the server ended: $(tail -5 "$home/server.log")" >&2; exit 1; }
    sleep 0.002
  done
  end=$(date +%s%N)
  sleep 1
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  stop
  echo "$(((end - begin) / 1000000)) $rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The first-run defaults, then the computer made a server on a free port; the screen on
# loopback on a free port too, so that nothing else on the machine is in the way.
"$build/src/app/lobrana-server" >"$home/server.log" 2>&1 &
pid=$!
for _ in $(seq 300); do
  "$reg" get Connect ComputerType >/dev/null 2>&1 && break
  sleep 0.1
done
sleep 1
stop
"$reg" set Connect ComputerType --int 1
"$reg" set Connect Port --int "$port"
"$reg" set Connect/Screen Address --text 127.0.0.1
"$reg" set Connect/Screen Port --int "$(free_port)"

run() {
  local name=$1 goal_ms=$2 goal_mb=$3
  shift 3
  measure "$@" >/dev/null # warm: the files are in the page cache for every measured start
  : >"$home/runs"
  for _ in $(seq "$starts"); do measure "$@" >>"$home/runs"; done
  local ms kb
  ms=$(cut -d' ' -f1 "$home/runs" | median)
  kb=$(cut -d' ' -f2 "$home/runs" | median)
  printf '%s: start until a station is accepted, median of %d: %s ms%s; resident memory after start %.1f MB%s\n' \
    "$name" "$starts" "$ms" "$goal_ms" "$(echo "$kb" | awk '{ print $1 / 1024 }')" "$goal_mb"
}
run "lobrana-server" " (goal < 300 ms)" " (goal < 25 MB)" "$build/src/app/lobrana-server"
run "lobrana --headless" "" "" "$build/src/app/lobrana" --headless
