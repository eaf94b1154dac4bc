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

} // namespace

int readTreeLine(TextFile *file, char *line)
{
    for (;;) {
        int count;
        if (!readTextLine(file, line, HOP_LINE_SIZE, &count))
            return -1;
        if (line[count - 1] == '\n') {
            line[count - 1] = '\0';
            return count - 1;
        }
        // No newline: either the file's last line or a chunk of a long one.
        char rest[HOP_LINE_SIZE];
        int last = count;
        if (!readTextLine(file, rest, HOP_LINE_SIZE, &count))
            // The last line: judged when it would fit with its newline.
            return last < HOP_LINE_SIZE - 1 ? last : -1;
        while (rest[count - 1] != '\n')
            if (!readTextLine(file, rest, HOP_LINE_SIZE, &count))
                return -1;
    }
}

int passTreeLine(const char *line, int length, const MatchKey &key, const char *currentDirectory,
                 int *pastCurrent)
{
    if (judgeMeasuredLine(line, length, key, *pastCurrent))
        return 1;
    if (!*pastCurrent && compareNames(line, currentDirectory) == 0 && textLength(line) == length)
        *pastCurrent = 1;
    return 0;
}

int plainTreePass(TextFile *file, const MatchKey &key, const char *currentDirectory,
                  int pastCurrent)
{
    char line[HOP_LINE_SIZE];
    int length;
    while ((length = readTreeLine(file, line)) >= 0)
        if (passTreeLine(line, length, key, currentDirectory, &pastCurrent))
            break;
    return pastCurrent;
}

namespace {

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

// Where l[ist] sends its matches: standard output, or a caller's sink.
MatchSink listSink;
void *listContext;
bool listStopped;
bool listQuietMiss;  // listMatches: a key without a match sends nothing

void emitMatch(const char *path)
{
    if (listStopped)
        return;
    if (!listSink)
        putLine(path);
    else if (!listSink(path, listContext))
        listStopped = true;
}

enum class TreePart { afterCurrent, upToCurrent };

// Sends the lines of the TreeFile that make the best class, in its order:
// those after the current directory's line, or those up to and including
// it.
void emitTreeMatches(const MatchKey &key, const char *currentDirectory, MatchClass best,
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
    while (!listStopped && (length = readTreeLine(file, line)) >= 0) {
        bool isCurrent = !past && compareNames(line, currentDirectory) == 0 &&
                         textLength(line) == length;
        if (printing && compareMatchClass(classifyPath(line, length, key, partial), best) == 0)
            emitMatch(line);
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
void emitCycle(const MatchKey &key, const char *currentDirectory, MatchClass best)
{
    emitTreeMatches(key, currentDirectory, best, TreePart::afterCurrent);
    emitTreeMatches(key, currentDirectory, best, TreePart::upToCurrent);
}

// l[ist] of a ranked search: each match, and with v[erbose] how it was
// weighed.
bool emitRanked(const RankedMatch &match, void *)
{
    if (!listSink && runState.requestedVerbosity == 0) {
        char score[16];
        formatText(score, sizeof score, "%d.%d%d", static_cast<int>(match.score / 100),
                   static_cast<int>(match.score / 10 % 10), static_cast<int>(match.score % 10));
        char frecency[16];
        formatText(frecency, sizeof frecency, "%d", static_cast<int>(match.frecency));
        char distance[16];
        formatText(distance, sizeof distance, "%d", match.distance);
        printOut("%8s %8s %3s  %s\n", score, frecency, distance, match.path);
        return true;
    }
    emitMatch(match.path);
    return !listStopped;
}

// A path key (\dos, ..) with l[ist]: the directory it names.
void listPath(const char *searchKey)
{
    char *path = absolutePath(nullptr, searchKey, HOP_PATH_SIZE);
    if (!path || !directoryExists(path)) {
        freeMemory(path);
        if (listQuietMiss)
            return;
        fatalError("Unable to change to \"%s\".", searchKey, STATUS_USER_DIR);
    }
    emitMatch(path);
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
void runTreeSearch(const char *searchKey, const char *landingKey, const char *currentDirectory,
                   LandingHook land)
{
    if (HOP_SHELL_SCRIPTS && !runState.listOnly) {  // recordsLandings() in tree order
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
        if (runState.listOnly && best.kind != MatchKind::none) {
            emitCycle(key, currentDirectory, best);
            return;
        }
        char chosen[HOP_PATH_SIZE];
        if (!runState.listOnly && !isEmptyText(matchState.candidatePath) &&
            copyText(chosen, HOP_PATH_SIZE, matchState.candidatePath) == 0 && land)
            land(chosen, 0);
        if (runState.directoryChanged) {
            if (recordsLandings())
                recordLanding(landingKey, chosen, currentDirectory);
            return;
        }
        if (listQuietMiss)
            return;
        if (!runState.noRescan && !runState.rescanned) {
            rescanTree();
            continue;
        }
        fatalError("No match found for \"%s\".", searchKey, STATUS_NO_MATCH);
    }
}

} // namespace

void runSearch(const char *searchKey, const char *currentDirectory, LandingHook land)
{
    char landingKey[HOP_PATH_SIZE];
    landingKeyOf(landingKey, searchKey);
    if (isPathKey(searchKey)) {
        TextFile *file = openTreeFile();
        closeTextFile(file);
        if (runState.listOnly) {
            listPath(searchKey);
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
        runTreeSearch(searchKey, landingKey, currentDirectory, land);
        return;
    }
    if (runState.listOnly) {
        visitRankedMatches(searchKey, landingKey, currentDirectory, emitRanked, nullptr,
                           listQuietMiss);
        if (runState.requestedVerbosity == 0 && !listSink)
            printOut("hop: Ranked by %s, learned from %d stays.\n", rankedOrderName(),
                     rankedStayCount());
        return;
    }
    runRankedSearch(searchKey, landingKey, currentDirectory, land);
}

void listMatches(const char *searchKey, const char *currentDirectory, MatchSink sink,
                 void *context, bool quietMiss)
{
    listSink = sink;
    listContext = context;
    listStopped = false;
    listQuietMiss = quietMiss;
    int listing = runState.listOnly;
    runState.listOnly = 1;
    runSearch(searchKey, currentDirectory, nullptr);
    runState.listOnly = listing;
    listSink = nullptr;
    listQuietMiss = false;
}

void landingKeyOf(char *out, const char *searchKey)
{
    copyText(out, HOP_PATH_SIZE - 1, searchKey);
    if (runState.trailingWildcard) {
        const char wildcard[] = {runState.wildcard, '\0'};
        appendText(out, HOP_PATH_SIZE, wildcard);
    }
}
