// The directory scan: lists each directory by its full path, so the walk
// never moves the process's current directory, and streams the lines to the
// TreeFile as it finds them.
#include "treedb/tree_file.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

namespace {

// Longest path that a TreeFile line may hold: the line and its newline must
// fit the search run's line buffer.
constexpr int TREE_PATH_MAX = HOP_LINE_SIZE - 2;

} // namespace

bool scanDirectory(TextFile *out, char *runningPath)
{
    int length = textLength(runningPath);
    char pattern[HOP_PATH_SIZE];
    if (formatText(pattern, HOP_PATH_SIZE, "%s%c%s", runningPath, runState.separator,
                   HOP_ALL_ENTRIES) >= HOP_PATH_SIZE)
        return true;  // cannot be listed: not descended
    bool written = true;
    DirEntry entry;
    if (findFirstEntry(pattern, &entry) == 0) {
        do {
            if (entry.name[0] == '.' || !(entry.attributes & ATTR_DIRECTORY))
                continue;
            int nameLength = textLength(entry.name);
            if (length + 1 + nameLength > TREE_PATH_MAX)
                continue;
            runningPath[length] = runState.separator;
            for (int i = 0; i <= nameLength; i++)
                runningPath[length + 1 + i] = entry.name[i];
            if (printFile(out, "%s\n", runningPath) != 0)
                written = false;
            if (!(entry.attributes & ATTR_REPARSE_POINT) && !scanDirectory(out, runningPath))
                written = false;
            runningPath[length] = '\0';
        } while (findNextEntry(&entry) == 0);
    }
    endFind(&entry);
    return written;
}

void rescanTree()
{
    if (runState.verbosity < 1)
        putLine("hop: Rescanning directory structure.");
    TextFile *out = openTextFile(dataFiles.treeFilePath, FileMode::replace);
    if (!out)
        fatalError("Can't create \"%s\".", dataFiles.treeFilePath, STATUS_TREE_CREATE);
    char runningPath[HOP_PATH_SIZE];
    copyText(runningPath, HOP_PATH_SIZE, runState.driveSpec);
    bool written = scanDirectory(out, runningPath);
    runState.rescanned = 1;
    finishDataFile(out, !written, "Can't create \"%s\".", dataFiles.treeFilePath,
                   STATUS_TREE_CREATE);
}
