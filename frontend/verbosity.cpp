// What the program says on the console besides its fatal messages: the
// verbosity levels, the banner and the help listing.
#include "frontend/verbosity.h"

#include "frontend/fatal.h"
#include "frontend/run_state.h"
#include "platform/platform.h"

int setVerbosity(const OptionSpec *spec, const char *)
{
    runState.requestedVerbosity = spec->code - OPT_VERBOSE;
    return APPLY_ALL;
}

int showBanner(Request *)
{
    runState.verbosity = runState.requestedVerbosity > 0 ? runState.requestedVerbosity : 0;
    if (runState.verbosity < 1) {
        printOut("hop %s - change to any directory by typing part of its name\n", HOP_VERSION);
        putLine("Free software under the MIT License; see the file LICENSE.");
    }
    return 1;
}

void printOptionList(const OptionSpec *table, char switchChar)
{
    for (const OptionSpec *spec = table; spec->pattern[0]; spec++) {
        if (!spec->inHelp)
            continue;
        char *shown = optionDisplayText(spec, switchChar);
        printOut("    %-21.19s %s\n", shown, spec->description);
        freeMemory(shown);
    }
}

int printHelp(Request *)
{
    putLine("");
    putLine("hop enables you to change directories quickly.");
    putLine("");
    putLine("hop [Options] [Drive:][Search key]");
    putLine("");
    printOptionList(optionTable, runState.switchChar);
    putLine("");
    putLine("The data directory may be defined in an environment variable \"HOPDATADIR\".");
    return 1;
}

int checkHomeAlone(Request *)
{
    if (findRequest(OPT_SEARCH_KEY))
        fatalErrorChar("No search key may be specified with \"%cg[o home]\".",
                       runState.switchChar, STATUS_HOME_KEY);
    return 0;
}

int checkBackAlone(Request *)
{
    if (findRequest(OPT_SEARCH_KEY))
        fatalErrorChar("No search key may be specified with \"%cb[ack]\".",
                       runState.switchChar, STATUS_BACK_KEY);
    return 0;
}
