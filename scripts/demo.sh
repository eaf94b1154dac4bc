#!/bin/sh
# A short scripted session with each program in a real command interpreter:
# hopi386.exe through hop.bat in Wine's cmd.exe, hop.exe through hop.bat in
# DOSBox's shell, build/hop in bash through the hop function that
# hop -init bash prints, on a generated sample tree. Prints each command
# typed and the directory the shell stands in afterwards; then a pick from
# the list of /i in each console: Wine's console and a bash terminal in
# tmux (the list as drawn, then Down and Enter), DOSBox with the key typed
# into a file.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
DEMO=$ROOT/build/demo
rm -rf "$DEMO"
mkdir -p "$DEMO"

# tmux_pick COMMAND DIR READY LINE: runs COMMAND in an 80x14 terminal in
# tmux, from DIR; once READY shows, types LINE and Enter, shows the list as
# drawn, then Down and Enter, and shows the screen's last lines.
tmux_pick() {
  sock=hop-demo-$$
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 14 -c "$2" "$1"
  wait_screen() {
    for _ in $(seq 100); do
      tmux -L "$sock" capture-pane -p | grep -qF "$1" && return 0
      sleep 0.2
    done
    return 1
  }
  if wait_screen "$3"; then
    tmux -L "$sock" send-keys -l "$4"; tmux -L "$sock" send-keys Enter
    if wait_screen "Key: "; then
      echo "typed: $4   (the list as drawn)"
      tmux -L "$sock" capture-pane -p | sed -e 's/ *$//' -e '/^$/d' -e 's/^/    | /'
      tmux -L "$sock" send-keys Down; sleep 0.5; tmux -L "$sock" send-keys Enter; sleep 2
      echo "typed: Down, Enter   (the screen after)"
      tmux -L "$sock" capture-pane -p | sed -e 's/ *$//' -e '/^$/d' | tail -n 3 | sed 's/^/    | /'
    else
      echo "    (the list did not show)"
    fi
  else
    echo "    (the terminal did not start)"
  fi
  tmux -L "$sock" kill-server 2>/dev/null || true
}

make_drive() {  # a sample drive with a few directories named alike
  mkdir -p "$1/TOOLS" "$1/DOS" "$1/SRC/HOP" "$1/SRC/HOPPER" "$1/SRC/TOOLS/HOP" \
           "$1/TMP" "$1/USERS/ANNA/HOPS" "$1/PROJ/ACME/SERVER/SRC" "$1/PROJ/ACME/CLIENT" \
           "$1/PROJ/WEB/SRC" "$1/PROJ/WEB/LIB/AXIOS/SRC"
}

