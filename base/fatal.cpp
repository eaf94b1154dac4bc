// The fatal-message routines: the only way a run ends in error. They sit
// below every subsystem; what a run must undo before it ends is a hook.
#include "base/fatal.h"

#include "base/run_state.h"
#include "platform/platform.h"

namespace {

FatalCleanup fatalCleanup = nullptr;

[[noreturn]] void endRun(int status)
{
    if (fatalCleanup)
        fatalCleanup();
    exitProgram(status);
}

} // namespace

FatalCleanup setFatalCleanup(FatalCleanup cleanup)
{
    FatalCleanup previous = fatalCleanup;
    fatalCleanup = cleanup;
    return previous;
}

void exitAfterCleanup(int status) { endRun(status); }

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
