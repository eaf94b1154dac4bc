// The operating-system operations of hop. The shared sources reach the
// system only through these; each platform implements what its system
// dictates in its own files (nt_*.cpp, platform_dos.cpp, platform_host.cpp,
// platform_posix.cpp, and unix.cpp for the two Unix builds), as primitives
// (os.h) under the policy that every build shares: text files in
// text_file.cpp and their temporary names in temp_files.cpp, the standard
// streams in messages.cpp, locks in file_lock.cpp, the exit and the end of
// an interrupted run in run_end.cpp. What the drive-letter systems share is
// in platform_drives.cpp, what the byte-named ones share in byte_names.cpp.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "hopconf.h"

// The program proper. The platform's entry point builds argc and argv (argv[0]
// is getInvocationName()), calls it, and exits with its result.
int hopMain(int argc, char **argv);

// ---- drives and directories -------------------------------------------

// Number of the current drive (1 = A), 0 when the current directory has no
// drive letter.
int getDriveNumber();

// Makes drive (1 = A) current, with that drive's own current directory.
// 0 = success.
int selectDrive(int drive);

// Changes the current directory. 0 = success, -1 = failure.
int enterDirectory(const char *path);

// The current directory ("C:\" at a root, "C:\DIR\SUB" elsewhere) in buf;
// nullptr when it does not fit in size bytes or cannot be read. On POSIX a
// current directory removed while the shell stands in it is named as the
// shell names it ($PWD), when that is an absolute path.
char *getWorkingDirectory(char *buf, int size);

// True when the current directory cannot be read because it is gone (on
// POSIX, removed while a shell is in it, and $PWD names no path), rather
// than too long to hold.
bool workingDirectoryIsGone();

// The absolute form of path: a leading "D:" selects that drive's current
// directory, a rest starting with a separator counts from the root, '.' is
// dropped, '..' removes the component before it, '/' counts as a separator.
// With buf nullptr the result is newly allocated (freeMemory) and still
// limited to size bytes. nullptr when there is no absolute form (climbing
// above the root, unknown drive) or it does not fit in size bytes.
char *absolutePath(char *buf, const char *path, int size);

// Splits path into drive ("C:" or empty), dir (up to and including the last
// '\' or '/'), name and ext (from the last '.' after dir, dot included).
// Each output that is not nullptr has HOP_PATH_SIZE bytes. Returns 0, or -1
// when a part did not fit (the outputs are then empty).
int splitPath(const char *path, char *drive, char *dir, char *name, char *ext);

// Joins drive letter and ':', dir with a trailing separator, name, and ext
// (a '.' put in front unless ext is empty or starts with '.') into out of
// size bytes. Returns 0, or -1 when the result does not fit (out is empty).
int makePath(char *out, int size, const char *drive, const char *dir,
             const char *name, const char *ext);

// ---- directory listing -------------------------------------------------

inline constexpr unsigned ATTR_HIDDEN = 0x02;
inline constexpr unsigned ATTR_SYSTEM = 0x04;
inline constexpr unsigned ATTR_DIRECTORY = 0x10;
// Listed but never walked into: NT links and junctions; on POSIX the mount
// points of pseudo and network file systems.
inline constexpr unsigned ATTR_REPARSE_POINT = 0x400;

// A directory's modification time, as the refresh compares it: nanoseconds
// since 1970-01-01 00:00 UTC (NT: its last-write time), or one of the marks
// below.
using DirTime = unsigned long long;
inline constexpr DirTime DIR_TIME_NONE = 0;       // not known: it is listed again
inline constexpr DirTime DIR_TIME_UNTRUSTED = 1;  // on a file system whose times mean nothing
inline constexpr DirTime DIR_TIME_ASK = 2;        // listed; its time to be read afterwards

