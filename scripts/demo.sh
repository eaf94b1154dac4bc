#!/bin/sh
# A short scripted session with each program in a real command interpreter:
# hopi386.exe through hop.bat in Wine's cmd.exe, hop.exe through hop.bat in
# DOSBox's shell, on a generated sample drive. Prints each command typed and
# the directory the shell stands in afterwards.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
DEMO=$ROOT/build/demo
rm -rf "$DEMO"
mkdir -p "$DEMO"

make_drive() {  # a sample drive with a few directories named alike
  mkdir -p "$1/TOOLS" "$1/DOS" "$1/SRC/HOP" "$1/SRC/HOPPER" "$1/SRC/TOOLS/HOP" \
           "$1/TMP" "$1/USERS/ANNA/HOPS" "$1/.cache/HOP"
}

# ---- Windows: hopi386.exe under Wine's cmd.exe --------------------------------
export WINEPREFIX="$ROOT/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
make_drive "$DEMO/m"
mkdir -p "$DEMO/n/PROJ/SRC"
cp build/hopi386.exe build/hop.exe "$DEMO/m/TOOLS/"
[ -d "$WINEPREFIX/dosdevices" ] || wineboot -i >/dev/null 2>&1 || true
wineserver -p >/dev/null 2>&1 || true
ln -sfn "$DEMO/m" "$WINEPREFIX/dosdevices/m:"
ln -sfn "$DEMO/n" "$WINEPREFIX/dosdevices/n:"

# Each step: show the command, run it through hop.bat, show where cmd stands.
steps_nt='hop hop
hop hop
hop hop
hop n:src
hop /b
hop /define home M:\USERS\ANNA
hop /h
mkdir M:\SRC\NEWDIR
hop /r
hop newdir'
{
  printf '@echo off\r\nM:\r\ncd \\TOOLS\r\n'
  printf 'echo typed: hopi386 /install /q   (in M:\\TOOLS)\r\n'
  printf 'M:\\TOOLS\\hopi386.exe /install /q\r\n'
  printf 'set PATH=M:\\TOOLS;%%PATH%%\r\ncd \\\r\n'
  echo "$steps_nt" | while IFS= read -r step; do
    printf 'echo typed: %s\r\n' "$step"
    case "$step" in
      hop*) printf 'call %s\r\n' "$step" ;;
      *)    printf '%s\r\n' "$step" ;;
    esac
    printf 'cd\r\n'
  done
} > "$DEMO/m/demo.bat"
echo "== hopi386.exe in Wine's cmd.exe (drive M: and N: are generated sample drives)"
( cd "$DEMO/m" && wine cmd /c 'M:\demo.bat' > "$DEMO/nt.out" 2> "$DEMO/nt.err" ) || true
tr -d '\r' < "$DEMO/nt.out"

# ---- DOS: hop.exe under DOSBox's shell -------------------------------------------
make_drive "$DEMO/c"
mkdir -p "$DEMO/d/PROJ/SRC"
cp build/hop.exe build/hopi386.exe "$DEMO/c/TOOLS/"
LOG='C:\DEMO.LOG'
{
  echo '[sdl]'; echo 'output=surface'; echo '[cpu]'; echo 'cycles=max'
  echo '[mixer]'; echo 'nosound=true'; echo '[autoexec]'
  echo "mount c \"$DEMO/c\""; echo "mount d \"$DEMO/d\""
  echo 'c:'; echo 'cd \TOOLS'
  echo "echo typed: hop /install /q >> $LOG"
  echo 'HOP.EXE /install /q'
  echo 'set PATH=C:\TOOLS;%PATH%'
  echo 'cd \'
  echo "$steps_nt" | sed 's/n:src/d:src/; s/M:/C:/' | while IFS= read -r step; do
    echo "echo typed: $step >> $LOG"
    case "$step" in
      hop*) echo "call $step" ;;
      *)    echo "$step" ;;
    esac
    echo "echo now in: >> $LOG"
    echo "cd >> $LOG"
  done
  echo 'exit'
} > "$DEMO/dosbox.conf"
echo
echo "== hop.exe in DOSBox (drive C: and D: are generated sample folders)"
HOME="$DEMO" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 60 dosbox -conf "$DEMO/dosbox.conf" > "$DEMO/dosbox.out" 2>&1 || true
tr -d '\r' < "$DEMO/c/DEMO.LOG" | sed 's/^now in: *$/  now in:/' | paste -d' ' - - - 2>/dev/null || tr -d '\r' < "$DEMO/c/DEMO.LOG"
