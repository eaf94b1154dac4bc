// The directory scan: lists each directory by its full path, so the walk
// never moves the process's current directory, and streams the lines to the
// TreeFile as it finds them.
#include "treedb/tree_file.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/skip_list.h"
#include "treedb/text.h"
#include "treedb/tree_info.h"

namespace {

// Longest path that a TreeFile line may hold: the line and its newline must
// fit the search run's line buffer.
constexpr int TREE_PATH_MAX = HOP_LINE_SIZE - 2;

} // namespace

// Whether a listed entry gets a TreeFile line below the parent parentPath
// of parentLength characters: a directory, not "." or "..", whose name
// holds no line end (possible on POSIX) and does not begin with '.' unless
// the hidden list names it, and whose full path fits a line.
bool entryHasLine(const char *parentPath, int parentLength, const char *name,
                  unsigned attributes)
{
    if (!(attributes & ATTR_DIRECTORY))
        return false;
    int length = 0;
    for (; name[length]; length++)
        if (name[length] == '\n' || name[length] == '\r')
            return false;
    if (parentLength + 1 + length > TREE_PATH_MAX)
        return false;
    if (name[0] != '.')
        return true;
    if (length <= 2 && name[length - 1] == '.')
        return false;  // "." or ".."
    if (HOP_DOS_BUILD || hiddenList.count == 0)
        return false;
    char path[HOP_PATH_SIZE];
    formatText(path, HOP_PATH_SIZE, "%s%c%s", parentPath, runState.separator, name);
    return isSkipped(hiddenList, path, runState.separator);
}

namespace {

// The progress line of a rescan on the console: the drive (or the tree's
// root) and the number of directories found so far, redrawn in place a few
// times a second.
constexpr unsigned long PROGRESS_INTERVAL = 250;  // milliseconds between redraws

struct ScanProgress {
    bool shown;             // messages are on and standard output is a console
    const char *place;      // the drive ("C:"), or the tree's root where there are none
    int directories;        // lines written so far
    unsigned long drawnAt;  // clock reading of the last redraw
};

ScanProgress progress;

// Draws the line again from its start; end is "\n" for the last time.
void drawProgress(const char *end)
{
    char text[HOP_PATH_SIZE + 40];
    formatText(text, static_cast<int>(sizeof text),
               HOP_DRIVE_LETTERS ? "\rhop: Directories on %s %d%s" : "\rhop: Directories in the tree %s: %d%s",
               progress.place, progress.directories, end);
    putPartialLine(text);
    progress.drawnAt = clockMilliseconds();
}

// Counts a line written; redraws the progress line when its time has come.
void countDirectory()
{
    progress.directories++;
    if (progress.shown && clockMilliseconds() - progress.drawnAt >= PROGRESS_INTERVAL)
        drawProgress("");
}

} // namespace

bool scanDescendsInto(const char *parentPath, const char *name, unsigned attributes)
{
    int parentLength = textLength(parentPath);
    if (!entryHasLine(parentPath, parentLength, name, attributes) ||
        (attributes & ATTR_REPARSE_POINT))
        return false;
    // The path must leave room for the listing's pattern below it.
    char path[HOP_PATH_SIZE];
    if (formatText(path, HOP_PATH_SIZE, "%s%c%s", parentPath, runState.separator, name) +
            1 + textLength(HOP_ALL_ENTRIES) >= HOP_PATH_SIZE)
        return false;
    return !isSkipped(skipList, path, runState.separator);
}

bool scanDirectory(TreePair *pair, char *runningPath, int selfLine)
{
    int length = textLength(runningPath);
    // Used only to start the listing, so one buffer serves every level of
    // the walk, which the stack then does not hold once a level.
    static char pattern[HOP_PATH_SIZE];
    if (formatText(pattern, HOP_PATH_SIZE, "%s%c%s", runningPath, runState.separator,
                   HOP_ALL_ENTRIES) >= HOP_PATH_SIZE)
        return true;  // cannot be listed: not descended
    DirEntry entry;
    if constexpr (HOP_TREE_INFO)
        entry.listedTime = DIR_TIME_ASK;  // a listing that tells no time: asked for afterwards
    int listed = findFirstEntry(pattern, &entry);
    treePairSetTime(pair, selfLine, entry.listedTime);
    if (listed == 0) {
        do {
            if (!entryHasLine(runningPath, length, entry.name, entry.attributes))
                continue;
            bool descend = scanDescendsInto(runningPath, entry.name, entry.attributes);
            int nameLength = textLength(entry.name);
            runningPath[length] = runState.separator;
            for (int i = 0; i <= nameLength; i++)
                runningPath[length + 1 + i] = entry.name[i];
            int line = treePairLine(pair, runningPath);
            countDirectory();
            if (descend)
                scanDirectory(pair, runningPath, line);
            runningPath[length] = '\0';
        } while (findNextEntry(&entry) == 0);
    }
    endFind(&entry);
    return !pair->failed;
}