struct DirEntry {
    unsigned attributes;                       // ATTR_* bits
    char name[HOP_NAME_SIZE];                  // the name as the system lists it
    unsigned char state[HOP_FIND_STATE_SIZE];  // the platform's search state
    DirTime listedTime;  // set by findFirstEntry: the listed directory's own time, read
                         // before its entries; DIR_TIME_ASK where the listing gives none
                         // (NT), DIR_TIME_NONE where it could not be listed
};

// Lists the entries that pattern names ("*.*" in the current directory, or a
// full path such as "C:\SRC\*.*"), in the system's order. 0 = entry holds the
// first (or next) entry; non-zero = end of the listing or an error. NT lists
// every entry; DOS lists directories without the hidden or system attribute
// (mask 0x10) and ordinary files. Each listing is independent of the others
// and of the current directory; endFind must follow every findFirstEntry.
int findFirstEntry(const char *pattern, DirEntry *entry);
int findNextEntry(DirEntry *entry);
void endFind(DirEntry *entry);

// Listing ahead, for a depth-first walk that lists each directory once by
// its full path (the directory's path, the separator and HOP_ALL_ENTRIES),
// parents before children and children in listing order. descends tells,
// for an entry of the directory parentPath, whether the walk will list it;
// it must be pure and reentrant, as it may run on several threads at once.
// Between beginListAhead and endListAhead the platform may list those
// directories on threads of its own while the walk runs, and serve the
// walk's listings from what they found: the same entries in the same order,
// less entries that are not directories. Memory stays bounded; a directory
// that was not listed ahead is listed as usual. NT lists ahead; DOS and the
// host build do nothing.
using DescentTest = bool (*)(const char *parentPath, const char *name, unsigned attributes);
void beginListAhead(DescentTest descends);
void endListAhead();

// ---- directory times and the tree's files (the refresh; not on DOS) ---------

// The modification time of each of the count directories at paths, now, into
// times: DIR_TIME_NONE for one that is gone or cannot be read,
// DIR_TIME_UNTRUSTED for one on a file system whose directory times do not
// follow its entries (FAT, a network mount, one that keeps no times). POSIX
// asks on several threads.
void readDirectoryTimes(const char *const *paths, int count, DirTime *times);

// Why the directory times below root cannot be trusted for a refresh (a
// short phrase: "a FAT file system", "a network mount"), or nullptr when
// they can.
const char *untrustedTimesReason(const char *root);

// What tells one version of a file from another: its size, its
// modification time, and (where the system has one) its file number.
struct FileStamp {
    unsigned long long size;
    unsigned long long time;
    unsigned long long serial;
};

// The stamp of the file at path; false when it cannot be read.
bool readFileStamp(const char *path, FileStamp *stamp);

// Renames the file from to to, replacing to; false when it cannot.
bool moveFileInPlace(const char *from, const char *to);

// Starts a copy of this process that runs on alone: detached from the
// terminal and the shell (its own session, the standard streams on the null
// device, no other descriptor kept), at the lowest processor and disk
// priority, never waited for. Returns true in the copy, false in the
// process that asked (and when no copy could be started). POSIX only; the
// host build starts none.
bool startDetachedCopy();

// ---- environment and own name --------------------------------------------

// The value of an environment variable, or nullptr. NT compares the name
// ignoring the case of ASCII letters; DOS compares it exactly.
const char *getEnvValue(const char *name);

// The running program's full path (NT: the module's file name; DOS 3 and
// later: the path behind the environment strings; empty under DOS 2).
const char *getInvocationName();

// DOS version as major * 100 + minor (3.30 gives 330); 0 on NT.
int getDosVersion();

// ---- the tree and the shell (systems without drive letters) ------------------

// The directory the walk starts from, without a trailing separator ("" for
// "/"), or nullptr where each drive is a tree of its own (its designator
// then starts the walk). POSIX: $HOPROOT made absolute, else "/".
const char *getTreeRoot();

