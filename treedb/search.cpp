// The search run: a key that is a path, the tree-order search (one or two
// passes over the TreeFile, with at most one rebuild per run), and the hand
// over to the ranked search (ranked_search.h); l[ist] of either.
#include "treedb/search.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/ranked_search.h"
#include "treedb/text.h"
#include "treedb/tree_file.h"
#include "treedb/tree_pass.h"
#include "treedb/use_file.h"

namespace {

bool isRoot(const char *directory)
{
    for (const char *p = directory; *p; p++)
        if (*p == runState.separator)
            return p[1] == '\0';
    return false;
}

// True when a pass starts past the current directory: at the root of a
// drive, and, on a system with one tree from getTreeRoot(), at its root or
// outside it (no line of the TreeFile can be the current directory).
bool startsPastCurrent(const char *directory)
{
    if (isRoot(directory))
        return true;
    const char *root = getTreeRoot();
    if (!root)
        return false;
    int length = textLength(root);
    for (int i = 0; i < length; i++)
        if (directory[i] != root[i])
            return true;
    return directory[length] != runState.separator || directory[length + 1] == '\0';
}

// The class of what the pass over the TreeFile holds.
MatchClass candidateClass()
{
    const MatchState &m = matchState;
    if (isEmptyText(m.candidatePath))
        return MatchClass{MatchKind::none, 0};
    if (m.candidateIsFinal || m.candidateIsWholeName)
        return MatchClass{MatchKind::wholeName, 0};
    if (m.candidateIsPartial)
        return MatchClass{MatchKind::partial, m.candidatePrefixLength};
    return MatchClass{MatchKind::prefix, 0};
}

// ---- l[ist] ---------------------------------------------------------------------

// How a search run goes: landing, or listing its matches to standard
// output or to a caller's sink. Handed down as a value.
struct Listing {
    bool on;         // list the matches; change and record nothing
    MatchSink sink;  // nullptr: standard output
    void *context;
    bool quietMiss;  // a key without a match sends nothing
    bool stopped;    // the sink wants no more
};

void emitMatch(Listing &listing, const char *path)
{
    if (listing.stopped)
        return;
    if (!listing.sink)
        putLine(path);
    else if (!listing.sink(path, listing.context))
        listing.stopped = true;
}

enum class TreePart { afterCurrent, upToCurrent };

// Sends the lines of the TreeFile that make the best class, in its order:
// those after the current directory's line, or those up to and including
// it.
void emitTreeMatches(Listing &listing, const MatchKey &key, const char *currentDirectory, MatchClass best,
                     TreePart part)
{
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file)
        return;
    bool partial = best.kind == MatchKind::partial;
    bool past = false;
    bool printing = part != TreePart::afterCurrent;
    char line[HOP_LINE_SIZE];
    int length;
    while (!listing.stopped && (length = readTreeLine(file, line)) >= 0) {
        bool isCurrent = !past && compareNames(line, currentDirectory) == 0 &&
                         textLength(line) == length;
        if (printing && compareMatchClass(classifyPath(line, length, key, partial), best) == 0)
            emitMatch(listing, line);
        if (isCurrent) {
            past = true;
            if (part == TreePart::upToCurrent)
                break;
            printing = true;
        }
    }
    closeTextFile(file);
}

// Every match of the best class, in the order in which repeated searches
// from the current directory land on them: those after its line, then
// from the top.
void emitCycle(Listing &listing, const MatchKey &key, const char *currentDirectory,
               MatchClass best)
{
    emitTreeMatches(listing, key, currentDirectory, best, TreePart::afterCurrent);
    emitTreeMatches(listing, key, currentDirectory, best, TreePart::upToCurrent);
}

// l[ist] of a ranked search: each match, and with v[erbose] how it was
// weighed: its features in the table's order, its score, its path.
bool emitRanked(const RankedMatch &match, void *context)
{
    Listing &listing = *static_cast<Listing *>(context);
    if (!listing.sink && runState.requestedVerbosity == 0) {
        char number[16];
        for (int i = 0; i < RANK_FEATURES; i++) {
            formatFixed(number, match.features[i]);
            printOut("%6s ", number);
        }
        formatFixed(number, match.rank / RANK_UNIT, RANK_WEIGHT_UNIT);
        printOut("%8s  %s\n", number, match.path);
        return true;
    }
    emitMatch(listing, match.path);
    return !listing.stopped;
}

// A path key (\dos, ..) with l[ist]: the directory it names.
void listPath(Listing &listing, const char *searchKey)
{
    char *path = absolutePath(nullptr, searchKey, HOP_PATH_SIZE);
    if (!path || !directoryExists(path)) {
        freeMemory(path);
        if (listing.quietMiss)
            return;
        fatalError("Unable to change to \"%s\".", searchKey, STATUS_USER_DIR);
    }
    emitMatch(listing, path);
    freeMemory(path);
}

// ---- recording -------------------------------------------------------------------

// One visit of the directory just landed on, held as the landing of key;
// the current directory's landing of the same key, if the UseFile holds it,
// is withdrawn: the user only passed through it.
void recordLanding(const char *landingKey, const char *path, const char *currentDirectory)
{
    updateUseFile(landingUpdate(landingKey, path, currentDirectory));
}

