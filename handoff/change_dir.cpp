// Directory change and the ResultBatch and BackFile formats.
#include "handoff/change_dir.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

namespace {

void writeBackFile()
{
    TextFile *file = openTextFile(dataFiles.backFilePath, FileMode::replace);
    if (!file)
        fatalError("Couldn't create \"%s\".", dataFiles.backFilePath, STATUS_BACK_CREATE);
    int failed = printFile(file, "%s\n", dataFiles.startDirectory);
    finishDataFile(file, failed, "Couldn't create \"%s\".", dataFiles.backFilePath,
                   STATUS_BACK_CREATE);
}

// The ResultBatch lines for path: the drive line, then cd "PATH", so that a
// directory whose name holds & ^ ( ) % or blanks is entered and nothing
// else runs. A path in UTF-8 is read between a switch to code page 65001
// and one back.
int writeResultLines(TextFile *file, const BatchPath &path)
{
    int failed = 0;
    if (runState.explicitDrive != 0)
        failed |= printFile(file, "%s\n", runState.driveSpec);
    else if (driveLetterOf(path.text))
        failed |= printFile(file, "%c:\n", path.text[0]);
    if (isEmptyText(path.text))
        return failed;
    if (path.utf8)
        failed |= writeText(file, "chcp 65001 >nul\n");
    failed |= writeText(file, "cd ");
    failed |= writeBatchWord(file, path.text, true);
    failed |= writeText(file, "\n");
    if (path.utf8)
        failed |= printFile(file, "chcp %d >nul\n", path.codePage);
    return failed;
}

// The file exists from start-up on (startResultBatch), so no other call can
// take its name meanwhile.
void writeResultBatch(const BatchPath &path)
{
    TextFile *file = openTextFile(dataFiles.runBatchPath, FileMode::write);
    if (!file)
        fatalError("Unable to open %s.\n", dataFiles.runBatchPath, STATUS_RESULT_BATCH);
    int failed = writeResultLines(file, path);
    if (closeTextFile(file) != 0 || failed)
        fatalError("Unable to open %s.\n", dataFiles.runBatchPath, STATUS_RESULT_BATCH);
}

// The directory just entered, as the shell function is handed it: its
// absolute form, so that neither CDPATH nor a name beginning with '-' can
// change what the shell's cd does. false when it cannot be read or holds a
// line end, which the function's reading of the result would cut.
bool shellPathOf(char *out, const char *path)
{
    if (isEmptyText(path) || !getWorkingDirectory(out, HOP_PATH_SIZE))
        return false;
    for (const char *p = out; *p; p++)
        if (*p == '\n' || *p == '\r')
            return false;
    return true;
}

// A call's ResultBatch stays behind when its hop.bat was stopped before it
// deleted it (Ctrl-C answered with Y). Those beside path that nobody has
// written for a day are deleted; no run lasts that long, so none of them can
// be a live call's.
constexpr long LEFT_RESULT_BATCH_AGE = 24L * 60 * 60;

void removeLeftResultBatches(const char *path)
{
    char drive[HOP_PATH_SIZE];
    char dir[HOP_PATH_SIZE];
    char folder[HOP_PATH_SIZE];
    if (splitPath(path, drive, dir, nullptr, nullptr) == 0 &&
        makePath(folder, HOP_PATH_SIZE, drive, dir, "", "") == 0)
        removeOldFiles(folder, RUN_BATCH_PREFIX, ".bat", LEFT_RESULT_BATCH_AGE);
}

void selectDriveOf(const char *path)
{
    if (runState.explicitDrive != 0) {
        selectDrive(runState.explicitDrive);
    } else if (char letter = driveLetterOf(path)) {
        selectDrive(letter - 64);
    }
}

} // namespace

bool finishHandOff()
{
    const char *unsent = sendHandedOffDirectory();
    if (!unsent)
        return true;
    printErr("hop: Unable to hand \"%s\" to the shell.\n", unsent);
    return false;
}

