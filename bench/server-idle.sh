#!/usr/bin/env bash
# CPU and memory of the server program idling with one print box and two displays on the bus.
set -euo pipefail
build=${1:-build}
home=$(mktemp -d)
export LOBRANA_HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
reg=$build/tools/reg/lobrana-reg
link=$home/bus
"$build/tools/devsim/lobrana-devsim" --link "$link" --display 1:2 --display 2:2 --announce \
  < <(sleep 60) >/dev/null 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; rm -rf "$home"' EXIT
for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
"$reg" set Connect ComputerType --int 1
"$reg" set "Print Boxes/001" Name --text "Tisková skříňka"
"$reg" set "Print Boxes/001" ComDevice --text "$link"
"$reg" set "Print Boxes/001/Displays/002" HWNumber --int 2
"$build/src/app/lobrana-server" >/dev/null 2>&1 &
pid=$!
sleep 8 # start-up, connection and configuration
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep 20
after=$(cpu)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
awk -v c=$((after - before)) -v t="$ticks" -v r="$rss" 'BEGIN {
  printf "headless server, one print box and two displays polled, 20 s idle: %.2f %% of one core (target < 2 %%), resident memory %d MB\n", 100 * c / t / 20, r / 1024 }'
