// The side file beside the TreeFile ("dirinfo" beside "dirtree", "dirinfo.C"
// beside "dirtree.C"): the root the tree was scanned from, when hop wrote
// it, and each listed directory's time, for the refresh. The TreeFile and
// its side file are written as one pair: a reader always finds both old or
// both new, whatever the moment at which a writer was stopped.
#pragma once

#include "base/fatal.h"
#include "platform/platform.h"
#include "treedb/data_files.h"

// What a side file says of the TreeFile beside it.
struct TreeInfo {
    bool held;                    // a side file describes the TreeFile on disk
    char path[HOP_PATH_SIZE];     // that side file
    char root[HOP_PATH_SIZE];     // the root walked: "/" or a directory, or "C:"
    unsigned long written;        // currentTime() when hop wrote the pair
    unsigned long started;        // currentTime() when the scan of it began
    int timeCount;                // the times that follow: the root's, then one a line
};

// The header of the side file that describes the TreeFile as it is on disk
// (its stamp matches); info->held is false when none does (no side file, an
// older program's TreeFile, one written by hand).
void readTreeInfo(TreeInfo *info);

// The times that the side file of info holds, newly allocated (freeMemory):
// the root's first, then one for each TreeFile line, in order. nullptr when
// they cannot be read whole.
DirTime *readTreeTimes(const TreeInfo &info);

// The root of the tree that this run walks, as a side file records it.
const char *currentTreeRoot();

// A new pair being written: the TreeFile's lines, streamed to a file of its
// own, and a time for each, held until the commit.
struct TreePair {
    TextFile *tree;
    DirTime rootTime;
    DirTime *times;
    int count;     // lines written
    int capacity;  // slots of times
    bool failed;   // a write failed, or memory for the times ran out
    unsigned long started;
    struct FileLock *lock;  // the tree's lock, held from the start of the walk
};

// Takes the tree's lock (waiting at most waitMilliseconds; without it the
// pair is still written, as a system that refuses locks allows, unless
// lockRequired) and opens the new TreeFile. false, with nothing held, when
// it cannot be created or the lock is required and not had.
bool beginInfoPair(TreePair *pair, unsigned long waitMilliseconds, bool lockRequired = false);

// Writes the line path to the new TreeFile and gives its index, for
// infoPairSetTime once the directory has been listed (DIR_TIME_NONE until
// then; line -1 is the root).
int infoPairLine(TreePair *pair, const char *path);
void infoPairSetTime(TreePair *pair, int line, DirTime time);

// Puts the new TreeFile and its side file in place as one pair and gives
// the lock up. false when they could not be written (the old pair stays).
bool commitInfoPair(TreePair *pair);

// The same for every build: where there is no side file (HOP_TREE_INFO off)
// the pair is the TreeFile alone, written to its temporary file and put in
// place whole at the commit.
inline bool beginTreePair(TreePair *pair, unsigned long waitMilliseconds)
{
    if constexpr (HOP_TREE_INFO)
        return beginInfoPair(pair, waitMilliseconds);
    pair->failed = false;
    pair->tree = openTextFile(dataFiles.treeFilePath, FileMode::replace);
    return pair->tree != nullptr;
}

inline int treePairLine(TreePair *pair, const char *path)
{
    if constexpr (HOP_TREE_INFO)
        return infoPairLine(pair, path);
    if (printFile(pair->tree, "%s\n", path) != 0)
        pair->failed = true;
    return -1;
}

inline void treePairSetTime(TreePair *pair, int line, DirTime time)
{
    if constexpr (HOP_TREE_INFO)
        infoPairSetTime(pair, line, time);
}

inline bool commitTreePair(TreePair *pair)
{
    if constexpr (HOP_TREE_INFO)
        return commitInfoPair(pair);
    // The old TreeFile stays, and the run ends, when the new one is not whole.
    finishDataFile(pair->tree, pair->failed, "Can't create \"%s\".", dataFiles.treeFilePath,
                   STATUS_TREE_CREATE);
    return true;
}

// Drops the new pair unwritten (the old one stays) and gives the lock up.
void discardTreePair(TreePair *pair);

// Whether the tree's lock is held by another process now (a refresh runs).
bool treeLockBusy();

// The tree's lock, waited for at most waitMilliseconds; nullptr when it
// cannot be had in time.
struct FileLock *lockTree(unsigned long waitMilliseconds);
