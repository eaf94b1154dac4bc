// The one place where a directory change leaves the program: the change in
// the program's own process, the BackFile, and the hand-over to the shell.
#pragma once

// Creates this run's ResultBatch, empty: dohop.bat beside the program is
// cut to length 0, and a call's own file (HOPRESULT) is created new, so that
// no two calls ever share one. Returns 0, or the status to end with at once
// when the own file is there already (another call's); ends the program when
// it cannot be created.
int startResultBatch();

// Enters path (empty: only the drive), records the start directory in the
// BackFile unless backlog is disabled, and hands the change on: ResultBatch
// lines, or in direct mode the drive switch itself, or where there is no
// ResultBatch the directory's absolute form to handOffDirectory; then sets
// runState.directoryChanged. fromUser is 1 for a path from the command line,
// HomeFile or BackFile, 0 for a search result. A search result that cannot
// be entered while a rescan may still follow returns quietly, touching
// nothing; every other failure ends the program.
void changeDirectory(const char *path, int fromUser);

// Writes text as one word of a batch line: in double quotes when quoted,
// with every '%' doubled, so that cmd.exe neither splits nor expands it.
// Returns non-zero when a write failed.
int writeBatchWord(struct TextFile *file, const char *text, bool quoted);
