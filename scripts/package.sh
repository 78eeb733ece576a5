#!/usr/bin/env bash
# Makes the Debian packages lobrana-server, lobrana and lobrana-common from a build tree with
# debhelper (packaging/debian): the files are what `cmake --install` puts under /usr, the
# dependencies are computed by dpkg-shlibdeps. Nothing is compiled for them; a missing build
# tree is built first with scripts/build.sh.
#
#   scripts/package.sh [BUILD] [--out DIR]
#
#   BUILD      the build tree (default: build)
#   --out DIR  where the .deb files go (default: BUILD/packages)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=
out=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    -*) echo "usage: $0 [BUILD] [--out DIR]" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
if [ -z "$build" ]; then
  build=$root/build
  [ -x "$build/src/app/lobrana-server" ] || bash "$root/scripts/build.sh"
fi
build=$(realpath "$build")
if [ ! -x "$build/src/app/lobrana-server" ]; then
  echo "$0: no program in $build; build it first (scripts/build.sh)" >&2
  exit 1
fi
for tool in dpkg-buildpackage dh rsvg-convert; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
out=$(realpath -m "${out:-$build/packages}")
mkdir -p "$out"

# The version is the one the programs print.
version=$("$build/src/app/lobrana-server" --version | awk '{print $2}')
[ -n "$version" ] || { echo "$0: lobrana-server printed no version" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/lobrana-$version
mkdir -p "$src"
cp -r "$root/packaging/debian" "$src/debian"
# The change log's date is the source's last commit (the same packages from the same tree).
date=$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)
cat > "$src/debian/changelog" <<END
lobrana ($version) unstable; urgency=medium

  * Lobrana $version.

 -- Lobrana project maintainers <maintainers@lobrana.invalid>  $date
END

rm -f "$out"/lobrana*_"$version"_*.deb
(cd "$src" && LOBRANA_BUILD="$build" dpkg-buildpackage --build=binary --no-sign >"$work/log" 2>&1) || {
  cat "$work/log" >&2
  echo "$0: dpkg-buildpackage failed" >&2
  exit 1
}
mv "$work"/lobrana*_"$version"_*.deb "$out"/
ls -1 "$out"/lobrana*_"$version"_*.deb
