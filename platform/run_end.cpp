// How a run ends on every build: the exit, with the standard streams written
// out and every file closed, and the end of a run that an interrupt stopped,
// over each system's osHoldInterrupts and osTerminate.
#include "platform/os.h"

void exitProgram(int status)
{
    // Interrupts are held off for good: one from then on waits for the exit,
    // or is let in no more (OS_EXIT_FLUSHES_FIRST says when).
    if constexpr (!OS_EXIT_FLUSHES_FIRST)
        osHoldInterrupts();
    flushStandardStreams();
    if constexpr (OS_EXIT_FLUSHES_FIRST)
        osHoldInterrupts();
    endTextFiles(false);
    osTerminate(status, false);
}

void endInterruptedRun(int status)
{
    endOpenOutputLine();
    endTextFiles(true);
    osTerminate(status, true);
}
