#!/usr/bin/env bash
# Builds GNU's 68HC11 simulator from Debian's gdb source package, for use as a
# black-box oracle by the differential harness (tests/sim/differential.py).
#   scripts/oracle.sh [DIR]   (default build-oracle); the program ends up as
#   DIR/obj/sim/m68hc11/run. Does nothing when it is already built.
set -euo pipefail
dir=${1:-build-oracle}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
run="$dir/obj/sim/m68hc11/run"
if [ -x "$run" ]; then echo "oracle: $run"; exit 0; fi
bash "$(dirname "$0")/setup.sh" --oracle
cd "$dir"
if ! ls -d gdb-*/ >/dev/null 2>&1; then
  apt-get source -qq gdb
fi
src=$(ls -d "$dir"/gdb-*/ | head -1)
mkdir -p obj && cd obj
if [ ! -f Makefile ]; then
  "$src/configure" --target=m68hc11-elf --enable-sim --disable-gdb --disable-gdbserver \
    --disable-ld --disable-gas --disable-binutils --disable-gprof --disable-readline \
    --disable-libdecnumber --disable-werror >configure.log 2>&1 \
    || { tail -30 configure.log; exit 1; }
fi
make -j"${JOBS:-4}" all-sim MAKEINFO=true >make.log 2>&1 || { tail -40 make.log; exit 1; }
echo "oracle: $run"