// The data directory to use when HOPDATADIR is not set, or nullptr for the
// program's own directory. POSIX: $XDG_DATA_HOME/hop, else
// $HOME/.local/share/hop. NT: nullptr unless the program's directory
// refuses writes (programDirectoryRefusesWrites, as C:\Program Files does
// for a user); then %LOCALAPPDATA%\hop, which it makes when missing. DOS
// and the host build: nullptr.
const char *getDefaultDataDirectory();

// Whether getDefaultDataDirectory made the folder that it names in this
// run. Only the drive-letter builds provide it (NT's, and false on DOS and
// the host build).
bool defaultDataDirectoryMade();

// Whether the system refuses to create files in the program's own directory
// (NT: access denied, or a write-protected medium; asked of the system once
// a run). Only the drive-letter builds provide it (false on DOS and the host
// build).
bool programDirectoryRefusesWrites();

// Hands the change to the directory absolutePath on to the shell function
// that started the program (POSIX: kept for sendHandedOffDirectory, when the
// descriptor that the function names can take it; the last call wins).
// 0 = success. The drive-letter systems use the ResultBatch instead and fail
// here.
int handOffDirectory(const char *absolutePath);

// Sends the change kept by handOffDirectory, once, at the end of the run:
// one line on the function's descriptor, or on standard output without one
// (for cd "$(hop -q key)"). From then on nothing from outside ends the run
// (POSIX holds SIGINT, SIGTERM and SIGHUP off for good). nullptr when it is
// sent or there is none; else the directory that could not be written.
const char *sendHandedOffDirectory();

// ---- text files ------------------------------------------------------------

// Text mode: CR LF on disk is '\n' in memory.
struct TextFile;

enum class FileMode {
    read,     // the file must exist
    write,    // created, or cut to length 0, at once
    replace,  // written to a temporary file beside path; closeTextFile puts
              // it in place whole, so the old file stays until then (POSIX
              // makes the missing directories above path first, so the data
              // directory exists from the first file written into it). The
              // temporary file's name is this process's own (NT: it holds the
              // process id); those that killed runs leave are removed (NT: at
              // the run's first replacement; POSIX: removeStaleReplacements).
    create,   // created new: fails when the file is there already
};

// nullptr on failure.
TextFile *openTextFile(const char *path, FileMode mode);

// Whether path names an existing file or directory.
bool fileExists(const char *path);

// Whether path names an existing directory.
bool directoryExists(const char *path);

// A number that no other process running now has (NT: the process id).
unsigned getProcessNumber();

// Deletes the files in folder (empty, or ending in a separator) named prefix,
// then digits and '-' only, then suffix, that have not been written for
// ageSeconds. A file open elsewhere stays. Only NT keeps such files (each
// call's ResultBatch in %TEMP%); DOS and POSIX do nothing.
void removeOldFiles(const char *folder, const char *prefix, const char *suffix, long ageSeconds);

// Reads at most size - 1 characters of the next line into buf, keeping its
// '\n' (fgets rules: a longer line comes in several chunks). CR LF, LF and a
// lone CR each end a line and read as '\n'. nullptr at the end of the file.
// length, when given, receives the number of characters stored: more than
// the text's length when the line holds a NUL byte.
char *readTextLine(TextFile *file, char *buf, int size, int *length = nullptr);

// The next run of lines of a file being read, seen in place in its read
// buffer rather than copied, for a reader that looks at many lines at once.
// *text receives where the run starts; the result is its length, 0 at the
// end of the file. The bytes are as on disk: CR LF, LF and a lone CR each
// end a line, and a CR LF never comes cut between two runs. A run ends just
// after a line end, except in two cases: the file's last line when nothing
// ends it, and a line longer than the read buffer, which comes in pieces
// of no line end, each with *cut set (its rest follows in the next run).
// The read buffer holds at least HOP_LINE_SIZE bytes, so a line that fits a
// line buffer always comes whole, line end and all. The view holds until
// the next call on the file. Only the builds that search with HOP_FAST_PASS
// (hopconf.h) provide it.
int viewTextLines(TextFile *file, const char **text, bool *cut);

