// The search run: one or two passes over the TreeFile, with at most one
// rebuild per run, and the ranking of the recorded directories among the
// matches.
#include "treedb/search.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/text.h"
#include "treedb/tree_file.h"
#include "treedb/tree_pass.h"
#include "treedb/use_file.h"

namespace {

TextFile *openTreeFile()
{
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file && !runState.rescanned) {
        rescanTree();
        file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    }
    if (!file)
        fatalErrorChar("Attempt to open %cdirtree.hop failed.", runState.separator,
                       STATUS_NO_TREE_FILE);
    return file;
}

// Reads the next whole line into line (newline removed); its length, or -1
// at the end of the file. A line longer than the buffer is skipped whole; a
// last line without newline counts as a line. A line that holds a NUL byte
// comes back with its whole length, longer than its text: the matcher and
// the current-directory test never take it.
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

// ---- the ranking by use (f[requent first]) ------------------------------------

// A recorded directory that matches the key.
struct RankedUse {
    const char *path;  // in useFile.pool
    unsigned long frecency;
    unsigned long lastVisit;
    MatchClass matchClass;
};

// The landing order: highest frecency first; among equals the latest visit,
// then the path's bytes. A total order of what a landing's withdrawal puts
// back, so that the order a cycle steps through holds from call to call,
// whatever order the UseFile was last written in.
bool ranksBefore(const RankedUse &a, const RankedUse &b)
{
    if (a.frecency != b.frecency)
        return a.frecency > b.frecency;
    if (a.lastVisit != b.lastVisit)
        return a.lastVisit > b.lastVisit;
    for (int i = 0;; i++)
        if (a.path[i] != b.path[i] || !a.path[i])
            return static_cast<unsigned char>(a.path[i]) < static_cast<unsigned char>(b.path[i]);
}

struct Ranking {
    int loaded;  // the UseFile has been read, and a landing passed through withdrawn
    RankedUse matches[HOP_USE_ENTRIES];  // every class, in landing order (ranksBefore)
    int count;
    const char *dropped[USE_DROP_MAX];  // recorded directories found gone
    int droppedCount;
};

Ranking ranking;

bool isRanked(const char *path)
{
    for (int i = 0; i < ranking.count; i++)
        if (compareNames(ranking.matches[i].path, path) == 0)
            return true;
    return false;
}

// Gathers the recorded directories that match key, by the rules that count
// now (partial matches only after a rescan), highest frecency first; a
// recorded directory that is gone is set apart to be dropped, never ranked.
void rankRecorded(const char *searchKey, const MatchKey &key, const char *currentDirectory)
{
    if (!ranking.loaded) {
        loadUseFile();
        withdrawLanding(searchKey, currentDirectory);
        ranking.loaded = 1;
        ranking.droppedCount = 0;
    }
    ranking.count = 0;
    unsigned long now = currentTime();
    bool partial = partialMatchesAllowed();
    for (int i = 0; i < useFile.count; i++) {
        const UseEntry &entry = useFile.entries[i];
        MatchClass found = classifyPath(entry.path, textLength(entry.path), key, partial);
        if (found.kind == MatchKind::none)
            continue;
        if (!directoryExists(entry.path)) {
            bool known = false;
            for (int d = 0; d < ranking.droppedCount; d++)
                known = known || ranking.dropped[d] == entry.path;
            if (!known && ranking.droppedCount < USE_DROP_MAX)
                ranking.dropped[ranking.droppedCount++] = entry.path;
            continue;
        }
        RankedUse ranked{entry.path, frecencyOf(entry, now), entry.lastVisit, found};
        int at = ranking.count++;
        while (at > 0 && ranksBefore(ranked, ranking.matches[at - 1])) {
            ranking.matches[at] = ranking.matches[at - 1];
            at--;
        }
        ranking.matches[at] = ranked;
    }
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

// The ranked directories of the best class, in landing order, and where the
// current directory stands among the matches.
struct Cycle {
    MatchClass best;
    const char *ranked[HOP_USE_ENTRIES];
    int rankedCount;
    int currentRanked;  // index of the current directory in ranked, -1: not there
    bool currentInTree;  // the current directory is an unranked match of the best class
};

Cycle cycle;

void buildCycle(const MatchKey &key, const char *currentDirectory)
{
    Cycle &c = cycle;
    c.best = candidateClass();
    for (int i = 0; i < ranking.count; i++)
        if (compareMatchClass(ranking.matches[i].matchClass, c.best) > 0)
            c.best = ranking.matches[i].matchClass;
    c.rankedCount = 0;
    c.currentRanked = -1;
    for (int i = 0; i < ranking.count; i++) {
        if (compareMatchClass(ranking.matches[i].matchClass, c.best) != 0)
            continue;
        if (compareNames(ranking.matches[i].path, currentDirectory) == 0)
            c.currentRanked = c.rankedCount;
        c.ranked[c.rankedCount++] = ranking.matches[i].path;
    }
    MatchClass own = classifyPath(currentDirectory, textLength(currentDirectory), key,
                                  partialMatchesAllowed());
    c.currentInTree = c.best.kind != MatchKind::none && compareMatchClass(own, c.best) == 0 &&
                      !isRanked(currentDirectory);
}

// Whether the landing depends on where the current directory's line lies in
// the TreeFile: only among the unranked matches.
bool cycleFollowsTree()
{
    return cycle.rankedCount == 0 || cycle.currentInTree;
}

// A pass over the TreeFile from its first line, as from a root: the first
// unranked match of the best class, in the candidate.
void firstTreeMatch(const MatchKey &key, const char *currentDirectory)
{
    resetMatchState();
    matchState.excluded = ranking.count ? isRanked : nullptr;
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file)
        return;
    plainTreePass(file, key, currentDirectory, 1);
    closeTextFile(file);
}

