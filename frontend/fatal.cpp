// The fatal-message routines: the only way a run ends in error.
#include "frontend/fatal.h"

#include "frontend/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"

namespace {

// In direct mode the program's own drive and directory are the user's, and
// they outlast it: a run that ends in error before it has handed on a change
// goes back to where it started (the drive switch of a key's drive prefix,
// a directory entered before the BackFile could be written), just as the
// shell of the ResultBatch mode stays where it was.
void undoUnfinishedChange()
{
    if (!runState.directMode || runState.directoryChanged || runState.startDrive == 0)
        return;
    enterDirectory(dataFiles.startDirectory);
    selectDrive(runState.startDrive);
}

[[noreturn]] void endRun(int status)
{
    undoUnfinishedChange();
    exitProgram(status);
}

} // namespace

void fatalError(const char *message, const char *arg, int status)
{
    if (runState.verbosity < 2) {
        printErr("hop: ");
        printErr(message, arg ? arg : "");
        printErr("\n");
    }
    endRun(status);
}

void fatalErrorChar(const char *message, char arg, int status)
{
    if (runState.verbosity < 2) {
        printErr("hop: ");
        printErr(message, arg);
        printErr("\n");
    }
    endRun(status);
}