# ---- Windows: hopi386.exe under Wine's cmd.exe --------------------------------
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
make_drive "$DEMO/m"
mkdir -p "$DEMO/n/PROJ/SRC"
cp build/hopi386.exe build/hop.exe "$DEMO/m/TOOLS/"
# A private copy of the test beds' Wine prefix (made once, about 10 s).
/usr/bin/python3 -c 'import sys; sys.path.insert(0, "tests/e2e"); import winebed; winebed._ensure_template()'
export WINEPREFIX="$DEMO/prefix"
cp -al build/wineprefix "$WINEPREFIX"
for reg in "$WINEPREFIX"/*.reg; do rm -f "$reg"; cp build/wineprefix/"${reg##*/}" "$reg"; done
find "$WINEPREFIX/dosdevices" -mindepth 1 -maxdepth 1 ! -name c: -exec rm -f {} +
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
hop newdir
cd \SRC\TOOLS
hop hop
cd \
hop /l hop
hop hop
cd \PROJ\WEB
hop src
hop erv
hop acme src
hop zzzqqq'
{
  printf '@echo off\r\nM:\r\ncd \\TOOLS\r\n'
  printf 'echo typed: hopi386 /install /q /f   (in M:\\TOOLS)\r\n'
  printf 'M:\\TOOLS\\hopi386.exe /install /q /f\r\n'
  printf 'set PATH=M:\\TOOLS;%%PATH%%\r\ncd \\\r\n'
  echo "$steps_nt" | while IFS= read -r step; do
    printf 'echo typed: %s\r\n' "$step"
    case "$step" in
      # Wine's cmd.exe finds a batch file through PATH only by its full
      # name when call is given arguments.
      "hop /l"*) printf 'call hop.bat %s\r\necho end of list\r\n' "${step#hop }" ;;
      hop*) printf 'call hop.bat %s\r\n' "${step#hop }" ;;
      *)    printf '%s\r\n' "$step" ;;
    esac
    printf 'cd\r\n'
  done
} > "$DEMO/m/demo.bat"
echo "== hopi386.exe in Wine's cmd.exe (drive M: and N: are generated sample drives)"
( cd "$DEMO/m" && wine cmd /c 'M:\demo.bat' > "$DEMO/nt.out" 2> "$DEMO/nt.err" ) || true
wineserver -k 2>/dev/null || true
# A listing's lines (from "typed: hop /l" to "end of list") are shown as
# printed, every other line as where the shell stands.
show_session() {
  tr -d '\r' | sed 's/ *$//' |
    sed -e '/^typed: hop \/[li]/,/^end of list$/{/^typed:/b' -e '/^end of list$/d' -e 's/^/    /' -e 'b' -e '}' \
        -e '/^typed:/!s/^/    now in /'
}
show_session < "$DEMO/nt.out"
echo "-- M:\\TOOLS\\hop.bat as install wrote it:"
tr -d '\r' < "$DEMO/m/TOOLS/hop.bat" | sed 's/^/    /'
echo "-- a pick from the list in Wine's console (cmd.exe in tmux):"
tmux_pick "wine cmd" "$DEMO/m" 'M:\>' 'M:\TOOLS\hop.bat /i hop'
wineserver -k 2>/dev/null || true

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
  echo "echo typed: hop /install /q /f >> $LOG"
  echo 'HOP.EXE /install /q /f'
  echo 'set PATH=C:\TOOLS;%PATH%'
  echo 'cd \'
  { echo "$steps_nt"; echo 'hop /i hop'; } | sed 's/n:src/d:src/; s/M:/C:/' | while IFS= read -r step; do
    echo "echo typed: $step >> $LOG"
    case "$step" in
      "hop /l"*) echo "call $step >> $LOG"; echo "echo end of list>> $LOG" ;;
      # The key that chooses from the numbered list comes from a file.
      "hop /i"*) echo "HOP.EXE ${step#hop } < C:\KEYS.TXT >> $LOG"; echo "echo end of list>> $LOG" ;;
      hop*) echo "call $step" ;;
      *)    echo "$step" ;;
    esac
    echo "cd >> $LOG"
  done
  echo 'exit'
} > "$DEMO/dosbox.conf"
printf '1' > "$DEMO/c/KEYS.TXT"
echo
echo "== hop.exe in DOSBox (drive C: and D: are generated sample folders; the last pick reads the key 1 from C:\\KEYS.TXT)"
HOME="$DEMO" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  timeout 60 dosbox -conf "$DEMO/dosbox.conf" > "$DEMO/dosbox.out" 2>&1 || true
show_session < "$DEMO/c/DEMO.LOG"
echo "-- C:\\TOOLS\\HOP.BAT as install wrote it:"
tr -d '\r' < "$DEMO/c/TOOLS/HOP.BAT" | sed 's/^/    /'

# ---- Linux: build/hop through the function of hop -init bash -----------------------
make_drive "$DEMO/linux"
mkdir -p "$DEMO/linux/home/anna/My Projects/hop" "$DEMO/linux/bin"
cp build/hop "$DEMO/linux/bin/"
steps_sh='hop hop
hop hop
hop hop
hop tools/hop
cd -
hop -b
hop -define home "$HOPROOT/home/anna"
hop -h
hop hop*
mkdir "$HOPROOT/SRC/NEWDIR"
hop -r
hop newdir
cd "$HOPROOT/SRC/TOOLS/HOP"
cd "$HOPROOT"
hop -q -f -l hop
hop -f hop
hop -f hop
cd "$HOPROOT/PROJ/WEB"
hop src
hop -v -l src
hop erv
hop acme src
hop erv/src
hop sevrer'
{
  echo 'eval "$("$HOPROOT/bin/hop" -init bash)"; cd "$HOPROOT"'
  echo "$steps_sh" | while IFS= read -r step; do
    printf "printf 'typed: %%s\\\\n' '%s'\n" "$step"
    case "$step" in
      *" -l "*) printf '%s | sed "s|^$HOPROOT|    |"; status=$?\n' "$step" ;;
      *) printf '%s >/dev/null; status=$?\n' "$step" ;;
    esac
    # What the prompt runs after each command: the hook that records the
    # directory entered (a script has no prompt of its own).
    printf 'eval "$PROMPT_COMMAND"\n'
    printf 'printf "    now in %%s%%s\\n" "${PWD#$HOPROOT}" "$( case $status in 0) ;; *) echo " (status $status)" ;; esac)"\n'
  done
} > "$DEMO/demo.bash"
echo
echo "== build/hop in bash, through the function of eval \"\$(hop -init bash)\" (HOPROOT is a generated sample tree)"
HOPROOT="$DEMO/linux" HOPDATADIR="$DEMO/linux-data" HOME="$DEMO" \
  bash --norc --noprofile "$DEMO/demo.bash" 2>&1
