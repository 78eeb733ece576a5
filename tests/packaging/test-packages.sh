#!/usr/bin/env bash
# The Debian packages made from this build tree (scripts/package.sh): lintian finds no error
# (each warning kept is listed with its reason), each package holds what it is for and nothing
# of the build tree, the dependencies are computed and the server's name no Widgets or X11
# library, the AppStream metadata and the desktop entry validate, the unit passes systemd's
# check.
set -euo pipefail
source_dir=$1
build_dir=$2

for tool in lintian appstreamcli desktop-file-validate systemd-analyze dpkg-deb readelf; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

bash "$source_dir/scripts/package.sh" "$build_dir" --out "$work/debs" > "$work/package.log" 2>&1 \
  || fail "scripts/package.sh: $(cat "$work/package.log")"
version=$("$build_dir/src/app/lobrana-server" --version | awk '{print $2}')
server=$work/debs/lobrana-server_${version}_amd64.deb
desktop=$work/debs/lobrana_${version}_amd64.deb
common=$work/debs/lobrana-common_${version}_all.deb
for deb in "$server" "$desktop" "$common"; do [ -f "$deb" ] || fail "no $(basename "$deb")"; done

# lintian: no error; a warning only when it is listed here with the reason it stays.
kept_warning_reason() {
  case "$1" in
    *) return 1 ;;
  esac
}
LC_ALL=C.UTF-8 lintian --no-tag-display-limit "$server" "$desktop" "$common" > "$work/lintian" 2>&1 || true
grep -q '^E: ' "$work/lintian" && fail "lintian errors: $(grep '^E: ' "$work/lintian")"
while IFS= read -r line; do
  tag=$(echo "$line" | awk '{print $3}')
  reason=$(kept_warning_reason "$tag") || fail "lintian warning without a reason kept: $line"
  echo "lintian warning kept: $line ($reason)"
done < <(grep '^W: ' "$work/lintian" || true)

# The file lists.
for deb in "$server" "$desktop" "$common"; do
  name=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -c "$deb" | awk '{ $1=$2=$3=$4=$5=""; sub(/^ +/, ""); print }' | sed 's| -> .*||' \
    > "$work/$name.files"
  dpkg-deb -x "$deb" "$work/root-$name"
done
has() { grep -qxF "./$2" "$work/$1.files" || fail "$1 lacks $2"; }
lacks() { ! grep -q "$2" "$work/$1.files" || fail "$1 holds $(grep "$2" "$work/$1.files" | head -3)"; }
for f in usr/bin/lobrana-server usr/bin/lobrana-reg lib/systemd/system/lobrana.service \
         usr/lib/sysusers.d/lobrana-server.conf usr/lib/tmpfiles.d/lobrana-server.conf \
         usr/share/man/man1/lobrana-server.1.gz usr/share/man/man1/lobrana-reg.1.gz \
         usr/share/doc/lobrana-server/copyright; do
  has lobrana-server "$f"
done
if [ -x "$build_dir/tools/report/lobrana-report" ]; then has lobrana-server usr/bin/lobrana-report; fi
for f in usr/bin/lobrana usr/bin/kamera usr/bin/lobrana-ticket usr/bin/lobrana-devsim \
         usr/share/applications/lobrana.desktop usr/share/metainfo/cz.lobrana.Lobrana.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/lobrana.svg "usr/share/lobrana/assets/Návody/Obsah.1.rtf" \
         usr/share/man/man1/lobrana.1.gz usr/share/man/man1/kamera.1.gz \
         usr/share/man/man1/lobrana-ticket.1.gz usr/share/man/man1/lobrana-devsim.1.gz; do
  has lobrana "$f"
done
for size in 16 24 32 48 64 128 256; do has lobrana "usr/share/icons/hicolor/${size}x${size}/apps/lobrana.png"; done
for f in "usr/share/lobrana/assets/Zvuky/0.WAV" "usr/share/lobrana/assets/Font/Out Line Font.ttf" \
         "usr/share/lobrana/assets/Font/Out Line Font - licence.txt" \
         "usr/share/lobrana/assets/Obrázky/Logo ordinace.bmp"; do
  has lobrana-common "$f"
