// The seam inside the platform layer: the small primitives that each system's
// files (nt_*.cpp, platform_dos.cpp, and for the host and POSIX builds
// unix.cpp with platform_host.cpp or platform_posix.cpp) provide, and the
// shared policy above them (text_file.cpp, temp_files.cpp, messages.cpp,
// file_lock.cpp, run_end.cpp, and for the drive-letter systems
// platform_drives.cpp) calls. Used only inside platform/.
#pragma once

#include <cstddef>

#include "platform/plain_text.h"
#include "platform/platform.h"

// ---- what the shared policy is set to on each system -----------------------------

// DOS passes the arguments of the calls across this seam in registers: in
// its one 64 KiB segment a call costs no more than inside one file did.
#if defined(HOP_PLATFORM_DOS)
#define OS_CALL __attribute__((regparm(3)))
#else
#define OS_CALL
#endif

#if defined(HOP_PLATFORM_NT)
using OsFile = void *;  // a HANDLE
#elif defined(HOP_PLATFORM_DOS)
using OsFile = unsigned short;  // a DOS file handle
#else
using OsFile = int;  // a descriptor
#endif

// Text mode: '\n' is CR LF on disk and on the standard streams of the
// drive-letter systems; POSIX writes '\n' alone.
inline constexpr bool OS_CRLF_TEXT = HOP_DRIVE_LETTERS;

// What a '/' of a path becomes when the path is made absolute (resolvePath):
// DOS keeps it, NT and the host build write '\'.
#if defined(HOP_PLATFORM_DOS)
inline constexpr char OS_SLASH_WRITTEN = '/';
#else
inline constexpr char OS_SLASH_WRITTEN = '\\';
#endif

// How a replacement's temporary file is named beside the file it replaces
// (temp_files.cpp). In both extension styles a '~' that is there already
// becomes '$', and a name without an extension gets ".~".
enum class TempMark {
    extensionFirst,  // NT: an extension of three characters or more has its
                     // first become '~' ("home.hop": "home.~op"), a shorter
                     // one gets '~' in front ("dirtree.C": "dirtree.~C")
    extensionLast,   // DOS: the extension's last character becomes '~'
                     // ("HOP.CFG": "HOP.CF~"), a name ending in '.' gets '~'
    suffix,          // POSIX and the host build: OS_TEMP_SUFFIX after the name
};

// The style, the suffix of the suffix style, and what comes between the
// marked name and the process number of its owner ('-' on NT; nothing on
// POSIX, where ".~" comes right before it; nullptr: no number, on DOS, which
// runs one program at a time, and on the host build).
#if defined(HOP_PLATFORM_NT)
inline constexpr TempMark OS_TEMP_MARK = TempMark::extensionFirst;
inline constexpr const char *OS_TEMP_SUFFIX = "";
inline constexpr const char *OS_TEMP_OWNER_MARK = "-";
#elif defined(HOP_PLATFORM_DOS)
inline constexpr TempMark OS_TEMP_MARK = TempMark::extensionLast;
inline constexpr const char *OS_TEMP_SUFFIX = "";
inline constexpr const char *OS_TEMP_OWNER_MARK = nullptr;
#elif defined(HOP_PLATFORM_POSIX)
inline constexpr TempMark OS_TEMP_MARK = TempMark::suffix;
inline constexpr const char *OS_TEMP_SUFFIX = ".~";
inline constexpr const char *OS_TEMP_OWNER_MARK = "";
#else
inline constexpr TempMark OS_TEMP_MARK = TempMark::suffix;
inline constexpr const char *OS_TEMP_SUFFIX = ".hop-new";
inline constexpr const char *OS_TEMP_OWNER_MARK = nullptr;
#endif

// Whether the place of a replacement is readied before its temporary file is
// named (osReadyReplacement): POSIX and the host build.
inline constexpr bool OS_READIES_REPLACEMENTS = OS_TEMP_MARK == TempMark::suffix;

// Whether the exit writes out the standard streams before it holds interrupts
// off for good (run_end.cpp): NT, where Ctrl-C comes on a thread of its own
// and so still ends a run whose last output waits on a full pipe. DOS and
// POSIX hold them off first: from the exit's first step the run ends as it
// stands, with what it handed on.
#if defined(HOP_PLATFORM_NT)
inline constexpr bool OS_EXIT_FLUSHES_FIRST = true;
#else
inline constexpr bool OS_EXIT_FLUSHES_FIRST = false;
#endif

// Bytes of a drive's directory as osDriveDirectory gives it: DOSBox keeps
// directories of up to 79 characters after "X:\", longer than DOS's paths.
#if defined(HOP_PLATFORM_DOS)
inline constexpr int OS_DIRECTORY_SIZE = 84;
#else
inline constexpr int OS_DIRECTORY_SIZE = HOP_PATH_SIZE;
#endif

// ---- files (paths in the system's own form) ----------------------------------------

// Opens path as mode asks: read (it must exist), write (created, or cut to
// length 0), create (new only), replace (path is the temporary file named
// by beginReplacement: created for this process alone). A directory
// never opens. false when it cannot be opened (*file then unchanged).
OS_CALL bool osOpenFile(const char *path, FileMode mode, OsFile *file);

// Reads at most size bytes into data: the count read, 0 at the end of the
// file, -1 on an error.
OS_CALL int osReadFile(OsFile file, char *data, int size);

// Writes length bytes of data; false unless all were written.
OS_CALL bool osWriteFile(OsFile file, const char *data, int length);

// Closes file; false when the system reports an error.
OS_CALL bool osCloseFile(OsFile file);

