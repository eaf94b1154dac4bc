// What the program says on the console besides its fatal messages: the
// verbosity levels, the banner and the help listing.
#include "frontend/verbosity.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "handoff/shell_text.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/use_import.h"

// Turns the verbosity options into a level, prints the banner and the help listing, and refuses a
// search key beside options that take none. The level passes through runState in two steps:
// setVerbosity stores what was requested, and showBanner later derives the effective verbosity
// from it, so the options must be applied before the banner hook runs. The check hooks look up
// other requests with findRequest, so they depend on the requests having been collected first.
int setVerbosity(const OptionSpec *option, const char *)
{
    // The distance from OPT_VERBOSE is the level itself: that code gives 0 and one two higher
    // gives 2, so the codes must stay in order of quietness.
    runState.requestedVerbosity = option->code - OPT_VERBOSE;
    return APPLY_ALL;
}

int showBanner(Request *)
{
    // A negative request is raised to 0 here, while the raw value is kept, because below exactly 0
    // counts as asked for.
    runState.verbosity = runState.requestedVerbosity > 0 ? runState.requestedVerbosity : 0;
    // A list's output is the list alone (hop /l src > list.txt).
    if (HOP_LIST_OUTPUT_ALONE)
        runState.listRequested = findRequest(OPT_LIST) || findRequest(OPT_INTERACTIVE) ? 1 : 0;
    // Asked for: v[erbose] (on the command line or in hop.cfg), or help.
    bool asked = runState.requestedVerbosity == 0 || findRequest(OPT_HELP) != nullptr;
    // A level of 1 or more silences the banner even when help was requested.
    if (runState.verbosity < 1 && (asked || !outputAskedOnly())) {
        printOut("hop %s - change to any directory by typing part of its name\n", HOP_VERSION);
        putLine("Free software under the MIT License; see the file LICENSE.");
    }
    return 1;
}

void printOptionList(const OptionSpec *table, char switchChar)
{
    // The table has no count: an entry with an empty pattern ends it.
    for (const OptionSpec *option = table; option->pattern[0]; option++) {
        if (!option->inHelp)
            continue;
        char *shown = optionDisplayText(option, switchChar);
        // The text is cut to 19 characters and padded to 21, so at least three blanks precede the
        // description.
        printOut("    %-21.19s %s\n", shown, option->description);
        freeMemory(shown);
    }
}

int printHelp(Request *)
{
    putLine("");
    putLine("hop enables you to change directories quickly.");
    putLine("");
    putLine(HOP_DRIVE_LETTERS ? "hop [Options] [Drive:][Search key]" : "hop [Options] [Search key ...]");
    putLine("");
    printOptionList(optionTable, runState.switchChar);
    if (HOP_IMPORT)
        printImportHelp(runState.switchChar);
    putLine("");
    if (!HOP_DRIVE_LETTERS) {
        // One tree, and keys as people type them: both said where they hold.
        putLine("A key may have several words: the last names the directory, the ones before it");
        putLine("stand in order in the path above it (\"hop acme src\": a src below acme).");
        putLine("The tree is all of / unless the environment variable \"HOPROOT\" names its root.");
    }
    putLine("The data directory may be defined in an environment variable \"HOPDATADIR\".");
    if constexpr (HOP_SHELL_SCRIPTS)
        printOut("%cinit knows the shells %s.\n", runState.switchChar, KNOWN_SHELL_NAMES);
    return 1;
}

int checkHomeAlone(Request *)
{
    // fatalErrorChar ends the program, so the return below is reached only without a search key.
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

int checkAddAlone(Request *)
{
    if (findRequest(OPT_SEARCH_KEY))
        fatalErrorChar("No search key may be specified with \"%cadd path\".",
                       runState.switchChar, STATUS_ADD_KEY);
    return 0;
}

int checkForgetAlone(Request *)
{
    if (findRequest(OPT_SEARCH_KEY))
        fatalErrorChar("No search key may be specified with \"%cforget path\".",
                       runState.switchChar, STATUS_ADD_KEY);
    return 0;
}
