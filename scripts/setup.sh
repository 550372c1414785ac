#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when
# they are missing. Safe to run again; does nothing when all are there.
set -euo pipefail

packages=(cmake make g++ libgtest-dev libgmock-dev tmux gdb binutils-m68hc1x clang libclang-rt-14-dev)
if [ "${1:-}" = "--bench" ]; then
  packages+=(vim)   # bench_editor_files times vim itself
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
