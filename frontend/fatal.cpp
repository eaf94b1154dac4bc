// The fatal-message routines: the only way a run ends in error.
#include "frontend/fatal.h"

#include "frontend/run_state.h"
#include "platform/platform.h"

void fatalError(const char *message, const char *arg, int status)
{
    if (runState.verbosity < 2) {
        printErr("hop: ");
        printErr(message, arg ? arg : "");
        printErr("\n");
    }
    exitProgram(status);
}

void fatalErrorChar(const char *message, char arg, int status)
{
    if (runState.verbosity < 2) {
        printErr("hop: ");
        printErr(message, arg);
        printErr("\n");
    }
    exitProgram(status);
}
