#!/usr/bin/env bash
# Installs Lobrana as the system service "lobrana" on a Debian machine: the programs, assets,
# man pages and desktop entry under the prefix, the system user "lobrana" (in the serial group
# "dialout"), its program folder /var/lib/lobrana and the unit lobrana.service, which runs
# lobrana-server (no desktop needed), enabled and (re)started when systemd runs. Safe to run
# again: it updates what is there.
#
#   scripts/install-service.sh [--build DIR] [--prefix DIR] [--root DIR] [--no-start]
#
#   --build DIR   the build folder (default: build)
#   --prefix DIR  where the programs go (default: /usr/local)
#   --root DIR    install the files below DIR instead of / (a staging root); the user is
#                 still created on this machine; nothing is enabled or started
#   --no-start    install and create the user only
set -euo pipefail

build=build
prefix=/usr/local
root=
start=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --prefix) prefix=$2; shift 2 ;;
    --root) root=$(realpath -m "$2"); start=0; shift 2 ;;
    --no-start) start=0; shift ;;
    *) echo "usage: $0 [--build DIR] [--prefix DIR] [--root DIR] [--no-start]" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root (sudo $0)" >&2
  exit 1
fi
if [ ! -x "$build/src/app/lobrana-server" ]; then
  echo "$0: no program in $build; build first (scripts/build.sh)" >&2
  exit 1
fi

user=lobrana
home=/var/lib/lobrana

DESTDIR="$root" cmake --install "$build" --prefix "$prefix" >/dev/null

if ! getent passwd "$user" >/dev/null; then
  useradd --system --user-group --home-dir "$home" --no-create-home \
          --shell /usr/sbin/nologin --comment "Lobrana waiting room" "$user"
fi
# Serial ports only: no other group.
usermod --groups dialout "$user"
install -d -o "$user" -g "$user" -m 0700 "$root$home"

unit="$root$prefix/lib/systemd/system/lobrana.service"
echo "Installed $unit"
if [ "$start" -eq 1 ] && [ -d /run/systemd/system ]; then
  # A unit under /usr/local is found by systemd; one under another prefix is linked.
  case "$prefix" in
    /usr|/usr/local) ;;
    *) systemctl link "$unit" ;;
  esac
  systemctl daemon-reload
  systemctl enable lobrana.service
  systemctl restart lobrana.service
  echo "Lobrana runs as a service. Its log: journalctl -u lobrana"
else
  echo "Not started. Start it with: systemctl enable --now lobrana"
fi
