#!/usr/bin/env bash
# Builds the Debian package from a build folder whose installed programs are
# built (make deb does that first): installs into a staging root under /usr,
# strips the programs (the lab programs keep their debug information), adds the
# Debian documents from packaging/deb/, declares the shared libraries the
# programs need (dpkg-shlibdeps) and packs it with dpkg-deb.
# usage: deb.sh BUILD_DIR OUT_DIR      prints the package's file name
set -euo pipefail
build=$(realpath "$1")
out=$2
here=$(cd "$(dirname "$0")/.." && pwd)
pack=$here/packaging/deb
version=$(sed -n '1s/^quor11 (\([^)]*\)).*/\1/p' "$pack/changelog")
arch=$(dpkg --print-architecture)
[ -n "$version" ] || { echo "deb.sh: no version in $pack/changelog" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

doc=$root/usr/share/doc/quor11
for program in "$root"/usr/bin/*; do
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
done
gzip -9n "$root"/usr/share/man/man1/*.1
install -m 644 "$pack/copyright" "$doc/copyright"
gzip -9nc "$pack/changelog" >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"
install -d "$root/usr/share/lintian/overrides"
install -m 644 "$pack/lintian-overrides" "$root/usr/share/lintian/overrides/quor11"
find "$root" -type d -exec chmod 755 {} +

# The libraries the programs link, as dependencies with their versions.
mkdir -p "$work/src/debian"
printf 'Source: quor11\n\nPackage: quor11\nArchitecture: any\n' >"$work/src/debian/control"
programs=$(find "$root/usr/bin" "$root/usr/libexec" -type f -perm -u+x)
# shellcheck disable=SC2086
depends=$(cd "$work/src" && dpkg-shlibdeps -O $programs 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$pack/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb=$(realpath "$out")/quor11_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
