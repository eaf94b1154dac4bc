// The refresh: the old TreeFile read into memory with its directories'
// times, each listed directory's time asked again (the platform may ask for
// many at once), and the tree written out in the old order, listing again
// only the directories whose time differs from the recorded one or lies
// within the file system's time granularity of the old scan's start.
#include "treedb/tree_refresh.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"
#include "treedb/tree_file.h"
#include "treedb/tree_info.h"

namespace {

// A directory whose recorded time lies this close to (or after) the start
// of the scan that recorded it may have changed again within the same tick
// of its file system's clock: it is listed again. Two seconds cover the
// coarsest times a trusted file system keeps and the lag of a kernel's
// coarse clock.
constexpr unsigned long TIME_GRANULARITY_SECONDS = 2;
constexpr DirTime NANOSECONDS = 1000000000ULL;
// The longest wait for another refresh or rescan to end.
constexpr unsigned long REFRESH_LOCK_WAIT_MS = 30UL * 60 * 1000;

// The old pair in memory.
struct OldTree {
    char *pool;         // the lines, each ended by its NUL
    const char **lines; // count of them
    int *ends;          // the index after each line's subtree
    DirTime *recorded;  // the root's time, then one a line (count + 1)
    DirTime *now;       // the same directories' times now (count + 1)
    int count;
};

struct RefreshRun {
    TreePair pair;
    OldTree old;
    DirTime suspect;  // recorded times from here on are listed again
    int relisted;
    int asked;
};

RefreshRun refresh;

void freeOld(OldTree *old)
{
    freeMemory(old->pool);
    freeMemory(old->lines);
    freeMemory(old->ends);
    freeMemory(old->recorded);
    freeMemory(old->now);
    *old = OldTree{};
}

// The number of separators in line: its depth below the root.
int depthOf(const char *line)
{
    int depth = 0;
    for (const char *p = line; *p; p++)
        depth += *p == runState.separator;
    return depth;
}

// Reads the TreeFile whole into old; false when it cannot be read or does
// not hold lines lines.
bool readOldTree(OldTree *old, int lines)
{
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file)
        return false;
    size_t capacity = 1 << 20, used = 0;
    old->pool = static_cast<char *>(allocMemory(capacity));
    old->lines = static_cast<const char **>(allocMemory(sizeof(char *) * static_cast<size_t>(lines + 1)));
    old->ends = static_cast<int *>(allocMemory(sizeof(int) * static_cast<size_t>(lines + 1)));
    bool whole = old->pool && old->lines && old->ends;
    char line[HOP_LINE_SIZE];
    int length = 0;
    int count = 0;
    while (whole && readTextLine(file, line, HOP_LINE_SIZE, &length)) {
        if (length == 0 || line[length - 1] != '\n' || count == lines) {
            whole = false;  // a line too long for a TreeFile line, or one too many
            break;
        }
        line[--length] = '\0';
        if (used + static_cast<size_t>(length) + 1 > capacity) {
            size_t grown = capacity * 2;
            char *pool = static_cast<char *>(allocMemory(grown));
            if (!pool) {
                whole = false;
                break;
            }
            for (size_t i = 0; i < used; i++)
                pool[i] = old->pool[i];
            // The lines point into the pool: they move with it.
            for (int i = 0; i < count; i++)
                old->lines[i] = pool + (old->lines[i] - old->pool);
            freeMemory(old->pool);
            old->pool = pool;
            capacity = grown;
        }
        for (int i = 0; i <= length; i++)
            old->pool[used + static_cast<size_t>(i)] = line[i];
        old->lines[count++] = old->pool + used;
        used += static_cast<size_t>(length) + 1;
    }
    closeTextFile(file);
    if (!whole || count != lines)
        return false;
    old->count = count;
    // Each line's subtree ends at the first later line no deeper than it.
    int *open = static_cast<int *>(allocMemory(sizeof(int) * static_cast<size_t>(count + 1)));
    int *depths = static_cast<int *>(allocMemory(sizeof(int) * static_cast<size_t>(count + 1)));
    if (!open || !depths) {
        freeMemory(open);
        freeMemory(depths);
        return false;
    }
    int top = 0;
    for (int i = 0; i < count; i++) {
        depths[i] = depthOf(old->lines[i]);
        while (top > 0 && depths[open[top - 1]] >= depths[i])
            old->ends[open[--top]] = i;
        open[top++] = i;
    }
    while (top > 0)
        old->ends[open[--top]] = count;
    freeMemory(open);
    freeMemory(depths);
    return true;
}

