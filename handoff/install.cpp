// Install: the ConfigFile and the LauncherBatch.
#include "handoff/install.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/options.h"
#include "handoff/change_dir.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

namespace {

bool isOptionWord(const char *word)
{
    return word[0] == runState.switchChar || (runState.switchChar == '/' && word[0] == '-');
}

// For a word that begins with the install option in a form the parser
// accepts, the rest of the word after it and any white space: empty for the
// bare option, "/q" for "/install/q" (which the parser reads as /install,
// then /q). Nothing when the word does not begin with the install option.
const char *afterInstallWord(const char *word)
{
    if (!isOptionWord(word))
        return nullptr;
    const char *rest = nullptr;
    if (startsWithIgnoringCase(word + 1, "install", 7))
        rest = word + 8;
    else if (startsWithIgnoringCase(word + 1, "inst", 4) && (!word[5] || isWhiteSpace(word[5])))
        rest = word + 5;
    while (rest && isWhiteSpace(*rest))
        rest++;
    return rest;
}

// A path that cmd.exe would split or expand is written quoted.
bool needsQuotes(const char *path)
{
    for (const char *p = path; *p; p++)
        if (*p == ' ' || *p == '&' || *p == '^' || *p == '(' || *p == ')' || *p == '%')
            return true;
    return false;
}

// Writes the first length characters of path (then suffix) as one batch word.
// The word is written in the code page in which the command interpreter
// reads hop.bat; a path that has no form there fails the install.
int writeBatchPath(TextFile *file, const char *path, int length, const char *suffix)
{
    char text[HOP_PATH_SIZE + 16];
    char word[HOP_PATH_SIZE + 16];
    if (formatText(text, static_cast<int>(sizeof text), "%.*s%s", length, path, suffix) >=
            static_cast<int>(sizeof text) ||
        !toBatchText(word, static_cast<int>(sizeof word), text))
        return 1;
    return writeBatchWord(file, word, needsQuotes(word));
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
    int written = 0;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        if (const char *rest = afterInstallWord(word)) {
            if (!*rest)
                continue;
            word = rest;  // options run on after the install option
        }
        if (isOptionWord(word) && written)
            failed |= writeText(file, "\n");
        failed |= printFile(file, "%s ", word);
        written = 1;
    }
    if (argc > 2)
        failed |= writeText(file, "\n");
    finishDataFile(file, failed, "Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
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