echo "-- the function that hop -init bash defines:"
HOPROOT="$DEMO/linux" HOPDATADIR="$DEMO/linux-data" HOME="$DEMO" "$DEMO/linux/bin/hop" -init bash |
  sed -n '/^function hop/,/^}/p' | sed 's/^/    /'
echo "-- a pick from the list in a bash terminal (tmux):"
cat > "$DEMO/pick.bash" <<EOF
export HOPROOT="$DEMO/linux" HOPDATADIR="$DEMO/linux-data" HOME="$DEMO" PS1='\$ '
eval "\$("$DEMO/linux/bin/hop" -init bash)"
cd "$DEMO/linux"
EOF
tmux_pick "bash --noprofile --rcfile $DEMO/pick.bash -i" "$DEMO/linux" '$' 'hop -q -i hop'

# ---- Linux: build/hop in dash through the script of hop -init posix ----------------
steps_posix='hop hop
hop hop
hop -b
cd "$HOPROOT/PROJ/WEB"
hop src
hop -f -l src
hop "hop*"'
{
  echo 'eval "$("$HOPROOT/bin/hop" -init posix)"; cd "$HOPROOT"'
  echo "$steps_posix" | while IFS= read -r step; do
    printf "printf 'typed: %%s\\n' '%s'\n" "$step"
    case "$step" in
      *" -l "*) printf '%s | sed "s|^$HOPROOT|    |"; status=$?\n' "$step" ;;
      *) printf '%s >/dev/null; status=$?\n' "$step" ;;
    esac
    printf 'printf "    now in %%s%%s\\n" "${PWD#$HOPROOT}" "$( case $status in 0) ;; *) echo " (status $status)" ;; esac)"\n'
  done
} > "$DEMO/demo.dash"
echo
echo "== build/hop in dash, through the script of eval \"\$(hop -init posix)\" (its cd function records each change)"
HOPROOT="$DEMO/linux" HOPDATADIR="$DEMO/linux-data" HOME="$DEMO" \
  dash "$DEMO/demo.dash" 2>&1

# ---- Linux: a user coming from zoxide ---------------------------------------------
echo
echo "== build/hop -import: what Debian's zoxide knows, brought along (a fresh data directory)"
if command -v zoxide >/dev/null 2>&1; then
  export _ZO_DATA_DIR="$DEMO/zoxide" HOPROOT="$DEMO/linux" HOPDATADIR="$DEMO/import-data" HOME="$DEMO"
  mkdir -p "$_ZO_DATA_DIR"
  for d in PROJ/ACME/SERVER/SRC PROJ/ACME/SERVER/SRC PROJ/ACME/SERVER/SRC PROJ/WEB/SRC TMP SRC/HOP; do
    zoxide add "$HOPROOT/$d"
  done
  hop="$DEMO/linux/bin/hop"
  "$hop" -q -r
  echo "typed: zoxide query --list --score"
  zoxide query --list --score | sed "s|$HOPROOT|    |"
  echo "typed: zoxide query --list --score | hop -import zoxide -"
  zoxide query --list --score | "$hop" -import zoxide - | sed 's/^/    /'
  echo "typed: hop -f -l src   (standing in /TMP: what zoxide knew ranks first)"
  (cd "$HOPROOT/TMP" && "$hop" -f -l src | sed "s|^$HOPROOT|    |")
  echo "typed: hop src   (zoxide query src says: $(cd "$HOPROOT/TMP" && zoxide query src | sed "s|^$HOPROOT||"))"
  (cd "$HOPROOT/TMP" && echo "    now in $("$hop" -q src | sed "s|^$HOPROOT||")")
else
  echo "    (zoxide is not installed: scripts/ensure-deps.sh import)"
fi
