#!/bin/sh
# Installs the Debian packages that a build or test step needs, when missing.
# Usage: ensure-deps.sh GROUP...   groups: nt dos host test shells bench fuzz import
# Prints one line per group that it installs; the package manager's own
# output goes to a log that is shown only when the installation fails.
set -e
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
LOG=${TMPDIR:-/tmp}/hop-ensure-deps.$$.log
updated=0

# install GROUP PACKAGE...: one quiet apt-get run for the group's packages.
# Parallel make jobs may each call this at once: installs take turns under one
# lock, and apt also waits for a package manager run outside this build.
install() {
  group=$1; shift
  exec 9>"${TMPDIR:-/tmp}/hop-ensure-deps.lock"
  flock 9
  echo "installing packages for $group:$*" >&2
  if [ "$updated" = 0 ]; then
    if ! $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq >"$LOG" 2>&1; then
      cat "$LOG" >&2; rm -f "$LOG"; exit 1
    fi
    updated=1
  fi
  if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$@" \
       >>"$LOG" 2>&1; then
    cat "$LOG" >&2; rm -f "$LOG"; exit 1
  fi
  rm -f "$LOG"
  exec 9>&-
}

for g in "$@"; do
  pkgs=""
  need() { command -v "$1" >/dev/null 2>&1 || pkgs="$pkgs $2"; }
  needpkg() { dpkg -s "$1" >/dev/null 2>&1 || pkgs="$pkgs $1"; }
  case "$g" in
    nt)     need i686-w64-mingw32-g++ g++-mingw-w64-i686 ;;
    dos)    need g++ g++; need ld binutils; needpkg libc6-dev-i386 ;;
    host)   need g++ g++; need cmake cmake; needpkg libgtest-dev; needpkg googletest ;;
    test)   need wine wine; needpkg wine32:i386; need dosbox dosbox; need mcopy mtools
            need setfattr attr; need i686-w64-mingw32-objdump binutils-mingw-w64-i686
            /usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || pkgs="$pkgs python3-pytest"
            if [ -n "$pkgs" ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
              $SUDO dpkg --add-architecture i386
              updated=0
            fi ;;
    shells) need bash bash; need zsh zsh; need fish fish; need groff groff-base; need tmux tmux
            need dash dash; need ksh93 ksh93u+m; need mksh mksh; need yash yash; need posh posh
            need tcsh tcsh; need elvish elvish; need xonsh xonsh
            /usr/bin/python3 -c 'import pytest' >/dev/null 2>&1 || pkgs="$pkgs python3-pytest" ;;
    bench)  need hyperfine hyperfine; need /usr/bin/time time; need zoxide zoxide
            need autojump autojump; need fasd fasd; needpkg libfaketime; need fdfind fd-find; need bfs bfs
            /usr/bin/python3 -c 'import matplotlib' >/dev/null 2>&1 || pkgs="$pkgs python3-matplotlib" ;;
    import) need zoxide zoxide; need autojump autojump; need fasd fasd ;;
    fuzz)   need clang clang; needpkg libclang-rt-14-dev ;;
    *)      echo "ensure-deps.sh: unknown group $g" >&2; exit 2 ;;
  esac
  [ -z "$pkgs" ] || install "$g" $pkgs
done
exit 0