namespace {

// The longest that a rescan waits for another one (or a refresh) to end.
constexpr unsigned long TREE_LOCK_WAIT_MS = 30UL * 60 * 1000;

// Whether standard error shows a person the first-scan and root lines.
bool tellsTerminal()
{
    return !HOP_DRIVE_LETTERS && runState.verbosity < 1 && standardErrorIsConsole();
}

// Whether the TreeFile was scanned from another root than this run's (a
// changed HOPROOT): the side file says so; without one, a first line that
// lies outside the root does. root is set to the root it names.
bool treeOfOtherRoot(char *root)
{
    root[0] = '\0';
    TreeInfo info;
    readTreeInfo(&info);
    const char *now = currentTreeRoot();
    if (info.held) {
        copyText(root, HOP_PATH_SIZE, info.root);
        return compareNames(info.root, now) != 0;
    }
    TextFile *file = openTextFile(dataFiles.treeFilePath, FileMode::read);
    if (!file)
        return false;
    char line[HOP_LINE_SIZE];
    bool other = false;
    if (readTextLine(file, line, HOP_LINE_SIZE)) {
        const char *treeRoot = getTreeRoot();
        int length = textLength(treeRoot);
        other = length > 0 && (comparePrefixByCase(line, treeRoot, length) != 0 ||
                               line[length] != runState.separator);
    }
    closeTextFile(file);
    return other;
}

bool treeRootChecked = false;

} // namespace

void rescanTree()
{
    if (runState.verbosity < 1 &&
        (!outputAskedOnly() || runState.requestedVerbosity == 0 || standardOutputIsConsole()))
        putLine("hop: Rescanning directory structure.");
    const char *root = getTreeRoot();
    if constexpr (!HOP_DRIVE_LETTERS)
        if (root && tellsTerminal() && !fileExists(dataFiles.treeFilePath))
            printErr(root[0] ? "hop: First scan of the tree, from %s (HOPROOT): only the directories below it.\n"
                             : "hop: First scan of the tree, from %s: all of it. HOPROOT=DIR narrows the scan to DIR.\n",
                     root[0] ? root : "/");
    TreePair pair;
    if (!beginTreePair(&pair, TREE_LOCK_WAIT_MS))
        fatalError("Can't create \"%s\".", dataFiles.treeFilePath, STATUS_TREE_CREATE);
    char runningPath[HOP_PATH_SIZE];
    copyText(runningPath, HOP_PATH_SIZE, root ? root : runState.driveSpec);
    progress = ScanProgress{runState.verbosity < 1 && standardOutputIsConsole(),
                            root ? (root[0] ? root : "/") : runState.driveSpec, 0, 0};
    if (progress.shown)
        drawProgress("");
    beginListAhead(scanDescendsInto);
    scanDirectory(&pair, runningPath, -1);
    endListAhead();
    if (progress.shown)
        drawProgress("\n");
    progress.shown = false;
    runState.rescanned = 1;
    if constexpr (HOP_TREE_INFO)
        treeRootChecked = true;
    if (!commitTreePair(&pair))
        fatalError("Can't create \"%s\".", dataFiles.treeFilePath, STATUS_TREE_CREATE);
    // What runs that were killed left of the data files' replacements goes
    // with a rescan, so that a search lists no folder for them (DOS runs one
    // program at a time and names them for none).
    if constexpr (!HOP_DOS_BUILD) {
        const char *const replaced[] = {dataFiles.treeFilePath, dataFiles.backFilePath,
                                        dataFiles.useFilePath, dataFiles.homeFilePath,
                                        dataFiles.configFilePath};
        removeStaleReplacements(replaced, sizeof replaced / sizeof replaced[0]);
    }
}

TextFile *openTreeFile()
{
    if constexpr (HOP_TREE_INFO) {
        if (!treeRootChecked && !runState.rescanned && getTreeRoot()) {
            treeRootChecked = true;
            char recorded[HOP_PATH_SIZE];
            if (treeOfOtherRoot(recorded)) {
                if (tellsTerminal() && !isEmptyText(recorded))
                    printErr("hop: The tree was scanned from %s; scanning it from %s now.\n", recorded,
                             currentTreeRoot());
                rescanTree();
            }
        }
    }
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