// Asks the time now of the root and of every line that was listed with a
// time to compare.
bool readTimesNow(OldTree *old, const char *root)
{
    int total = old->count + 1;
    old->now = static_cast<DirTime *>(allocMemory(sizeof(DirTime) * static_cast<size_t>(total)));
    const char **paths = static_cast<const char **>(allocMemory(sizeof(char *) * static_cast<size_t>(total)));
    int *slots = static_cast<int *>(allocMemory(sizeof(int) * static_cast<size_t>(total)));
    DirTime *times = static_cast<DirTime *>(allocMemory(sizeof(DirTime) * static_cast<size_t>(total)));
    bool ready = old->now && paths && slots && times;
    if (ready) {
        int asked = 0;
        for (int i = 0; i < total; i++) {
            old->now[i] = DIR_TIME_NONE;
            if (old->recorded[i] > DIR_TIME_ASK) {
                paths[asked] = i == 0 ? root : old->lines[i - 1];
                slots[asked++] = i;
            }
        }
        readDirectoryTimes(paths, asked, times);
        for (int i = 0; i < asked; i++)
            old->now[slots[i]] = times[i];
        refresh.asked = asked;
    }
    freeMemory(paths);
    freeMemory(slots);
    freeMemory(times);
    return ready;
}

// The old line of index c's last name.
const char *nameOf(int c) { return lastComponent(refresh.old.lines[c]); }

bool sameBytes(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

void refreshDirectory(char *runningPath, int selfLine, int oldSelf, int first, int end);

// Writes the old line c, which the listing of its parent still holds, and
// what lies below it.
void keepLine(int c, char *runningPath, int length)
{
    OldTree &old = refresh.old;
    const char *line = old.lines[c];
    if (old.recorded[c + 1] > DIR_TIME_ASK && old.now[c + 1] == DIR_TIME_NONE)
        return;  // gone since, with all below it
    int self = treePairLine(&refresh.pair, line);
    if (old.recorded[c + 1] == DIR_TIME_NONE)
        return;  // never listed (skipped, another file system, unreadable): the line alone
    copyText(runningPath, HOP_PATH_SIZE, line);
    refreshDirectory(runningPath, self, c, c + 1, old.ends[c]);
    runningPath[length] = '\0';
}

// Writes the lines below runningPath (the directory of old line oldSelf, -1
// for the root; its old children are the lines from first up to end),
// listed again when its time changed.
void refreshDirectory(char *runningPath, int selfLine, int oldSelf, int first, int end)
{
    OldTree &old = refresh.old;
    DirTime recorded = old.recorded[oldSelf + 1];
    DirTime now = old.now[oldSelf + 1];
    int length = textLength(runningPath);
    if (recorded > DIR_TIME_ASK && now == recorded && recorded < refresh.suspect) {
        treePairSetTime(&refresh.pair, selfLine, now);
        for (int c = first; c < end; c = old.ends[c])
            keepLine(c, runningPath, length);
        return;
    }
    refresh.relisted++;
    static char pattern[HOP_PATH_SIZE];
    if (formatText(pattern, HOP_PATH_SIZE, "%s%c%s", runningPath, runState.separator,
                   HOP_ALL_ENTRIES) >= HOP_PATH_SIZE)
        return;
    DirEntry entry;
    entry.listedTime = DIR_TIME_ASK;  // a listing that tells no time: asked for afterwards
    int listed = findFirstEntry(pattern, &entry);
    treePairSetTime(&refresh.pair, selfLine, entry.listedTime);
    int cursor = first;  // the old children come mostly in the listing's order
    if (listed == 0) {
        do {
            if (!entryHasLine(runningPath, length, entry.name, entry.attributes))
                continue;
            bool descend = scanDescendsInto(runningPath, entry.name, entry.attributes);
            int found = -1;
            for (int pass = 0; pass < 2 && found < 0; pass++) {
                int from = pass == 0 ? cursor : first;
                int to = pass == 0 ? end : cursor;
                for (int c = from; c < to; c = old.ends[c])
                    if (sameBytes(nameOf(c), entry.name)) {
                        found = c;
                        break;
                    }
            }
            if (found >= 0)
                cursor = old.ends[found];
            runningPath[length] = runState.separator;
            copyText(runningPath + length + 1, HOP_PATH_SIZE - length - 1, entry.name);
            int line = treePairLine(&refresh.pair, runningPath);
            if (descend) {
                if (found >= 0 && old.recorded[found + 1] != DIR_TIME_NONE)
                    refreshDirectory(runningPath, line, found, found + 1, old.ends[found]);
                else
                    scanDirectory(&refresh.pair, runningPath, line);  // new: all of it
            }
            runningPath[length] = '\0';
        } while (findNextEntry(&entry) == 0);
    }
    endFind(&entry);
}

// Why the old pair cannot guide a refresh, or nullptr when it can; reads it
// into refresh.old when it can.
const char *readOldPair(const char *root)
{
    TreeInfo info;
    readTreeInfo(&info);
    if (!info.held)
        return "no side file describes the TreeFile";
    if (compareNames(info.root, currentTreeRoot()) != 0)
        return "the tree was scanned from another root";
    if (info.timeCount <= 0)
        return "the side file holds no directory times";
    if (const char *reason = untrustedTimesReason(root))
        return reason;
    if (currentTime() < info.written)
        return "the clock went back";
    OldTree &old = refresh.old;
    old.recorded = readTreeTimes(info);
    if (!old.recorded || !readOldTree(&old, info.timeCount - 1) || !readTimesNow(&old, root)) {
        freeOld(&old);
        return "the old tree cannot be read whole";
    }
    if (old.now[0] == DIR_TIME_UNTRUSTED) {
        freeOld(&old);
        return "the root's file system keeps no times to trust";
    }
    refresh.suspect = info.started > TIME_GRANULARITY_SECONDS
                          ? (info.started - TIME_GRANULARITY_SECONDS) * NANOSECONDS
                          : 0;
    return nullptr;
}

} // namespace