// Deletes the file path; false when it stays.
OS_CALL bool osRemoveFile(const char *path);

// Readies the place of a replacement of path before its temporary file is
// named (where OS_READIES_REPLACEMENTS): POSIX makes the missing directories
// above path; the host build refuses a path off its drives or one that names
// a directory. false when it cannot.
OS_CALL bool osReadyReplacement(const char *path);

// Puts the whole file temp in place of path. false when it cannot; temp is
// then deleted, unless it holds the only copy left (DOS, once the old file
// is gone).
OS_CALL bool osPutInPlace(const char *temp, const char *path);

// Holds off, and lets in again, whatever ends a run from outside (NT: the
// thread of Ctrl-C; DOS: Ctrl-C and Ctrl-Break; POSIX: SIGINT, SIGTERM and
// SIGHUP; the host build: nothing), while the files are opened, closed and
// put in place, so that an interrupt finds each one either unfinished or
// done. Not nested.
OS_CALL void osHoldInterrupts();
OS_CALL void osLetInterruptsIn();

// ---- folders and processes (the sweep of temporary files) ----------------------------

// One entry of a folder as osListFolder hands it on: its name, and whether
// it may be a file (NT: not a directory; POSIX: not reported as one).
struct FolderEntry {
    const char *name;
    bool file;
};
using FolderVisit = void (*)(void *context, const FolderEntry &entry);

// Hands visit every entry of folder ("" for the current directory, else
// ending in a separator), in the system's order; nothing when it cannot be
// listed. NT and POSIX only.
OS_CALL void osListFolder(const char *folder, FolderVisit visit, void *context);

// Whether the process numbered id (getProcessNumber) still runs; one that
// this process may not ask about counts as running. NT and POSIX only.
OS_CALL bool osProcessRuns(unsigned id);

// ---- what the shared policy gives the platform files -----------------------------------

// Names in temp (HOP_TEMP_PATH_SIZE bytes) the temporary file that replaces
// path in this process (OS_TEMP_MARK), after osReadyReplacement where the
// system readies the place; on NT those that processes which have ended left
// behind in the folder are deleted, once a run (POSIX: removeStaleReplacements).
// false when the name does not fit or the place cannot be readied
// (temp_files.cpp).
OS_CALL bool beginReplacement(char *temp, const char *path);

// Appends the decimal digits of number to text of size bytes; false (text
// unchanged) when they do not fit (temp_files.cpp).
OS_CALL bool appendNumber(char *text, int size, unsigned long number);

// Closes every open text file, the caller holding interrupts off for good:
// at the exit each is flushed and closed, and each unfinished replacement
// discarded; after an interrupt each is closed as it stands (buffers
// dropped) and each replacement's temporary file deleted (text_file.cpp).
OS_CALL void endTextFiles(bool interrupted);

// The end of a run that an interrupt stopped, called by each system's
// interrupt handler (or thread) with interrupts held off for good: the open
// output line is ended, every text file closed as endTextFiles(true) does,
// and the process ends with status (run_end.cpp).
[[noreturn]] OS_CALL void endInterruptedRun(int status);

// ---- the end of a run and the drives' directories --------------------------------

// Ends the process with status, the files already closed. DOS puts back the
// break checking that the run found, and after an interrupt (interrupted)
// the drive and the directories that the run started from; the host build
// calls its exit hook first.
[[noreturn]] OS_CALL void osTerminate(int status, bool interrupted);

// The current directory of drive (1 = A; 0: the current drive) into out of
// OS_DIRECTORY_SIZE bytes, "C:\" at a root: the one a path on that drive
// counts from (NT: the current directory on its own drive, elsewhere the
// drive's remembered one, else its root). false when there is none (NT: the
// current directory cannot be read, or for drive 0 has no drive letter; DOS:
// no such drive). The drive-letter systems only (platform_drives.cpp).
OS_CALL bool osDriveDirectory(int drive, char *out);

// ---- standard streams ------------------------------------------------------------

// Writes length bytes of text (line ends already as the system wants them)
// on standard output (stream 1) or standard error (stream 2).
OS_CALL void osWriteStream(int stream, const char *text, int length);

// Writes out what both standard streams hold (messages.cpp).
OS_CALL void flushStandardStreams();

// An interrupt's last word on the console: when what standard output shows
// ends inside a line (the rescan's progress line), writes that line's end,
// so that the shell's prompt starts at the left edge (messages.cpp, over
// osEndOutputLine). Safe in each system's interrupt handler or thread.
OS_CALL void endOpenOutputLine();

// Writes a line end on standard output at once, past every buffer; not on a
// console whose cursor stands at the start of a line already (DOS and NT,
// where the system may have echoed ^C and a line end itself).
OS_CALL void osEndOutputLine();

// ---- locks (file_lock.cpp over these; not on DOS) ---------------------------------

#if defined(HOP_PLATFORM_NT)
struct OsLock {
    void *handle;                   // the lock file, opened with no sharing
    wchar_t path[HOP_PATH_SIZE];    // its name, as the system takes it
};
#else
struct OsLock {
    int fd;  // the lock file
};
#endif

enum class LockTry { taken, busy, refused };

// Makes ready to take the lock named by path (a file, created when missing);
// false when it cannot be.
bool osOpenLock(const char *path, OsLock *lock);

// One try at the lock: taken, busy (another process holds it), or refused
// (it cannot be had at all).
LockTry osTryLock(OsLock *lock);

// Gives the lock up (taken or not) and closes what osOpenLock opened.
void osCloseLock(OsLock *lock);

// Waits about milliseconds.
void osPause(unsigned long milliseconds);