done
# A station gets no service, the server no desktop program; the shared data is in one package.
lacks lobrana 'systemd\|sysusers\|tmpfiles\|lobrana-server\|assets/Zvuky\|assets/Font'
lacks lobrana-server 'usr/bin/lobrana$\|applications\|assets/'
lacks lobrana-common 'usr/bin\|lib/systemd'
# Nothing of the build tree: no objects, archives, generated sources, tests or benchmarks, and no
# program that looks for its libraries there.
for name in lobrana-server lobrana lobrana-common; do
  lacks "$name" 'CMakeFiles\|_autogen\|\.o$\|\.a$\|\.cmake$\|/tst_\|/bench\|\.stamp$'
  if grep -rlF "$build_dir" "$work/root-$name" >/dev/null; then
    fail "$name names the build tree: $(grep -rlF "$build_dir" "$work/root-$name")"
  fi
done
for program in "$work"/root-lobrana*/usr/bin/*; do
  ! readelf -d "$program" | grep -q 'RPATH\|RUNPATH' || fail "$program has a library path"
done
# The font is Debian's, not a copy.
[ "$(readlink "$work/root-lobrana-common/usr/share/lobrana/assets/Font/Out Line Font.ttf")" = \
  ../../../fonts/truetype/liberation2/LiberationSans-Bold.ttf ] || fail "the font is no link to fonts-liberation2"

# Dependencies: computed (versioned library packages), the server's without Widgets or X11.
server_depends=$(dpkg-deb -f "$server" Depends)
desktop_depends=$(dpkg-deb -f "$desktop" Depends)
echo "lobrana-server depends: $server_depends"
echo "lobrana depends: $desktop_depends"
for depends in "$server_depends" "$desktop_depends"; do
  echo "$depends" | grep -q 'libqt6core6 (>= [0-9.]*)' || fail "no computed dependency: $depends"
  echo "$depends" | grep -q "lobrana-common (= $version)" || fail "no lobrana-common: $depends"
done
echo "$server_depends" | grep -qi 'widgets\|libx11\|libxcb\|libxext\|libgl' \
  && fail "the server depends on a desktop library: $server_depends"
echo "$desktop_depends" | grep -q 'libqt6widgets6' || fail "the desktop lacks Widgets: $desktop_depends"
[ "$(dpkg-deb -f "$common" Architecture)" = all ] || fail "lobrana-common is not Architecture: all"
# What the dependencies come from: the server's program itself loads no Widgets and no X11.
! readelf -d "$work/root-lobrana-server/usr/bin/lobrana-server" | grep -qi 'widgets\|libX11\|libxcb' \
  || fail "lobrana-server links a desktop library"

# The metadata, the desktop entry and the unit.
appstreamcli validate --no-net "$work/root-lobrana/usr/share/metainfo/cz.lobrana.Lobrana.metainfo.xml" \
  || fail "appstreamcli validate"
desktop-file-validate "$work/root-lobrana/usr/share/applications/lobrana.desktop" \
  || fail "desktop-file-validate"
unit=$work/root-lobrana-server/lib/systemd/system/lobrana.service
grep -q '^ExecStart=/usr/bin/lobrana-server$' "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
grep -q '^StateDirectory=lobrana$' "$unit" && grep -q '^StateDirectoryMode=0700$' "$unit" \
  || fail "the unit's program folder"
grep -q '^SupplementaryGroups=dialout lp$' "$unit" || fail "the unit's groups"
mkdir -p "$work/verify"
# The check wants the program where the unit names it: a copy names the unpacked one.
sed "s|^ExecStart=|ExecStart=$work/root-lobrana-server|" "$unit" > "$work/verify/lobrana.service"
systemd-analyze verify --man=no "$work/verify/lobrana.service" || fail "systemd-analyze verify"
echo "PASS"
