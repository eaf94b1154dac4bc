// Install: the ConfigFile and the LauncherBatch hop.bat (the shell files
// that the POSIX build writes instead are in shell_text.cpp).
#include "handoff/install.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "handoff/change_dir.h"
#include "handoff/launcher_lookup.h"
#include "handoff/shell_text.h"
#include "platform/hopconf.h"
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

// The first length characters of path, then suffix, as a batch file names
// them (batchPathFor). false when they do not fit.
bool launcherPath(BatchPath *out, const char *path, int length, const char *suffix)
{
    char text[HOP_PATH_SIZE];
    return formatText(text, static_cast<int>(sizeof text), "%.*s%s", length, path, suffix) <
               static_cast<int>(sizeof text) &&
           batchPathFor(out, text);
}

// Writes the first length characters of path (then suffix) as one batch word,
// for COMMAND.COM or cmd.exe. A path that neither their code page nor a
// short name can spell is left in UTF-8: no program runs from there under
// DOS. Non-zero when it does not fit or a write failed.
int writeBatchPath(TextFile *file, const char *path, int length, const char *suffix)
{
    BatchPath word;
    if (!launcherPath(&word, path, length, suffix))
        return 1;
    return writeBatchWord(file, word.text, needsQuotes(word.text));
}

constexpr const char *PROGRAM_VARIABLE = "HOPPROGRAM";

// The Windows NT program's path, whose line a loop may run again: a path
// in UTF-8 is read once, between a switch to code page 65001 and one back,
// into PROGRAM_VARIABLE, which the program's line names instead.
int writeProgramVariable(TextFile *file, const BatchPath &program)
{
    if (!program.utf8)
        return 0;
    int failed = printFile(file, "chcp 65001 >nul\nset \"%s=", PROGRAM_VARIABLE);
    failed |= writeBatchWord(file, program.text, false);
    return failed | printFile(file, "\"\nchcp %d >nul\n", program.codePage);
}

int writeProgramWord(TextFile *file, const BatchPath &program)
{
    if (program.utf8)
        return printFile(file, "\"%%%s%%\"", PROGRAM_VARIABLE);
    return writeBatchWord(file, program.text, needsQuotes(program.text));
}

constexpr const char *BATCH_PARAMETERS = " %1 %2 %3 %4 %5 %6 %7 %8 %9\n";

// The variable in which hop.bat keeps the program's status under Windows NT
// while it runs the ResultBatch, to end with it.
constexpr const char *STATUS_VARIABLE = "HOPSTATUS";

// The suffix that turns the program's name into the other build's: upper
// when the program's own extension is in upper case (DOS gives its name so:
// C:\TOOLS\HOP.EXE names C:\TOOLS\HOPI386.EXE), else lower.
const char *siblingSuffix(const char *program, const char *lower, const char *upper)
{
    int total = textLength(program);
    if (total < 3)
        return lower;
    for (const char *c = program + total - 3; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            return lower;
    return upper;
}

} // namespace

void writeConfigFile(int argc, char **argv, bool searchKeyGiven)
{
    if (searchKeyGiven)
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
        bool ofOptionWord = isOptionWord(word);
        if (const char *rest = afterInstallWord(word)) {
            if (!*rest)
                continue;
            word = rest;  // options run on after the install option
        }
        if (isOptionWord(word) && written)
            failed |= writeText(file, "\n");
        // A key or an option's argument that holds a blank, a tab or a
        // double quote is written as the parser reads it back whole: in
        // double quotes, each of its own doubled. An option word, and what
        // follows the install option in one, goes as it is: its blanks
        // separate words (the parser refuses one that holds a double quote).
        bool quoted = false;
        for (const char *c = word; *c && !ofOptionWord; c++)
            quoted = quoted || *c == ' ' || *c == '\t' || *c == '"';
        if (quoted) {
            failed |= writeText(file, "\"");
            for (const char *c = word; *c; c++) {
                const char one[] = {*c, '\0'};
                failed |= writeText(file, *c == '"' ? "\"\"" : one);
            }
            failed |= writeText(file, "\" ");
        } else {
            failed |= printFile(file, "%s ", word);
        }
        written = 1;
    }
    if (argc > 2)
        failed |= writeText(file, "\n");
    finishDataFile(file, failed, "Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
}

