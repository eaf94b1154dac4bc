// The one place where a directory change leaves the program: the change in
// the program's own process, the BackFile, and the hand-over to the shell.
#pragma once

// Enters path (empty: only the drive), records the start directory in the
// BackFile unless backlog is disabled, and hands the change on: ResultBatch
// lines, or in direct mode the drive switch itself; then sets
// runState.directoryChanged. fromUser is 1 for a path from the command line,
// HomeFile or BackFile, 0 for a search result. A search result that cannot
// be entered while a rescan may still follow returns quietly, touching
// nothing; every other failure ends the program.
void changeDirectory(const char *path, int fromUser);

// Writes the ResultBatch lines for path to file: the drive line, then
// cd "PATH" with every '%' doubled, so that cmd.exe enters a directory whose
// name holds & ^ ( ) % or blanks and runs nothing else. Returns non-zero when
// a write failed.
int writeResultLines(struct TextFile *file, const char *path);
