#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lobrana with its default configuration.
# Without a display lobrana-server runs instead (stop it with Ctrl+C). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build=${LOBRANA_BUILD:-build}
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/src/app/lobrana" "$@"
else
  echo "No display found: starting the server without windows (Ctrl+C ends it)."
  exec "$build/src/app/lobrana-server" "$@"
fi