namespace {

unsigned long refreshAgeMinutes = 5;

// The refresh proper: in the background (lock not waited for, nothing
// done when the tree was refreshed within the age meanwhile) or asked for
// (waiting for one that runs, and taking its tree when it ended after this
// call began).
void runRefresh(bool background)
{
    bool verbose = runState.requestedVerbosity == 0 && !background;
    const char *treeRoot = getTreeRoot();
    const char *root = treeRoot ? treeRoot : runState.driveSpec;
    unsigned long askedAt = currentTime();
    refresh = RefreshRun{};
    // The lock first: no other writer replaces the old pair while it is read.
    if (!beginInfoPair(&refresh.pair, background ? 0 : REFRESH_LOCK_WAIT_MS, background)) {
        if (background)
            return;
        fatalError("Can't create \"%s\".", dataFiles.treeFilePath, STATUS_TREE_CREATE);
    }
    TreeInfo info;
    readTreeInfo(&info);
    unsigned long now = currentTime();
    bool fresh = info.held && now >= info.written &&
                 (background ? now - info.written < refreshAgeMinutes * 60 : info.written > askedAt);
    if (fresh && compareNames(info.root, currentTreeRoot()) == 0) {
        discardTreePair(&refresh.pair);
        runState.rescanned = 1;
        return;
    }
    const char *reason = readOldPair(root);
    if (reason) {
        if (verbose)
            printErr("hop: The whole tree is walked: %s.\n", reason);
        discardTreePair(&refresh.pair);
        rescanTree();
        return;
    }
    unsigned long began = clockMilliseconds();
    char runningPath[HOP_PATH_SIZE];
    copyText(runningPath, HOP_PATH_SIZE, root);
    refreshDirectory(runningPath, -1, -1, 0, refresh.old.count);
    int oldCount = refresh.old.count;
    freeOld(&refresh.old);
    int written = refresh.pair.count;
    runState.rescanned = 1;
    if (!commitTreePair(&refresh.pair))
        fatalError("Can't create \"%s\".", dataFiles.treeFilePath, STATUS_TREE_CREATE);
    if (verbose)
        printErr("hop: Refreshed the tree: %d directories listed again of %d, %d before and %d now, in %d ms.\n",
                 refresh.relisted, refresh.asked, oldCount, written,
                 static_cast<int>(clockMilliseconds() - began));
}

} // namespace

void refreshTree()
{
    if constexpr (HOP_TREE_INFO)
        runRefresh(false);
    else
        rescanTree();
}

void setRefreshAge(unsigned long minutes) { refreshAgeMinutes = minutes; }

bool treeIsRefreshable()
{
    TreeInfo info;
    readTreeInfo(&info);
    return info.held && info.timeCount > 0;
}

void refreshWhenOld()
{
    if constexpr (!HOP_BACKGROUND_REFRESH)
        return;
    if (refreshAgeMinutes == 0 || runState.noRescan || !fileExists(dataFiles.treeFilePath))
        return;
    TreeInfo info;
    readTreeInfo(&info);
    unsigned long now = currentTime();
    if (info.held && now >= info.written && now - info.written < refreshAgeMinutes * 60)
        return;
    if (treeLockBusy() || !startDetachedCopy())
        return;
    runRefresh(true);  // the copy
    exitProgram(0);
}
