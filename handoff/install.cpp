// Install: the ConfigFile and the LauncherBatch.
#include "handoff/install.h"

#include "frontend/fatal.h"
#include "frontend/options.h"
#include "frontend/run_state.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool equalsIgnoringCase(const char *a, const char *b)
{
    while (*a && upperAscii(*a) == upperAscii(*b)) {
        a++;
        b++;
    }
    return !*a && !*b;
}

bool isOptionWord(const char *word)
{
    return word[0] == runState.switchChar || (runState.switchChar == '/' && word[0] == '-');
}

// The forms in which the parser accepts the install option.
bool isInstallWord(const char *word)
{
    return isOptionWord(word) &&
           (equalsIgnoringCase(word + 1, "install") || equalsIgnoringCase(word + 1, "inst"));
}

// A path that cmd.exe would split or expand is quoted, with '%' doubled.
bool needsQuotes(const char *path)
{
    for (const char *p = path; *p; p++)
        if (*p == ' ' || *p == '&' || *p == '^' || *p == '(' || *p == ')' || *p == '%')
            return true;
    return false;
}

// Writes the first length characters of path (then suffix) as one batch word.
int writeBatchPath(TextFile *file, const char *path, int length, const char *suffix)
{
    char word[HOP_PATH_SIZE + 16];
    if (formatText(word, static_cast<int>(sizeof word), "%.*s%s", length, path, suffix) >=
        static_cast<int>(sizeof word))
        return 1;
    if (!needsQuotes(word))
        return writeText(file, word);
    int failed = writeText(file, "\"");
    for (const char *p = word; *p; p++) {
        char one[2] = {*p, '\0'};
        failed |= writeText(file, *p == '%' ? "%%" : one);
    }
    return failed | writeText(file, "\"");
}

constexpr const char *BATCH_PARAMETERS = " %1 %2 %3 %4 %5 %6 %7 %8 %9\n";

} // namespace

void writeConfigFile(int argc, char **argv)
{
    if (findRequest(OPT_SEARCH_KEY))
        fatalError("No search key may be specified when installing", "", STATUS_INSTALL_KEY);
    TextFile *file = openTextFile(dataFiles.configFilePath, FileMode::replace);
    if (!file)
        fatalError("Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
    if (runState.verbosity < 1)
        putLine("hop: Creating new hop.cfg");
    int failed = 0;
    int installSeen = 0;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (isInstallWord(word)) {
            installSeen = 1;
            continue;
        }
        if (isOptionWord(word) && i > installSeen + 1)
            failed |= writeText(file, "\n");
        failed |= printFile(file, "%s ", word);
    }
    if (argc > 2)
        failed |= writeText(file, "\n");
    if (failed) {
        discardTextFile(file);
        fatalError("Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
    }
    if (closeTextFile(file) != 0)
        fatalError("Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
}

void writeLauncherBatch()
{
    TextFile *file = openTextFile("hop.bat", FileMode::write);
    if (!file)
        fatalError("Attempt to create \"hop.bat\" failed.", "", STATUS_LAUNCHER_BATCH);
    if (runState.verbosity < 1)
        putLine("hop: Creating new hop.bat in current working directory.");
    const char *program = dataFiles.programPath;
    int length = textLength(program);
    int failed = 0;
    if (HOP_DOS_BUILD) {
        int version = getDosVersion();
        failed |= writeText(file, version < 303 ? "echo off\n" : "@echo off\n");
    } else {
        failed |= writeText(file, "@echo off\n");
    }
    failed |= writeText(file, "if not \"Windows_NT\"==\"%OS%\" goto DOS\n");
    if (HOP_DOS_BUILD)
        failed |= writeBatchPath(file, program, length >= 4 ? length - 4 : 0, "i386.exe");
    else
        failed |= writeBatchPath(file, program, length, "");
    failed |= writeText(file, BATCH_PARAMETERS);
    failed |= writeText(file, "goto Do\n:DOS\n");
    if (HOP_DOS_BUILD)
        failed |= writeBatchPath(file, program, length, "");
    else
        failed |= writeBatchPath(file, program, length >= 8 ? length - 8 : 0, ".exe");
    failed |= writeText(file, BATCH_PARAMETERS);
    failed |= writeText(file, ":Do\n");
    failed |= writeBatchPath(file, dataFiles.resultBatchPath, textLength(dataFiles.resultBatchPath), "");
    failed |= writeText(file, "\n");
    if (closeTextFile(file) != 0 || failed)
        fatalError("Attempt to create \"hop.bat\" failed.", "", STATUS_LAUNCHER_BATCH);
}
