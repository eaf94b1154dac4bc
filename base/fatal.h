// The fatal exits through which every error ends the run, and the exit
// statuses of the program.
#pragma once

inline constexpr int EXIT_SEARCHED = 0;     // a search run completed
inline constexpr int EXIT_NO_SEARCH = 127;  // no search was made
// The ResultBatch that hop.bat named is another call's: nothing was done,
// and hop.bat runs the program again under a new name. The status is one of
// EXIT_NAME_TAKEN_COUNT in a row from EXIT_NAME_TAKEN, told apart by the
// process, so that calls that chose the same name choose apart next time.
inline constexpr int EXIT_NAME_TAKEN = 200;
inline constexpr int EXIT_NAME_TAKEN_COUNT = 50;

inline constexpr int STATUS_NO_TREE_FILE = 1;
inline constexpr int STATUS_NO_MATCH = 3;
inline constexpr int STATUS_RESULT_BATCH = 5;
inline constexpr int STATUS_NO_CURRENT_DIR = 6;
inline constexpr int STATUS_LAUNCHER_BATCH = 8;
inline constexpr int STATUS_USER_DIR = 9;
inline constexpr int STATUS_TREE_DIR = 10;
inline constexpr int STATUS_DRIVE = 11;
inline constexpr int STATUS_MEMORY = 16;
inline constexpr int STATUS_INSTALL_KEY = 19;
inline constexpr int STATUS_CONFIG_FILE = 20;
inline constexpr int STATUS_TREE_CREATE = 21;
inline constexpr int STATUS_HOME_KEY = 22;
inline constexpr int STATUS_BACK_KEY = 23;
inline constexpr int STATUS_HOME_CREATE = 24;
inline constexpr int STATUS_HOME_OPEN = 25;
inline constexpr int STATUS_BACK_OPEN = 26;
inline constexpr int STATUS_BACK_CREATE = 27;
inline constexpr int STATUS_HOME_ARG = 28;
inline constexpr int STATUS_ADD_KEY = 29;
inline constexpr int STATUS_ADD_ARG = 30;
inline constexpr int STATUS_INIT_SHELL = 31;  // -init names no shell that hop knows
inline constexpr int STATUS_DATA_DIR = 32;    // HOPDATADIR is not an absolute path (POSIX)
inline constexpr int STATUS_LIST_KEY = 33;    // l[ist] without a key, in tree order
inline constexpr int STATUS_NOT_RECORDED = 37;  // forget names no recorded directory
inline constexpr int STATUS_BACK_GONE = 38;     // back: the directory is gone (POSIX)
inline constexpr int STATUS_IMPORT_FORMAT = 44;    // -import: no such format, or no file to read
inline constexpr int STATUS_IMPORT_OPEN = 45;      // -import: the file cannot be read
inline constexpr int STATUS_IMPORT_BAD_FILE = 46;  // -import: the file is not of the format
inline constexpr int STATUS_IMPORT_USE_FILE = 47;  // -import: the UseFile cannot be locked or written
inline constexpr int STATUS_TOO_MANY_REQUESTS = 100;
inline constexpr int STATUS_UNKNOWN_OPTION = 101;
inline constexpr int STATUS_TOO_MANY_OCCURRENCES = 102;
inline constexpr int STATUS_ARG_TOO_LONG = 103;
inline constexpr int STATUS_OPTIONS_TOO_LONG = 104;
inline constexpr int STATUS_KEY_TOO_LONG = 105;
inline constexpr int STATUS_NO_DRIVE_LETTER = 106;
inline constexpr int STATUS_BAD_DATA_FILE = 107;
inline constexpr int STATUS_DIR_TOO_LONG = 108;
inline constexpr int STATUS_SKIP_NAME = 109;
inline constexpr int STATUS_WORD_BLANK = 110;
// An option cut short: a word of its long form or its argument left out
// (POSIX; the drive-letter builds take such a word as an unknown option).
inline constexpr int STATUS_OPTION_INCOMPLETE = 111;
inline constexpr int STATUS_REFRESH_AGE = 112;  // refresh age without a whole number of minutes
inline constexpr int STATUS_PICK_LEFT = 35;        // the pick list was left without a choice
inline constexpr int STATUS_PICK_NO_CONSOLE = 36;  // no console or terminal to draw the list on

// Called once by every fatal exit before the process ends: the driver puts
// back what a run must not leave half done. nullptr = nothing to undo.
// Returns the cleanup it replaces, so that a part that holds something for
// a while (the pick list's console) can undo its own and then call that.
using FatalCleanup = void (*)();
FatalCleanup setFatalCleanup(FatalCleanup cleanup);

// Ends the run with status, without a message, after the cleanup: a run
// that ends as the user asked but changes nothing (a pick list left).
[[noreturn]] void exitAfterCleanup(int status);

// Writes "hop: " and message (its "%s" filled with arg) on standard error
// unless the level is mute, then ends the program with status.
[[noreturn]] void fatalError(const char *message, const char *arg, int status);

// The same for a message whose placeholder is "%c".
[[noreturn]] void fatalErrorChar(const char *message, char arg, int status);