// Whether landings are recorded: while the matches are ranked, and where a
// shell's hook records every directory entered, in tree order too, so that
// the steps of a cycle that the user passes through are withdrawn and the
// hook's visit of hop's own landing counts once.
bool recordsLandings()
{
    return runState.frequentFirst || HOP_SHELL_SCRIPTS;
}

// A key of several words is never a path.
bool isPathKey(const char *searchKey)
{
    if (searchKey[0] != runState.separator && searchKey[0] != '.')
        return false;
    for (const char *p = searchKey; *p; p++)
        if (*p == KEY_WORD_BREAK)
            return false;
    return true;
}

// The tree-order search, which lands on or lists the cycle of the pass's
// best class.
void runTreeSearch(Listing &listing, const char *searchKey, const char *landingKey,
                   const char *currentDirectory, LandingHook land)
{
    if (HOP_SHELL_SCRIPTS && !listing.on) {  // recordsLandings() in tree order
        loadUseFile();
        runState.cycleStep = holdsLanding(landingKey, currentDirectory);
    }
    for (;;) {
        runState.directoryChanged = 0;
        int pastCurrent = 0;
        resetMatchState();

        TextFile *file = openTreeFile();
        if (startsPastCurrent(currentDirectory))
            pastCurrent = 1;
        const MatchKey key = measureKey(searchKey);
        if constexpr (HOP_FAST_PASS) {
            if (fastTreePassFits(key, currentDirectory, pastCurrent))
                pastCurrent = fastTreePass(file, key, currentDirectory, pastCurrent);
            else
                pastCurrent = plainTreePass(file, key, currentDirectory, pastCurrent);
        } else {
            pastCurrent = plainTreePass(file, key, currentDirectory, pastCurrent);
        }
        closeTextFile(file);

        MatchClass best = candidateClass();
        // A current directory removed under the shell cannot be in a tree
        // scanned now: the cycle starts from the top.
        if (!pastCurrent && (!HOP_CURRENT_DIR_REMOVABLE || directoryExists(currentDirectory))) {
            if (runState.rescanned || runState.noRescan)
                fatalError("The current working directory can't be found.", "",
                           STATUS_NO_CURRENT_DIR);
            rescanTree();
            continue;
        }
        if (listing.on && best.kind != MatchKind::none) {
            emitCycle(listing, key, currentDirectory, best);
            return;
        }
        char chosen[HOP_PATH_SIZE];
        if (!listing.on && !isEmptyText(matchState.candidatePath) &&
            copyText(chosen, HOP_PATH_SIZE, matchState.candidatePath) == 0 && land)
            land(chosen, 0);
        if (runState.directoryChanged) {
            if (recordsLandings())
                recordLanding(landingKey, chosen, currentDirectory);
            return;
        }
        if (listing.quietMiss)
            return;
        if (!runState.noRescan && !runState.rescanned) {
            rescanTree();
            continue;
        }
        fatalError("No match found for \"%s\".", searchKey, STATUS_NO_MATCH);
    }
}

// The search run of runSearch and listMatches, listing as listing says.
void searchAs(Listing &listing, const char *searchKey, const char *currentDirectory,
              LandingHook land)
{
    char landingKey[HOP_PATH_SIZE];
    landingKeyOf(landingKey, searchKey);
    if (isPathKey(searchKey)) {
        TextFile *file = openTreeFile();
        closeTextFile(file);
        if (listing.on) {
            listPath(listing, searchKey);
            return;
        }
        runState.directoryChanged = 0;
        if (land)
            land(searchKey, 1);
        char landed[HOP_PATH_SIZE];
        if (runState.directoryChanged && recordsLandings() &&
            getWorkingDirectory(landed, HOP_PATH_SIZE))
            recordLanding(landingKey, landed, currentDirectory);
        return;
    }
    if (!runState.frequentFirst) {
        runTreeSearch(listing, searchKey, landingKey, currentDirectory, land);
        return;
    }
    if (listing.on) {
        if (runState.requestedVerbosity == 0 && !listing.sink) {
            for (int i = 0; i < RANK_FEATURES; i++)
                printOut("%6s ", RANK_FEATURE_TABLE[i].name);
            printOut("%8s  %s\n", "score", "path");
        }
        visitRankedMatches(searchKey, landingKey, currentDirectory, emitRanked, &listing,
                           listing.quietMiss);
        if (runState.requestedVerbosity == 0 && !listing.sink)
            reportRankedWeights();
        return;
    }
    runRankedSearch(searchKey, landingKey, currentDirectory, land);
}

} // namespace

void runSearch(const char *searchKey, const char *currentDirectory, LandingHook land)
{
    Listing listing{runState.listOnly != 0, nullptr, nullptr, false, false};
    searchAs(listing, searchKey, currentDirectory, land);
}

void listMatches(const char *searchKey, const char *currentDirectory, MatchSink sink,
                 void *context, bool quietMiss)
{
    Listing listing{true, sink, context, quietMiss, false};
    searchAs(listing, searchKey, currentDirectory, nullptr);
}

void landingKeyOf(char *out, const char *searchKey)
{
    copyText(out, HOP_PATH_SIZE - 1, searchKey);
    if (runState.trailingWildcard) {
        const char wildcard[] = {runState.wildcard, '\0'};
        appendText(out, HOP_PATH_SIZE, wildcard);
    }
}
