#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when
# they are missing. Safe to run again; does nothing when all are there.
#   --bench   also what the benchmarks compare against
#   --oracle  also a deb-src entry and what building GNU's 68HC11 simulator
#             from Debian's gdb source package needs (see scripts/oracle.sh)
set -euo pipefail

packages=(cmake make g++ libgtest-dev libgmock-dev tmux gdb binutils-m68hc1x clang libclang-rt-14-dev
  dpkg-dev lintian man-db procps)   # dpkg-dev, lintian: make deb and its tests; man-db: man -l; procps: pgrep in the tmux tests
if [ "${1:-}" = "--bench" ]; then
  packages+=(vim)   # bench_editor_files times vim itself
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
need_update=0

if [ "${1:-}" = "--oracle" ]; then
  packages+=(dpkg-dev bison flex texinfo zlib1g-dev libgmp-dev libmpfr-dev python3)
  # The source package comes from the same suite as the binary packages.
  srclist=/etc/apt/sources.list.d/quor11-deb-src.sources
  if [ ! -f "$srclist" ]; then
    echo "setup: adding $srclist"
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" | $SUDO tee "$srclist" >/dev/null
    need_update=1
  fi
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ] && exit 0

$SUDO apt-get update -qq
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