void writeLauncherBatch(OptionLister options)
{
    if (HOP_SHELL_SCRIPTS) {
        writeShellFiles(options);
        return;
    }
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
    BatchPath ntProgram{};
    if (HOP_DOS_BUILD ? !launcherPath(&ntProgram, program, length >= 4 ? length - 4 : 0,
                                      siblingSuffix(program, "i386.exe", "I386.EXE"))
                      : !launcherPath(&ntProgram, program, length, ""))
        failed = 1;
    else
        failed |= writeProgramVariable(file, ntProgram);
    // Windows NT: each call gets a ResultBatch of its own in %TEMP%, which
    // the program creates new; when another call has that name, the program
    // ends at once with a status that sends hop.bat round again, and the
    // status goes into the next name. No setlocal: its endlocal would take
    // the change of directory back. The program's status is kept while the
    // ResultBatch runs and ends hop.bat (exit /b), so that %ERRORLEVEL%,
    // "if errorlevel", && and || see it; its variable is cleared on that
    // last line, which cmd.exe expands before it runs.
    failed |= printFile(file, ":Name\nset \"%s=%%TEMP%%\\%s%%RANDOM%%-%%ERRORLEVEL%%.bat\"\n",
                        RUN_BATCH_VARIABLE, RUN_BATCH_PREFIX);
    failed |= writeProgramWord(file, ntProgram);
    failed |= writeText(file, BATCH_PARAMETERS);
    failed |= printFile(file, "if errorlevel %d if not errorlevel %d goto Name\n", EXIT_NAME_TAKEN,
                        EXIT_NAME_TAKEN + EXIT_NAME_TAKEN_COUNT);
    failed |= printFile(file, "set %s=%%ERRORLEVEL%%\n", STATUS_VARIABLE);
    failed |= printFile(file, "if exist \"%%%s%%\" call \"%%%s%%\"\n", RUN_BATCH_VARIABLE,
                        RUN_BATCH_VARIABLE);
    failed |= printFile(file, "if exist \"%%%s%%\" del \"%%%s%%\"\n", RUN_BATCH_VARIABLE,
                        RUN_BATCH_VARIABLE);
    failed |= printFile(file, "set %s=\n", RUN_BATCH_VARIABLE);
    if (ntProgram.utf8)
        failed |= printFile(file, "set %s=\n", PROGRAM_VARIABLE);
    failed |= printFile(file, "set %s=& exit /b %%%s%%\n", STATUS_VARIABLE, STATUS_VARIABLE);
    // DOS (COMMAND.COM of DOS 2 and later): hop.exe changes directory
    // itself and leaves dohop.bat empty; COMMAND.COM goes on to it without
    // coming back, and the errorlevel stays hop.exe's.
    failed |= writeText(file, ":DOS\n");
    if (HOP_DOS_BUILD)
        failed |= writeBatchPath(file, program, length, "");
    else
        failed |= writeBatchPath(file, program, length >= 8 ? length - 8 : 0,
                                 siblingSuffix(program, ".exe", ".EXE"));
    failed |= writeText(file, BATCH_PARAMETERS);
    failed |= writeBatchPath(file, dataFiles.resultBatchPath, textLength(dataFiles.resultBatchPath), "");
    failed |= writeText(file, "\n");
    if (closeTextFile(file) != 0 || failed)
        fatalError("Attempt to create \"hop.bat\" failed.", "", STATUS_LAUNCHER_BATCH);
    char here[HOP_PATH_SIZE];
    if (!HOP_DOS_BUILD && getWorkingDirectory(here, HOP_PATH_SIZE))
        warnIfLauncherShadowed(here);  // COMMAND.COM starting hop.exe is no harm
}
