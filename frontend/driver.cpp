// The program driver: start-up, the loop over the requested actions, and
// the hand-over to the search run.
#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/options.h"
#include "frontend/pick_list.h"
#include "handoff/change_dir.h"
#include "handoff/install.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/search.h"
#include "treedb/skip_list.h"
#include "treedb/text.h"
#include "treedb/utf8.h"
#include "treedb/word_match.h"
#include "treedb/tree_file.h"
#include "treedb/tree_refresh.h"
#include "treedb/use_file.h"
#include "treedb/use_import.h"
#include "treedb/use_list.h"

namespace {

char searchKey[HOP_PATH_SIZE];
char currentDirectory[HOP_PATH_SIZE];
char lineBuffer[HOP_LINE_SIZE];

// The search key Request: a drive prefix selects that drive (and its
// TreeFile), a trailing wildcard asks for names that merely begin with the
// key.
void takeSearchKey(const char *arg)
{
    const char *key = arg;
    int held = textLength(searchKey);
    if (held > 0) {
        // A further word (f[requent first]): a wildcard ends only the last.
        if (held + 3 > HOP_PATH_SIZE)
            fatalError("The search key is too long.", "", STATUS_KEY_TOO_LONG);
        if (runState.trailingWildcard) {
            searchKey[held++] = runState.wildcard;
            runState.trailingWildcard = 0;
        }
        searchKey[held++] = KEY_WORD_BREAK;
        searchKey[held] = '\0';
    } else if (char letter = driveLetterOf(arg)) {
        runState.driveSpec[0] = letter;
        int treeLength = textLength(dataFiles.treeFilePath);
        if (treeLength > 0)
            dataFiles.treeFilePath[treeLength - 1] = letter;
        runState.explicitDrive = letter - 64;
        if (selectDrive(runState.explicitDrive) != 0)
            fatalError("Attempt to change to drive %s failed.", runState.driveSpec, STATUS_DRIVE);
        if (!arg[2]) {
            // The change is handed on now, before the disable backlog
            // Request's turn in code order: that Request counts already.
            if (findRequest(OPT_DISABLE_BACKLOG))
                runState.backlogDisabled = 1;
            changeDirectory("", 1);
            return;
        }
        key = arg + 2;
    }
    int length = textLength(key);
    if (length > 0 && key[length - 1] == runState.wildcard) {
        runState.trailingWildcard = 1;
        length--;
    }
    // The key as matched (without its wildcard) must fit searchKey whole.
    if (held + length + 1 > HOP_PATH_SIZE)
        fatalError("The search key is too long.", "", STATUS_KEY_TOO_LONG);
    for (int i = 0; i < length; i++)
        searchKey[held + i] = key[i];
    searchKey[held + length] = '\0';
}

// With f[requent first] in effect, a change that back or home made counts as
// a visit of the directory now entered (a search records its own landing);
// in tree order hop writes no UseFile of its own accord. Back and home come
// before f[requent first] in code order, so its Request is looked for.
void recordVisit()
{
    char entered[HOP_PATH_SIZE];
    if (!runState.directoryChanged || !rankingRequested() ||
        !getWorkingDirectory(entered, HOP_PATH_SIZE))
        return;
    UseUpdate update{};
    update.visit = entered;
    updateUseFile(update);
}

// The whole form of the option table's entry of code, as messages name it
// ("-define home PATH"). Newly allocated.
char *longFormOfCode(int code)
{
    const OptionSpec *option = optionTable + 1;
    while (option->pattern[0] && option->code != code)
        option++;
    return optionLongForm(option, runState.switchChar);
}

// Ends the run for a HomeFile that is not there, in a Unix tool's words
// where the build speaks them: no home was ever defined, and the option that
// defines one.
void failMissingHome(const char *path)
{
    if (HOP_UNIX_WORDS && !fileExists(path)) {
        char message[HOP_PATH_SIZE + 100];
        formatText(message, static_cast<int>(sizeof message),
                   "No home directory is defined (no \"%%s\"); define one with \"%s\".",
                   longFormOfCode(OPT_DEFINE_HOME));
        fatalError(message, path, STATUS_HOME_OPEN);
    }
    fatalError("Couldn't open \"%s\".", path, STATUS_HOME_OPEN);
}

// Ends the run for a back that has nothing to go back to (no BackFile, or
// an empty one), in a Unix tool's words.
[[noreturn]] void failNothingBack()
{
    fatalError("There is no directory to go back to yet.", "", STATUS_BACK_OPEN);
}

// Back and home: the first line of the BackFile or HomeFile is changed to.
// Where messages are in a Unix tool's words, a back with nothing to go back
// to, or to a directory that is gone, says so.
void changeToFileLine(const char *path, int openStatus)
{
    bool back = openStatus == STATUS_BACK_OPEN;
    TextFile *file = openTextFile(path, FileMode::read);
    if (!file && openStatus == STATUS_HOME_OPEN)
        failMissingHome(path);
    if (!file && HOP_UNIX_WORDS && back && !fileExists(path))
        failNothingBack();
    if (!file)
        fatalError("Couldn't open \"%s\".", path, openStatus);
    int length;
    char *line = readTextLine(file, lineBuffer, HOP_LINE_SIZE, &length);
    if (!line) {
        closeTextFile(file);
        if (HOP_UNIX_WORDS && back)
            failNothingBack();
        return;
    }
    bool whole = line[length - 1] == '\n';
    char probe[2];  // a newline right after a full buffer still ends a whole line
    if (!whole && readTextLine(file, probe, sizeof probe) && probe[0] != '\n') {
        closeTextFile(file);  // a line longer than any path: never used cut
        fatalError("The first line of \"%s\" is too long.", path, STATUS_BAD_DATA_FILE);
    }
    closeTextFile(file);
    if (whole)
        line[--length] = '\0';
    if (textLength(line) != length)  // the text would end early: never used cut
        fatalError("The first line of \"%s\" holds a NUL byte.", path, STATUS_BAD_DATA_FILE);
    const char *target = line;
    char converted[ANSI_UTF8_GROWTH * HOP_LINE_SIZE];
    if (HOP_UTF8_NAMES) {  // an earlier build's file holds ANSI text
        target = utf8Line(line, length, converted, static_cast<int>(sizeof converted));
        if (!target || textLength(target) >= HOP_LINE_SIZE)
            fatalError("The first line of \"%s\" is too long.", path, STATUS_BAD_DATA_FILE);
    }
    if (HOP_UNIX_WORDS && back && !fileExists(target))
        fatalError("The directory to go back to, \"%s\", is gone.", target, STATUS_BACK_GONE);
    changeDirectory(target, 1);
    recordVisit();
}

// add PATH: one visit of the directory PATH, as a shell's hook reports every
// directory the user enters. The path is made absolute first, so the
// UseFile never holds one relative to wherever the hook ran.
void addVisit(const char *arg)
{
    if (isEmptyText(arg))  // "hop -add" alone: never the current directory unasked
        fatalErrorChar("Option \"%cadd path\" needs the path of a directory.", runState.switchChar,
                       STATUS_ADD_ARG);
    char *path = absolutePath(nullptr, arg, HOP_PATH_SIZE);
    if (HOP_UNIX_WORDS && path && !directoryExists(path))
        fatalError(fileExists(path) ? "\"%s\" is not a directory."
                                    : "The directory \"%s\" does not exist.",
                   path, STATUS_ADD_ARG);
    if (!path || !directoryExists(path)) {
        freeMemory(path);
        fatalErrorChar("Illegal argument for option \"%cadd\".", runState.switchChar,
                       STATUS_ADD_ARG);
    }
    UseUpdate update{};
    update.visit = path;
    updateUseFile(update);
    freeMemory(path);
}

// refresh age MINUTES: a whole number of minutes, 0 for never.
void setRefreshAgeWord(const char *arg)
{
    unsigned long minutes = 0;
    const char *p = arg;
    for (; *p >= '0' && *p <= '9' && minutes < 1000000; p++)
        minutes = minutes * 10 + static_cast<unsigned long>(*p - '0');
    if (p == arg || *p)
        fatalErrorChar("Option \"%crefresh age minutes\" needs a whole number of minutes.",
                       runState.switchChar, STATUS_REFRESH_AGE);
    setRefreshAge(minutes);
}

// forget PATH: the recorded directory PATH (made absolute, as add makes it)
// leaves the UseFile, and with it a landing held there. Where messages are
// in a Unix tool's words, forget alone forgets the current directory and
// names it (unless quieted).
void forgetDirectory(const char *arg)
{
    bool current = HOP_UNIX_WORDS && isEmptyText(arg);
    char *path = absolutePath(nullptr, arg, HOP_PATH_SIZE);
    loadUseFile();
    if (current && (!path || !findUseEntry(path)))
        fatalError("The current directory \"%s\" is not a recorded directory.",
                   path ? path : "", STATUS_NOT_RECORDED);
    if (!path || !findUseEntry(path)) {
        freeMemory(path);
        fatalError("\"%s\" is not a recorded directory.", arg, STATUS_NOT_RECORDED);
    }
    UseUpdate update{};
    update.dropped[update.droppedCount++] = path;
    updateUseFile(update);
    if (current && runState.verbosity < 1)
        printOut("hop: Forgot the current directory \"%s\".\n", path);
    freeMemory(path);
}

// import FORMAT [FILE]: FILE is the one search key word, when there is
// one.
void importWithFile(const char *format)
{
    const char *file = "";
    int words = 0;
    for (int i = 0; i < requestList.count; i++)
        if (requestList.items[i].option->code == OPT_SEARCH_KEY) {
            file = requestList.items[i].arg;
            words++;
        }
    if (words > 1)
        fatalErrorChar("Option \"%cimport format\" takes one file.", runState.switchChar,
                       STATUS_IMPORT_FORMAT);
    importHistory(format, file);
}

void defineHome(const char *arg)
{
    char *home = absolutePath(nullptr, arg, HOP_PATH_SIZE);
    if (!home)
        fatalErrorChar("Illegal argument for option \"%chome\".", runState.switchChar,
                       STATUS_HOME_ARG);
    TextFile *file = openTextFile(dataFiles.homeFilePath, FileMode::replace);
    if (!file) {
        freeMemory(home);
        fatalError("Couldn't create \"%s\".", dataFiles.homeFilePath, STATUS_HOME_CREATE);
    }
    int failed = printFile(file, "%s\n", home);
    freeMemory(home);
    finishDataFile(file, failed, "Couldn't create \"%s\".", dataFiles.homeFilePath,
                   STATUS_HOME_CREATE);
}

// In direct mode the program's own drive and directory are the user's, and
// they outlast it: a run that ends in error before it has handed on a change
// goes back to where it started (the drive switch of a key's drive prefix,
// a directory entered before the BackFile could be written), just as the
// shell of the ResultBatch mode stays where it was.
void undoUnfinishedChange()
{
    if (!runState.directMode || runState.directoryChanged || runState.startDrive == 0)
        return;
    enterDirectory(dataFiles.startDirectory);
    selectDrive(runState.startDrive);
}

// What every run that ends in error still does: the drive and directory
// put back (undoUnfinishedChange), and a change already handed to the
// shell function sent.
void endFailedRun()
{
    undoUnfinishedChange();
    if (!HOP_RESULT_BATCH)
        finishHandOff();
}

// A line of l[ist], counted.
bool printCountedLine(const char *path, void *count)
{
    putLine(path);
    ++*static_cast<int *>(count);
    return true;
}

// l[ist] without a search key: with f[requent first] in effect, the recorded
// directories, best first (where messages are in a Unix tool's words, none
// is told as a key without a match is); in tree order there is nothing to
// list, and the run says so.
void listWithoutKey()
{
    if (runState.frequentFirst) {
        if (!HOP_UNIX_WORDS) {
            listRecordedDirectories();
            return;
        }
        int listed = 0;
        listRecordedDirectories(printCountedLine, &listed);
        if (listed == 0)
            fatalError("No directory recorded yet.", "", STATUS_NO_MATCH);
        return;
    }
    char c = runState.switchChar;
    char message[120];
    formatText(message, static_cast<int>(sizeof message),
               "Option \"%cl[ist]\" needs a search key; \"%cf %cl\" lists the recorded directories.",
               c, c, c);
    fatalError("%s", message, STATUS_LIST_KEY);
}

// Ends the run for a current directory that cannot be read: one that is
// gone says so, any other is too long for a path buffer.
[[noreturn]] void failUnreadableDirectory()
{
    if (workingDirectoryIsGone())
        fatalError("The current working directory can't be found.", "", STATUS_NO_CURRENT_DIR);
    fatalError("The current directory is too long.", "", STATUS_DIR_TOO_LONG);
}

// The run's requests, in order: the status to end with.
int runRequests(int argc, char **argv)
{
    searchKey[0] = '\0';
    runState.startDrive = getDriveNumber();
    runState.driveSpec[0] = static_cast<char>(64 + runState.startDrive);
    bool startKnown = getWorkingDirectory(dataFiles.startDirectory, HOP_PATH_SIZE) != nullptr;
    if (!startKnown)
        dataFiles.startDirectory[0] = '\0';
    buildDataFilePaths(argc > 0 ? argv[0] : "");
    if (HOP_RESULT_BATCH) {
        if (int taken = startResultBatch())
            return taken;
    }
    if (HOP_DRIVE_LETTERS && runState.startDrive == 0)
        fatalError("The current directory has no drive letter.", "", STATUS_NO_DRIVE_LETTER);
    // A start directory that does not fit a path buffer could be neither
    // searched from nor recorded in the BackFile.
    if (!startKnown)
        failUnreadableDirectory();
    addRequest(&bannerOption, "");
    parseOptions(optionTable, runState.switchChar, dataFiles.configFilePath, argc, argv);
    reportMadeDataDirectory();

    while (Request *request = nextRequest()) {
        switch (request->option->code) {
        case OPT_INSTALL:
            writeConfigFile(argc, argv, findRequest(OPT_SEARCH_KEY) != nullptr);
            writeLauncherBatch(listTableOption);
            return HOP_NO_SEARCH_STATUS;
        case OPT_IMPORT:
            if constexpr (HOP_IMPORT) {
                importWithFile(request->arg);
                return HOP_NO_SEARCH_STATUS;
            }
            break;
        case OPT_SEARCH_KEY:
            takeSearchKey(request->arg);
            break;
        case OPT_DISABLE_BACKLOG:
            runState.backlogDisabled = 1;
            break;
        case OPT_BACK:
            changeToFileLine(dataFiles.backFilePath, STATUS_BACK_OPEN);
            break;
        case OPT_DEFINE_HOME:
            defineHome(request->arg);
            break;
        case OPT_HOME:
            changeToFileLine(dataFiles.homeFilePath, STATUS_HOME_OPEN);
            break;
        case OPT_SKIP:
            addSkipPattern(request->arg);  // the list holds as many as the RequestList
            break;
        case OPT_HIDDEN:
            if (!HOP_DOS_BUILD)
                addHiddenPattern(request->arg);
            break;
        case OPT_RESCAN:
            rescanTree();
            break;
        case OPT_REFRESH:
            if constexpr (HOP_TREE_INFO)
                refreshTree();
            break;
        case OPT_REFRESH_AGE:
            if constexpr (HOP_BACKGROUND_REFRESH)
                setRefreshAgeWord(request->arg);
            break;

        case OPT_NORESCAN:
            runState.noRescan = 1;
            break;
        case OPT_CASE_SENSITIVE:
            runState.caseInsensitive = 0;
            break;
        case OPT_EXACT_MATCH:
            runState.exactOnly = 1;
            break;
        case OPT_ADD:
            addVisit(request->arg);
            if constexpr (HOP_BACKGROUND_REFRESH)
                refreshWhenOld();  // the hook's call, after each command
            return HOP_NO_SEARCH_STATUS;
        case OPT_FORGET:
            forgetDirectory(request->arg);
            return HOP_NO_SEARCH_STATUS;
        case OPT_FREQUENT_FIRST:
            runState.frequentFirst = 1;
            break;
        case OPT_TREE_ORDER:
            runState.frequentFirst = 0;
            break;
        case OPT_LIST:
            runState.listOnly = 1;
            break;
        default:
            break;
        }
    }

    // i[nteractive]: the list, also of an empty key (the recorded
    // directories with f[requent first]), unless a change is made already.
    bool pick = findRequest(OPT_INTERACTIVE) && !runState.directoryChanged;
    if (!getWorkingDirectory(currentDirectory, HOP_PATH_SIZE)) {
        if (!isEmptyText(searchKey) || argc == 1 || pick)
            failUnreadableDirectory();
        currentDirectory[0] = '\0';
    }
    if (pick) {
        runPickList(searchKey, currentDirectory, changeDirectory);
        return EXIT_SEARCHED;
    }
    if (isEmptyText(searchKey)) {
        if (runState.listOnly)
            listWithoutKey();
        else if (argc == 1)
            putLine(currentDirectory);
        return HOP_NO_SEARCH_STATUS;
    }
    runSearch(searchKey, currentDirectory, changeDirectory);
    return EXIT_SEARCHED;
}

} // namespace

int hopMain(int argc, char **argv)
{
    setFatalCleanup(endFailedRun);
    int status = runRequests(argc, argv);
    if (!HOP_RESULT_BATCH && !finishHandOff() && status == 0)
        status = STATUS_RESULT_BATCH;
    return status;
}