// 0 = text written (no newline added); non-zero = a write failed.
int writeText(TextFile *file, const char *text);
int printFile(TextFile *file, const char *format, ...);

// Flushes and closes; for FileMode::replace, puts the new file in place.
// 0 = success; non-zero when any write or the close failed (a replaced
// file then keeps its old content).
int closeTextFile(TextFile *file);

// Closes a file opened with FileMode::replace without putting it in place.
void discardTextFile(TextFile *file);

// Closes a file opened with FileMode::replace and leaves its temporary file
// whole where it is, unplaced, its name in temp (HOP_TEMP_PATH_SIZE bytes),
// for a caller that puts it in place itself (moveFileInPlace). 0 = success;
// non-zero when a write or the close failed (the temporary file is then
// gone).
int closeTextFileUnplaced(TextFile *file, char *temp);

// Deletes the file at path; false when it stays.
bool deleteFile(const char *path);

// Deletes the temporary files of replacements of paths (count of them, the
// others in the folder of the first) that runs which were killed left
// behind, in one listing of that folder. Only POSIX keeps them until asked
// (its rescans ask, so a search lists no folder); NT removes those of its
// folder at the first replacement of each run, and DOS and the host build
// name theirs for no process.
void removeStaleReplacements(const char *const *paths, int count);

// The text in the code page in which the command interpreter reads the
// ResultBatch (NT: the console's, or the OEM code page without a console;
// elsewhere unchanged) into out of size bytes. false when a character has no
// equivalent there or the result does not fit.
bool toBatchText(char *out, int size, const char *text);

// The short (8.3) form of the existing path, as the system gives it: the
// path itself where its volume keeps no short names (elsewhere than NT,
// always). false when it cannot be read or does not fit in size bytes.
bool shortPathOf(char *out, int size, const char *path);

// The number of the code page that toBatchText writes in, which is the one
// to go back to after reading a batch line in UTF-8 (code page 65001).
int batchCodePage();

// ---- characters of names (builds with HOP_UTF8_NAMES) ----------------------------

// The form of a character (a Unicode code point) under the case rule by
// which the system's file names are compared: NT's upper case of each
// character of the Basic Multilingual Plane, as its file system compares
// names; every other character as it is. A character outside ASCII never
// has an ASCII form, nor the other way round. The systems without such a
// rule of their own (POSIX) take NT's from a table (case_table.cpp).
unsigned caseFoldOf(unsigned codePoint);

// A text from a data file that an earlier build wrote in the system's ANSI
// code page (a line that is not valid UTF-8), in UTF-8, into out of size
// bytes. false when it does not fit (out is then empty).
bool textFromAnsi(char *out, int size, const char *text);

// ---- clock and locks (the UseFile) ----------------------------------------------

// Seconds since 1970-01-01 00:00 UTC (DOS: its local date and time, read as
// UTC, as DOS knows no time zone); 0 when the clock cannot be read.
unsigned long currentTime();

// When the file at path was last written, counted as currentTime counts; 0
// when that cannot be read.
unsigned long fileModifiedTime(const char *path);

// Holds the lock named by path (a file, created when missing and left in
// place) against every other process that asks for it, waiting at most
// waitMilliseconds. nullptr when it could not be had in time. It is given up
// by unlockFile, and by the system when the process ends however it ends, so
// a killed run never leaves it held. DOS runs one program at a time: it
// always succeeds at once.
struct FileLock;
FileLock *lockFile(const char *path, unsigned long waitMilliseconds);
void unlockFile(FileLock *lock);

// ---- standard streams (text mode: '\n' is written as CR LF) ------------------

void putLine(const char *text);  // text and '\n' on standard output
void printOut(const char *format, ...);
void printErr(const char *format, ...);

// ---- console progress ----------------------------------------------------------

