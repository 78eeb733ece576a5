#!/usr/bin/env bash
# The Debian packages: the size of each package, the installed size of the server (with
# lobrana-common) and of the desktop (with lobrana-common), and the time from `apt-get install`
# of the server package until its service's command line accepts a station on loopback (the
# administrator's two lobrana-reg settings that make it a server included). The time is
# measured only as root on a machine without lobrana-server; the packages are purged again.
#
#   bench/packaging.sh [BUILD]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
pid=
installed=0
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  [ "$installed" -eq 1 ] && apt-get purge -y -q lobrana-server lobrana-common >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$root/scripts/package.sh" "$build" --out "$work" >/dev/null
version=$("$build/src/app/lobrana-server" --version | awk '{print $2}')
server=$work/lobrana-server_${version}_amd64.deb
desktop=$work/lobrana_${version}_amd64.deb
common=$work/lobrana-common_${version}_all.deb

mb() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }
for deb in "$server" "$desktop" "$common"; do
  printf '%s: package %s, installed %s\n' "$(basename "$deb")" "$(mb $(($(stat -c %s "$deb") / 1024)))" \
    "$(mb "$(dpkg-deb -f "$deb" Installed-Size)")"
done
common_kb=$(dpkg-deb -f "$common" Installed-Size)
printf 'installed server (lobrana-server + lobrana-common): %s (goal < 15 MB)\n' \
  "$(mb $(($(dpkg-deb -f "$server" Installed-Size) + common_kb)))"
printf 'installed desktop (lobrana + lobrana-common): %s (goal < 40 MB)\n' \
  "$(mb $(($(dpkg-deb -f "$desktop" Installed-Size) + common_kb)))"

if [ "$(id -u)" -ne 0 ] || dpkg-query -W -f='${Status}' lobrana-server 2>/dev/null | grep -q 'ok installed'; then
  echo "install until a station is served: not measured (needs root and no lobrana-server installed)"
  exit 0
fi

source "$(dirname "$0")/ports.sh"
port=$(free_port)
unit=/lib/systemd/system/lobrana.service
as_user() {
  local environment
  mapfile -t environment < <(sed -n 's/^Environment=//p' "$unit")
  setpriv --reuid=lobrana --regid=lobrana --init-groups env -i PATH=/usr/bin:/bin \
    JOURNAL_STREAM=0:0 "${environment[@]}" "$@"
}

begin=$(date +%s%N)
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$common" "$server" >"$work/apt.log" 2>&1
installed_at=$(date +%s%N)
as_user /usr/bin/lobrana-reg set Connect ComputerType --int 1
as_user /usr/bin/lobrana-reg set Connect Port --int "$port"
as_user /usr/bin/lobrana-reg set Connect/Screen Port --int "$(free_port)"
install -d -o lobrana -g lobrana -m 0700 /run/lobrana
read -r -a command < <(sed -n 's/^ExecStart=//p' "$unit")
as_user "${command[@]}" >"$work/server.log" 2>&1 &
pid=$!
until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
  kill -0 "$pid" 2>/dev/null || { echo "the server ended: $(tail -5 "$work/server.log")" >&2; exit 1; }
  sleep 0.002
done
end=$(date +%s%N)
kill -TERM "$pid"
wait "$pid" || true
pid=
printf 'apt-get install of lobrana-common and lobrana-server: %d ms\n' $(((installed_at - begin) / 1000000))
printf 'apt-get install until a station is accepted: %d ms (goal < 5000 ms)\n' $(((end - begin) / 1000000))
