// Whether cmd.exe reaches the hop.bat that install has just written when
// the user types "hop": the warning when a program named hop comes first.
#pragma once

// cmd.exe takes a bare name from the current directory and then from each
// directory of PATH in turn, trying in each the extensions of PATHEXT in
// their order (.COM;.EXE;.BAT;... unless set otherwise). When the directory
// that hop.bat was written into (batchDirectory) holds hop with an
// extension tried before .BAT (hop.com, hop.exe), or a directory that PATH
// names before it (or PATH without it) does, that program starts instead of
// hop.bat: says so, and what to do, on standard error, unless the level is
// mute. Says nothing otherwise; changes no file.
void warnIfLauncherShadowed(const char *batchDirectory);