// True when standard output is a console (NT: a console screen buffer; DOS:
// the console device), false for a file, a pipe or NUL.
bool standardOutputIsConsole();

// Whether standard error is a terminal (POSIX and the host build only).
bool standardErrorIsConsole();

// A clock in milliseconds for pacing what the console shows. It starts
// anywhere and wraps round (DOS: at midnight), so only the difference of
// two readings means anything.
unsigned long clockMilliseconds();

// Writes text on standard output at once, adding no newline (each '\n' in
// it still goes out as CR LF): a line redrawn in place begins with '\r'.
void putPartialLine(const char *text);

// ---- the pick list's console (console_nt.cpp, console_posix.cpp, console_dos.cpp,
// console_host.cpp) ----------------------------------------------------------------

// What a key event asks of the pick list.
enum class ConsoleKey : unsigned char {
    character,  // a character typed: ConsoleEvent::text
    up,
    down,
    pageUp,
    pageDown,
    home,
    end,
    enter,
    escape,
    interrupt,  // Ctrl-C (or Ctrl-Break) typed while the list is up
    backspace,
    resized,    // the window changed size: ask consoleSize again
    closed,     // no more input: its end, a read error, the window gone
    other,      // a key the list does not use
};

struct ConsoleEvent {
    ConsoleKey key;
    char text[5];  // for character: the character, UTF-8 where HOP_CONSOLE_UTF8
                   // (an OEM byte on DOS), terminated; "" otherwise
};

struct ConsoleSize {
    int rows;
    int columns;
};

// Takes the console or terminal for the list: NT the console window (an
// alternate screen buffer, key events from the console's input), POSIX the
// controlling terminal /dev/tty (raw mode, the alternate screen), DOS its
// console input and standard output. Whatever ends the run from then on
// (Ctrl-C from outside, SIGTERM, SIGHUP, a closed window, a fatal exit
// through closeConsole) finds the console put back as it was. false, with
// nothing changed, when there is none to draw on.
bool openConsole();

// Gives the console back as it was: screen, cursor, colours, input mode
// and terminal settings. Does nothing when it is not held.
void closeConsole();

// The window's size in character cells; false when it cannot be read.
bool consoleSize(ConsoleSize *size);

// Waits for the next key event that means something (see ConsoleKey).
void readConsoleEvent(ConsoleEvent *event);

// Draws text (UTF-8 where HOP_CONSOLE_UTF8) on row of the window, from its
// first column, in reverse colours when marked. The caller gives whole rows:
// text already fits the window and is padded to the width it fills.
void drawConsoleLine(int row, const char *text, bool marked);

// Shows what drawConsoleLine drew since the last call, at once.
void showConsoleFrame();

// ---- memory and exit ---------------------------------------------------------

void *allocMemory(size_t size);  // nullptr on failure; 0 bytes gives 1
void freeMemory(void *block);

// Flushes and closes every open file (discarding unfinished replacements),
// then ends the process with status.
[[noreturn]] void exitProgram(int status);

// The status of a run ended by Ctrl-C or Ctrl-Break. The NT and DOS layers
// catch both themselves: every unfinished replacement is discarded (the old
// file stays), a file being written is closed as it stands on disk, DOS is
// put back in the drive and directories the run started from, and the
// process ends with this status.
inline constexpr int STATUS_INTERRUPTED = 130;

// ---- shared helpers used by every platform (format.cpp, pathops.cpp) ---------

// The formatter behind printFile, printOut and printErr: %s, %c, %d, %%, and
// the flag '-', a width and a precision ('*' takes an int argument), as in
// "%.*s" and "%-21.19s". Output goes to sink in pieces.
using FormatSink = void (*)(void *context, const char *text, size_t length);
void formatTo(FormatSink sink, void *context, const char *format, va_list args);

// Formats into buf of size bytes; returns the length it needed (the text is
// cut to fit, always terminated).
int formatText(char *buf, int size, const char *format, ...);