// The next directory of the cycle from the current one, after the pass that
// left the unranked matches' choice in the candidate; nullptr when there is
// none. May run one more pass (firstTreeMatch), which replaces the candidate.
const char *nextInCycle(const MatchKey &key, const char *currentDirectory)
{
    const Cycle &c = cycle;
    bool treeHasBest = c.best.kind != MatchKind::none &&
                       compareMatchClass(candidateClass(), c.best) == 0;
    if (c.currentRanked >= 0) {
        if (c.currentRanked + 1 < c.rankedCount)
            return c.ranked[c.currentRanked + 1];
        if (!treeHasBest)
            return c.ranked[0];
        firstTreeMatch(key, currentDirectory);
        return isEmptyText(matchState.candidatePath) ? c.ranked[0] : matchState.candidatePath;
    }
    if (c.currentInTree) {
        if (treeHasBest && matchState.candidateIsAfterCurrent)
            return matchState.candidatePath;
        if (c.rankedCount > 0)
            return c.ranked[0];
    } else if (c.rankedCount > 0) {
        return c.ranked[0];
    }
    return treeHasBest ? matchState.candidatePath : nullptr;
}

// ---- l[ist] ---------------------------------------------------------------------

bool printMatch(const char *path, void *)
{
    putLine(path);
    return true;
}

// Where the matches of l[ist] go: standard output, or listMatches's sink
// until it asks to stop; with quietMiss (listMatches) a key without a match
// ends the run with nothing sent rather than with a rescan or an error.
struct MatchOutput {
    MatchSink sink;
    void *context;
    bool stopped;
    bool quietMiss;
};

MatchOutput matchOutput = {printMatch, nullptr, false, false};

void sendMatch(const char *path)
{
    if (!matchOutput.stopped)
        matchOutput.stopped = !matchOutput.sink(path, matchOutput.context);
}

void printRanked(int from, int to)
{
    for (int i = from; i < to; i++)
        sendMatch(cycle.ranked[i]);
}

enum class TreePart { all, afterCurrent, upToCurrent };

// Prints the unranked lines of the TreeFile that make the best class, in its
// order: all of them, those after the current directory's line, or those up
// to and including it.
void printTreeMatches(const MatchKey &key, const char *currentDirectory, TreePart part)
{
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file)
        return;
    bool partial = cycle.best.kind == MatchKind::partial;
    bool past = part == TreePart::all;
    bool printing = part != TreePart::afterCurrent;
    char line[HOP_LINE_SIZE];
    int length;
    while (!matchOutput.stopped && (length = readTreeLine(file, line)) >= 0) {
        bool isCurrent = !past && compareNames(line, currentDirectory) == 0 &&
                         textLength(line) == length;
        if (printing &&
            compareMatchClass(classifyPath(line, length, key, partial), cycle.best) == 0 &&
            !isRanked(line))
            sendMatch(line);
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
// from the current directory land on them.
void printCycle(const MatchKey &key, const char *currentDirectory)
{
    const Cycle &c = cycle;
    if (c.currentRanked >= 0) {
        printRanked(c.currentRanked + 1, c.rankedCount);
        printTreeMatches(key, currentDirectory, TreePart::all);
        printRanked(0, c.currentRanked + 1);
    } else if (c.currentInTree || c.rankedCount == 0) {
        printTreeMatches(key, currentDirectory, TreePart::afterCurrent);
        printRanked(0, c.rankedCount);
        printTreeMatches(key, currentDirectory, TreePart::upToCurrent);
    } else {
        printRanked(0, c.rankedCount);
        printTreeMatches(key, currentDirectory, TreePart::all);
    }
}

// A path key (\dos, ..) with l[ist]: the directory it names.
void listPath(const char *searchKey)
{
    char *path = absolutePath(nullptr, searchKey, HOP_PATH_SIZE);
    if (!path || !directoryExists(path)) {
        freeMemory(path);
        if (matchOutput.quietMiss)
            return;
        fatalError("Unable to change to \"%s\".", searchKey, STATUS_USER_DIR);
    }
    sendMatch(path);
    freeMemory(path);
}

// ---- recording -------------------------------------------------------------------

// The key as the user repeats it: with its trailing wildcard.
void landingKeyOf(char *out, const char *searchKey)
{
    copyText(out, HOP_PATH_SIZE - 1, searchKey);
    if (runState.trailingWildcard) {
        const char wildcard[] = {runState.wildcard, '\0'};
        appendText(out, HOP_PATH_SIZE, wildcard);
    }
}

// One visit of the directory just landed on, held as the landing of key;
// the current directory's landing of the same key, if the UseFile holds it,
// is withdrawn: the user only passed through it.
void recordLanding(const char *landingKey, const char *path, const char *currentDirectory)
{
    UseUpdate update{};
    update.visit = path;
    update.landingKey = landingKey;
    update.withdrawKey = landingKey;
    update.withdrawPath = currentDirectory;
    for (int i = 0; i < ranking.droppedCount; i++)
        update.dropped[update.droppedCount++] = ranking.dropped[i];
    updateUseFile(update);
}

} // namespace

