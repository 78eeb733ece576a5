#!/usr/bin/env bash
# The service installation: the install script run twice into a staging root leaves one
# installation, the unit passes systemd's check, and the installed program starts with the
# unit's command line as the service's user in the service's program folder, logging to the
# journal's format. Needs root (it creates the system user "lobrana"); skipped otherwise.
set -euo pipefail
source_dir=$1
build_dir=$2

if [ "$(id -u)" -ne 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
  echo "SKIP: needs root, useradd and setpriv"
  exit 77
fi
root=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
chmod 755 "$root"
fail() { echo "FAIL: $*"; exit 1; }

for run in 1 2; do
  "$source_dir/scripts/install-service.sh" --build "$build_dir" --root "$root" --prefix /usr/local \
    > "$root/install-$run.log" || fail "install run $run: $(cat "$root/install-$run.log")"
  # A folder left open to others (by an earlier installation) is closed by the next one.
  [ "$run" -eq 2 ] || chmod 0755 "$root/var/lib/lobrana"
done
unit=$root/usr/local/lib/systemd/system/lobrana.service
[ "$(find "$root" -name lobrana.service | wc -l)" -eq 1 ] || fail "not one unit"
for f in bin/lobrana bin/lobrana-server bin/lobrana-reg bin/lobrana-devsim share/man/man1/lobrana.1 \
         share/man/man1/lobrana-server.1 share/man/man1/lobrana-reg.1 share/man/man1/lobrana-devsim.1 \
         share/applications/lobrana.desktop share/icons/hicolor/scalable/apps/lobrana.svg; do
  [ -e "$root/usr/local/$f" ] || fail "missing $f"
done
[ "$(getent passwd lobrana | cut -d: -f6,7)" = "/var/lib/lobrana:/usr/sbin/nologin" ] \
  || fail "user lobrana: $(getent passwd lobrana)"
[ "$(id -nG lobrana | tr ' ' '\n' | sort | tr '\n' ' ')" = "dialout lobrana " ] \
  || fail "groups of lobrana: $(id -nG lobrana)"
[ "$(stat -c %U:%a "$root/var/lib/lobrana")" = "lobrana:700" ] || fail "program folder"
grep -q '^ExecStart=/usr/local/bin/lobrana-server$' "$unit" || fail "ExecStart"
grep -q '^StateDirectoryMode=0700$' "$unit" || fail "StateDirectoryMode"
grep -q '^UMask=0077$' "$unit" || fail "UMask"

if command -v systemd-analyze >/dev/null; then
  # The check wants the program where the unit names it: a copy names the staged one.
  mkdir -p "$root/verify"
  sed "s|^ExecStart=|ExecStart=$root|" "$unit" > "$root/verify/lobrana.service"
  systemd-analyze verify --man=no "$root/verify/lobrana.service" || fail "systemd-analyze verify"
else
  echo "systemd-analyze is not installed: the unit's check is left out"
fi

# The unit's command line, as its user, with its environment moved into the staging root.
read -r -a command < <(sed -n 's/^ExecStart=//p' "$unit")
environment=()
while IFS= read -r line; do
  name=${line%%=*}
  value=${line#*=}
  case "$value" in /*) value=$root$value ;; esac
  environment+=("$name=$value")
done < <(sed -n 's/^Environment=//p' "$unit")
install -d -o lobrana -g lobrana -m 0700 "$root/run/lobrana"
setpriv --reuid=lobrana --regid=lobrana --init-groups env -i PATH=/usr/bin:/bin JOURNAL_STREAM=0:0 "${environment[@]}" \
  "$root${command[0]}" "${command[@]:1}" > "$root/service.log" 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ -e "$root/var/lib/lobrana/registry.db" ] && grep -q "screen listening\|screen cannot" "$root/service.log" && break
  sleep 0.1
done
[ "$(stat -c %U "$root/var/lib/lobrana/registry.db" 2>/dev/null)" = lobrana ] \
  || fail "no program folder of the user: $(cat "$root/service.log")"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$root/service.log")"
grep -q "^<6>Lobrana: started .*program folder $root/var/lib/lobrana$" "$root/service.log" \
  || fail "journal lines: $(cat "$root/service.log")"
grep -q "^<6>Lobrana: stopped$" "$root/service.log" || fail "no stop line"
open=$(find "$root/var/lib/lobrana" -perm /077)
[ -z "$open" ] || fail "open to others: $open"
echo "PASS"
