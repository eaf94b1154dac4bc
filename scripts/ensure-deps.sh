#!/bin/sh
# Installs the Debian packages that a build or test step needs, when missing.
# Usage: ensure-deps.sh GROUP...   groups: nt dos host test bench fuzz
set -e
pkgs=""
need() { command -v "$1" >/dev/null 2>&1 || pkgs="$pkgs $2"; }
needpkg() { dpkg -s "$1" >/dev/null 2>&1 || pkgs="$pkgs $1"; }
i386=0
for g in "$@"; do
  case "$g" in
    nt)    need i686-w64-mingw32-g++ g++-mingw-w64-i686 ;;
    dos)   need g++ g++; need ld binutils; needpkg libc6-dev-i386 ;;
    host)  need g++ g++; need cmake cmake; needpkg libgtest-dev; needpkg googletest ;;
    test)  need wine wine; i386=1; needpkg wine32:i386; need dosbox dosbox; need mcopy mtools
           need setfattr attr; need i686-w64-mingw32-objdump binutils-mingw-w64-i686
           /usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || pkgs="$pkgs python3-pytest" ;;
    bench) need hyperfine hyperfine; need /usr/bin/time time ;;
    fuzz)  need clang clang; needpkg libclang-rt-14-dev ;;
  esac
done
[ -z "$pkgs" ] && exit 0
echo "installing:$pkgs" >&2
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
if [ "$i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $pkgs >&2