void runSearch(const char *searchKey, const char *currentDirectory, LandingHook land)
{
    char landingKey[HOP_PATH_SIZE];
    landingKeyOf(landingKey, searchKey);
    ranking.loaded = 0;
    ranking.count = 0;
    ranking.droppedCount = 0;
    for (;;) {
        runState.directoryChanged = 0;
        int pastCurrent = 0;
        resetMatchState();

        TextFile *file = openTreeFile();
        if (searchKey[0] == runState.separator || searchKey[0] == '.') {
            closeTextFile(file);
            if (runState.listOnly) {
                listPath(searchKey);
                return;
            }
            if (land)
                land(searchKey, 1);
            char landed[HOP_PATH_SIZE];
            if (runState.directoryChanged && runState.frequentFirst &&
                getWorkingDirectory(landed, HOP_PATH_SIZE))
                recordLanding(landingKey, landed, currentDirectory);
            return;
        }
        if (startsPastCurrent(currentDirectory))
            pastCurrent = 1;
        const MatchKey key = measureKey(searchKey);
        if (runState.frequentFirst) {
            rankRecorded(landingKey, key, currentDirectory);
            matchState.excluded = ranking.count ? isRanked : nullptr;
        }
        if constexpr (HOP_FAST_PASS) {
            if (fastTreePassFits(key, currentDirectory, pastCurrent))
                pastCurrent = fastTreePass(file, key, currentDirectory, pastCurrent);
            else
                pastCurrent = plainTreePass(file, key, currentDirectory, pastCurrent);
        } else {
            pastCurrent = plainTreePass(file, key, currentDirectory, pastCurrent);
        }
        closeTextFile(file);

        buildCycle(key, currentDirectory);
        if (!pastCurrent && cycleFollowsTree()) {
            if (runState.rescanned || runState.noRescan)
                fatalError("The current working directory can't be found.", "",
                           STATUS_NO_CURRENT_DIR);
            rescanTree();
            continue;
        }
        if (runState.listOnly && cycle.best.kind != MatchKind::none) {
            printCycle(key, currentDirectory);
            return;
        }
        const char *target = runState.listOnly ? nullptr : nextInCycle(key, currentDirectory);
        char chosen[HOP_PATH_SIZE];
        if (target && copyText(chosen, HOP_PATH_SIZE, target) == 0 && land)
            land(chosen, 0);
        if (runState.directoryChanged) {
            if (runState.frequentFirst)
                recordLanding(landingKey, chosen, currentDirectory);
            return;
        }
        if (matchOutput.quietMiss)
            return;
        if (!runState.noRescan && !runState.rescanned) {
            rescanTree();
            continue;
        }
        fatalError("No match found for \"%s\".", searchKey, STATUS_NO_MATCH);
    }
}

void listMatches(const char *searchKey, const char *currentDirectory, MatchSink sink, void *context)
{
    int listOnly = runState.listOnly;
    runState.listOnly = 1;
    matchOutput = MatchOutput{sink, context, false, true};
    runSearch(searchKey, currentDirectory, nullptr);
    matchOutput = MatchOutput{printMatch, nullptr, false, false};
    runState.listOnly = listOnly;
}
