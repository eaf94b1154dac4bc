// The search run: one or two passes over the TreeFile, with at most one
// rebuild per run.
#include "treedb/search.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "handoff/change_dir.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/text.h"
#include "treedb/tree_file.h"
#include "treedb/tree_pass.h"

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

void runSearch(const char *searchKey, const char *currentDirectory)
{
    for (;;) {
        runState.directoryChanged = 0;
        int pastCurrent = 0;
        resetMatchState();

        TextFile *file = openTreeFile();
        if (searchKey[0] == runState.separator || searchKey[0] == '.') {
            closeTextFile(file);
            changeDirectory(searchKey, 1);
            return;
        }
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

        if (!pastCurrent) {
            if (runState.rescanned || runState.noRescan)
                fatalError("The current working directory can't be found.", "",
                           STATUS_NO_CURRENT_DIR);
            rescanTree();
            continue;
        }
        if (!isEmptyText(matchState.candidatePath))
            changeDirectory(matchState.candidatePath, 0);
        if (runState.directoryChanged)
            return;
        if (!runState.noRescan && !runState.rescanned) {
            rescanTree();
            continue;
        }
        fatalError("No match found for \"%s\".", searchKey, STATUS_NO_MATCH);
    }
}
