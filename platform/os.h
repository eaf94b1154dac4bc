// The seam inside the platform layer: the small primitives that each system's
// file (platform_nt.cpp, platform_dos.cpp, and for the host and POSIX builds
// unix.cpp with platform_host.cpp or platform_posix.cpp) provides, and the
// shared policy above them (text_file.cpp, messages.cpp, file_lock.cpp)
// calls. Used only inside platform/.
#pragma once

#include <cstddef>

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

// Bytes a text file being read takes at a time, at most HOP_TEXT_BUFFER_SIZE:
// the whole buffer, but on the host build what its tests choose
// (hostSetReadAhead).
#if defined(HOP_PLATFORM_HOST)
extern int hostReadSize;
inline int textReadSize() { return hostReadSize; }
#else
inline constexpr int textReadSize() { return HOP_TEXT_BUFFER_SIZE; }
#endif

// The length of text, counted here: NT and DOS have no C library
// (text_file.cpp).
OS_CALL int lengthOfText(const char *text);

// ---- files (paths in the system's own form) ----------------------------------------

// Opens path as mode asks: read (it must exist), write (created, or cut to
// length 0), create (new only), replace (path is the temporary file made
// ready by osBeginReplacement: created for this process alone). A directory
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

// Names in temp (HOP_TEMP_PATH_SIZE bytes) the temporary file that replaces
// path in this process, and readies its place (POSIX makes the missing
// directories above path; NT and POSIX remove the temporary files of
// processes that ended without removing their own). false when it cannot.
OS_CALL bool osBeginReplacement(char *temp, const char *path);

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

// ---- what text_file.cpp gives the platform files -----------------------------------

// Closes every open text file, the caller holding interrupts off for good:
// at the exit each is flushed and closed, and each unfinished replacement
// discarded; after an interrupt each is closed as it stands (buffers
// dropped) and each replacement's temporary file deleted.
OS_CALL void endTextFiles(bool interrupted);

// The number of text files open now (the host build's leak checks).
OS_CALL int openTextFileCount();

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

// The most that lockFile waits, whatever it is asked (~0: no limit; the host
// build's tests lower it).
extern unsigned long lockWaitLimit;

// The number of locks held now, and giving every one up (the host build's
// controls).
int heldLockCount();
void releaseAllLocks();
