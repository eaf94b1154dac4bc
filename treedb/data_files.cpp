// The locations of the ResultBatch, ConfigFile, HomeFile, BackFile, UseFile
// and TreeFiles, and the earlier build's data files taken in when the data
// directory has moved from beside the program.
#include "treedb/data_files.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/text.h"

DataFiles dataFiles;

namespace {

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
    if (!isAbsolutePath(work)) {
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

// Copies the file from into to, which is put in place whole. A file that
// cannot be copied whole (a line holding a NUL byte, a failed write) leaves
// to as it was, and so does one that another run has written meanwhile.
void copyDataFile(const char *from, const char *to)
{
    TextFile *in = openTextFile(from, FileMode::read);
    if (!in)
        return;
    TextFile *out = openTextFile(to, FileMode::replace);
    if (!out) {
        closeTextFile(in);
        return;
    }
    char line[HOP_LINE_SIZE];
    int length;
    bool failed = false;
    while (!failed && readTextLine(in, line, HOP_LINE_SIZE, &length))
        failed = textLength(line) != length || writeText(out, line) != 0;
    closeTextFile(in);
    if (failed || fileExists(to))  // another run wrote its own meanwhile: that one stays
        discardTextFile(out);
    else
        closeTextFile(out);
}

// Copies the file named by the data file path to, from the directory
// (drive, dir) of an earlier build, when the data directory lacks it.
void adoptFile(const char *drive, const char *dir, const char *to)
{
    char from[HOP_PATH_SIZE];
    if (!isEmptyText(to) && !fileExists(to) &&
        makePath(from, HOP_PATH_SIZE, drive, dir, lastComponent(to), "") == 0 && fileExists(from))
        copyDataFile(from, to);
}

// The data files that an earlier build kept beside the program, in its
// directory, and that the data directory lacks: copied in (adoptFile), the
// TreeFile of every drive found there included.
void adoptEarlierFiles()
{
    DataFiles &files = dataFiles;
    char drive[HOP_PATH_SIZE];
    char dir[HOP_PATH_SIZE];
    char pattern[HOP_PATH_SIZE];
    if (splitPath(files.programPath, drive, dir, nullptr, nullptr) != 0 ||
        makePath(pattern, HOP_PATH_SIZE, drive, dir, "dirtree", "*") != 0)
        return;
    const char *kept[] = {files.configFilePath, files.homeFilePath, files.backFilePath,
                          files.useFilePath};
    for (const char *path : kept)
        adoptFile(drive, dir, path);
    char to[HOP_PATH_SIZE];
    int treeLength = textLength(files.treeFilePath);
    if (copyText(to, HOP_PATH_SIZE, files.treeFilePath) != 0 || treeLength == 0)
        return;
    DirEntry entry;
    if (findFirstEntry(pattern, &entry) == 0) {
        do {
            char letter = textLength(entry.name) == 9 ? upperAscii(entry.name[8]) : '\0';
            if (letter >= 'A' && letter <= 'Z' && startsWithIgnoringCase(entry.name, "dirtree.", 8) &&
                !(entry.attributes & ATTR_DIRECTORY)) {
                to[treeLength - 1] = letter;
                adoptFile(drive, dir, to);
            }
        } while (findNextEntry(&entry) == 0);
    }
    endFind(&entry);
}

} // namespace

void buildDataFilePaths(const char *programWord)
{
    DataFiles &files = dataFiles;
    files.programPath[0] = files.resultBatchPath[0] = files.configFilePath[0] = '\0';
    files.treeFilePath[0] = files.homeFilePath[0] = files.backFilePath[0] = '\0';
    files.useFilePath[0] = files.useLockPath[0] = '\0';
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

    files.madeDataDirectory[0] = '\0';
    const char *value = getEnvValue("HOPDATADIR");
    if (HOP_DATA_DIR_ABSOLUTE && value) {
        if (isEmptyText(value))
            value = nullptr;  // set but empty: as if unset
        else if (!isAbsolutePath(value))
            fatalError("HOPDATADIR must be an absolute path, not \"%s\".", value, STATUS_DATA_DIR);
    }
    bool moved = false;  // from the program's directory, where an earlier build kept them
    if (!value) {
        value = getDefaultDataDirectory();
        if constexpr (HOP_DATA_FILES_MOVE) {
            moved = value != nullptr;
            if (moved && defaultDataDirectoryMade())
                copyText(files.madeDataDirectory, HOP_PATH_SIZE, value);
        }
    }
    // dohop.bat of a run started without hop.bat (install among them) goes
    // to the data directory when it cannot be written beside the program.
    bool batchMoves = false;
    if constexpr (HOP_RESULT_BATCH)
        batchMoves = value && !files.runBatchIsOwn && programDirectoryRefusesWrites();
    if (value && !dataDirectoryOf(value, drive, dir))
        return;
    if (isEmptyText(dir))
        return;
    makePath(files.configFilePath, HOP_PATH_SIZE, drive, dir, "hop", "cfg");
    makePath(files.homeFilePath, HOP_PATH_SIZE, drive, dir, "home", "hop");
    makePath(files.backFilePath, HOP_PATH_SIZE, drive, dir, "back", "hop");
    makePath(files.useFilePath, HOP_PATH_SIZE, drive, dir, "use", "hop");
    makePath(files.useLockPath, HOP_PATH_SIZE, drive, dir, "use", "lck");
    if (!HOP_DRIVE_LETTERS)
        makePath(files.treeFilePath, HOP_PATH_SIZE, drive, dir, "dirtree", "");
    else if (makePath(files.treeFilePath, HOP_PATH_SIZE, drive, dir, "dirtree", "x") == 0)
        files.treeFilePath[textLength(files.treeFilePath) - 1] =
            static_cast<char>(64 + runState.startDrive);
    if (batchMoves)
        makePath(files.runBatchPath, HOP_PATH_SIZE, drive, dir, "dohop", "bat");
    if constexpr (HOP_DATA_FILES_MOVE)
        if (moved)
            adoptEarlierFiles();
}

void reportMadeDataDirectory()
{
    if (!isEmptyText(dataFiles.madeDataDirectory) && runState.verbosity < 1)
        printOut("hop: The program's folder cannot be written: the data files are kept in %s.\n",
                 dataFiles.madeDataDirectory);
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