int startResultBatch()
{
    const char *path = dataFiles.runBatchPath;
    if (!dataFiles.runBatchIsOwn) {
        TextFile *file = openTextFile(path, FileMode::write);
        if (!file || closeTextFile(file) != 0)
            fatalError("Unable to open %s.", path, STATUS_RESULT_BATCH);
        return 0;
    }
    removeLeftResultBatches(path);
    // The other call's file may be gone by the time it is looked for: then
    // the name is free again.
    TextFile *file = nullptr;
    for (int tries = 0; !file && tries < 3; tries++) {
        file = openTextFile(path, FileMode::create);
        if (!file && fileExists(path))
            return EXIT_NAME_TAKEN + static_cast<int>(getProcessNumber() % EXIT_NAME_TAKEN_COUNT);
    }
    if (!file || closeTextFile(file) != 0)
        fatalError("Unable to open %s.", path, STATUS_RESULT_BATCH);
    return 0;
}

namespace {

// path with each name that the code page cannot spell replaced by its short
// (8.3) name, into out of HOP_PATH_SIZE bytes: the names that it can spell
// stay as the person knows them. false when a short name cannot be read or
// the result does not fit.
bool shortFormOf(char *out, const char *path)
{
    char prefix[HOP_PATH_SIZE];
    char name[HOP_PATH_SIZE];
    char shortPath[HOP_PATH_SIZE];
    out[0] = '\0';
    int at = 0;
    while (path[at]) {
        int end = at;
        while (path[end] && path[end] != '\\' && path[end] != '/')
            end++;
        if (end - at >= HOP_PATH_SIZE || end >= HOP_PATH_SIZE)
            return false;
        formatText(name, HOP_PATH_SIZE, "%.*s", end - at, path + at);
        formatText(prefix, HOP_PATH_SIZE, "%.*s", end, path);
        const char *spelt = name;
        if (!toBatchText(shortPath, HOP_PATH_SIZE, name)) {
            if (!shortPathOf(shortPath, HOP_PATH_SIZE, prefix))
                return false;
            spelt = shortPath;
            for (const char *p = shortPath; *p; p++)
                if (*p == '\\' || *p == '/')
                    spelt = p + 1;
        }
        if (appendText(out, HOP_PATH_SIZE, spelt) != 0)
            return false;
        if (!path[end])
            break;
        if (appendText(out, HOP_PATH_SIZE, "\\") != 0)
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace

bool batchPathFor(BatchPath *out, const char *path)
{
    out->utf8 = 0;
    out->codePage = batchCodePage();
    char shortPath[HOP_PATH_SIZE];
    if (toBatchText(out->text, HOP_PATH_SIZE, path) ||
        (shortFormOf(shortPath, path) && toBatchText(out->text, HOP_PATH_SIZE, shortPath)))
        return true;
    out->utf8 = 1;
    return copyText(out->text, HOP_PATH_SIZE, path) == 0;
}

int writeBatchWord(TextFile *file, const char *text, bool quoted)
{
    int failed = quoted ? writeText(file, "\"") : 0;
    for (const char *p = text; *p;) {
        const char *run = p;
        while (*p && *p != '%')
            p++;
        if (p > run)
            failed |= printFile(file, "%.*s", static_cast<int>(p - run), run);
        if (*p == '%') {
            failed |= writeText(file, "%%");
            p++;
        }
    }
    return quoted ? failed | writeText(file, "\"") : failed;
}

void changeDirectory(const char *path, int fromUser)
{
    // The path as the shell is to read it.
    BatchPath batch;
    batch.text[0] = '\0';
    batch.utf8 = 0;
    bool entered = isEmptyText(path) || enterDirectory(path) == 0;
    if (entered && HOP_RESULT_BATCH && !runState.directMode)
        entered = batchPathFor(&batch, path);
    else if (entered && !HOP_RESULT_BATCH)
        entered = shellPathOf(batch.text, path);
    if (!entered) {
        if (fromUser || runState.rescanned || runState.noRescan)
            fatalError("Unable to change to \"%s\".", path,
                       fromUser ? STATUS_USER_DIR : STATUS_TREE_DIR);
        return;
    }
    // A step through a cycle is no new start: back still leads to where the
    // cycle began.
    if (!runState.backlogDisabled && !runState.cycleStep)
        writeBackFile();
    if (runState.directMode)
        selectDriveOf(path);
    else if (HOP_RESULT_BATCH)
        writeResultBatch(batch);
    else if (handOffDirectory(batch.text) != 0)
        fatalError("Unable to change to \"%s\".", path,
                   fromUser ? STATUS_USER_DIR : STATUS_TREE_DIR);
    runState.directoryChanged = 1;
}
