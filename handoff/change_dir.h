// The one place where a directory change leaves the program: the change in
// the program's own process, the BackFile, and the hand-over to the shell.
#pragma once

#include "platform/hopconf.h"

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

// Ends the hand-over to the shell function, where changes reach it through
// handOffDirectory: the last change handed on is sent. false, said on
// standard error, when it could not be (the run then ends with
// STATUS_RESULT_BATCH, as for a ResultBatch that cannot be written, unless
// it ends with another error).
bool finishHandOff();

// A path as a batch file names it for cmd.exe.
struct BatchPath {
    char text[HOP_PATH_SIZE];
    int utf8;      // text is UTF-8, to be read while code page 65001 is active
    int codePage;  // the code page cmd.exe reads the batch file in otherwise
};

// How a batch file names path: in the code page that cmd.exe reads it in
// where that can spell it; else with each name it cannot spell replaced by
// that name's short (8.3) form, where the volume keeps one (the names must
// exist); else in UTF-8. false when it does not fit.
bool batchPathFor(BatchPath *out, const char *path);

// Writes text as one word of a batch line: in double quotes when quoted,
// with every '%' doubled, so that cmd.exe neither splits nor expands it.
// Returns non-zero when a write failed.
int writeBatchWord(struct TextFile *file, const char *text, bool quoted);
