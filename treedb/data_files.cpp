// The locations of the ResultBatch, ConfigFile, HomeFile, BackFile and
// TreeFiles.
#include "treedb/data_files.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/text.h"

DataFiles dataFiles;

namespace {

bool isAbsolute(const char *path)
{
    if (!HOP_DRIVE_LETTERS)
        return path[0] == runState.separator;
    return path[0] && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// The drive and directory parts of the data directory named by value, made
// absolute; false when that cannot be done within the path size.
bool dataDirectoryOf(const char *value, char *drive, char *dir)
{
    char work[HOP_PATH_SIZE];
    if (copyText(work, HOP_PATH_SIZE, value) != 0)
        return false;
    int length = textLength(work);
    if (length == 0 || work[length - 1] != runState.separator) {
        const char separator[] = {runState.separator, '\0'};
        if (appendText(work, HOP_PATH_SIZE, separator) != 0)
            return false;
    }
    if (!isAbsolute(work)) {
        char absolute[HOP_PATH_SIZE];
        if (!absolutePath(absolute, work, HOP_PATH_SIZE))
            return false;
        copyText(work, HOP_PATH_SIZE, absolute);
        length = textLength(work);
        if (work[length - 1] != runState.separator && work[length - 1] != '/') {
            const char separator[] = {runState.separator, '\0'};
            if (appendText(work, HOP_PATH_SIZE, separator) != 0)
                return false;
        }
    }
    if (appendText(work, HOP_PATH_SIZE, "ms2.dof") != 0)
        return false;
    return splitPath(work, drive, dir, nullptr, nullptr) == 0;
}

} // namespace

void buildDataFilePaths(const char *programWord)
{
    DataFiles &files = dataFiles;
    files.programPath[0] = files.resultBatchPath[0] = files.configFilePath[0] = '\0';
    files.treeFilePath[0] = files.homeFilePath[0] = files.backFilePath[0] = '\0';
    files.runBatchPath[0] = '\0';
    files.runBatchIsOwn = 0;

    char drive[HOP_PATH_SIZE] = "";
    char dir[HOP_PATH_SIZE] = "";
    if (absolutePath(files.programPath, programWord, HOP_PATH_SIZE) &&
        splitPath(files.programPath, drive, dir, nullptr, nullptr) == 0)
        makePath(files.resultBatchPath, HOP_PATH_SIZE, drive, dir, "dohop", "bat");
    else
        files.programPath[0] = drive[0] = dir[0] = '\0';
    if (!HOP_RESULT_BATCH)
        files.resultBatchPath[0] = '\0';

    const char *own =
        HOP_RESULT_BATCH && !runState.directMode ? getEnvValue(RUN_BATCH_VARIABLE) : nullptr;
    if (own && !isEmptyText(own)) {
        files.runBatchIsOwn = 1;
        if (!absolutePath(files.runBatchPath, own, HOP_PATH_SIZE))
            files.runBatchPath[0] = '\0';
    } else {
        copyText(files.runBatchPath, HOP_PATH_SIZE, files.resultBatchPath);
    }

    const char *value = getEnvValue("HOPDATADIR");
    if (!value)
        value = getDefaultDataDirectory();
    if (value && !dataDirectoryOf(value, drive, dir))
        return;
    if (isEmptyText(dir))
        return;
    makePath(files.configFilePath, HOP_PATH_SIZE, drive, dir, "hop", "cfg");
    makePath(files.homeFilePath, HOP_PATH_SIZE, drive, dir, "home", "hop");
    makePath(files.backFilePath, HOP_PATH_SIZE, drive, dir, "back", "hop");
    if (!HOP_DRIVE_LETTERS)
        makePath(files.treeFilePath, HOP_PATH_SIZE, drive, dir, "dirtree", "");
    else if (makePath(files.treeFilePath, HOP_PATH_SIZE, drive, dir, "dirtree", "x") == 0)
        files.treeFilePath[textLength(files.treeFilePath) - 1] =
            static_cast<char>(64 + runState.startDrive);
}

void finishDataFile(TextFile *file, int failed, const char *message, const char *path,
                    int status)
{
    if (failed) {
        discardTextFile(file);
        fatalError(message, path, status);
    }
    if (closeTextFile(file) != 0)
        fatalError(message, path, status);
}
