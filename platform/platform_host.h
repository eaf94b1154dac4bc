// The host (Linux) platform's control panel: simulated DOS drives mapped onto
// Unix directories, the environment, the program's own name, the exit path
// and captured standard streams, for the unit tests, fuzzers and the native
// benchmark build. Host builds only.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// Maps drive letter (A to Z, either case) onto unixDir, with its current
// directory at the root; nullptr or "" unmaps it. 0 = success, -1 when the
// letter is not a letter or unixDir is not a directory.
int hostMapDrive(char letter, const char *unixDir);

// Makes the drive of dosPath ("C:\SRC") current with dosPath as its current
// directory (a path without a drive uses the current drive). The directory
// must exist. 0 = success, -1 = failure.
int hostSetCurrent(const char *dosPath);

// The Unix path that dosPath names ("" when its drive is not mapped or a
// directory on the way does not exist; the last component may be missing).
std::string hostUnixPath(const char *dosPath);

// The environment that getEnvValue reads (names compared ignoring the case of
// ASCII letters, as on NT).
void hostSetEnv(const char *name, const char *value);
void hostClearEnv();
void hostLoadProcessEnvironment();  // copies the process's own environment

// What getInvocationName returns (default "C:\hopi386.exe").
void hostSetInvocationName(const char *name);

// Called by exitProgram, after every file is closed, instead of ending the
// process; it must not return (a test longjmps out of it). nullptr restores
// the default: flush and _exit(status).
using HostExitHook = void (*)(int status);
void hostSetExitHook(HostExitHook hook);

// With capture on, standard output and standard error go into strings (CR LF
// line ends, as written) instead of file descriptors 1 and 2.
void hostCaptureOutput(bool capture);
std::string hostTakeStdout();  // returns what was captured and empties it
std::string hostTakeStderr();

// Under capture, whether standard output counts as a console (default no);
// without capture it is one when file descriptor 1 is a terminal.
void hostSetConsole(bool console);

// With milliseconds above 0, every clockMilliseconds reading moves a fake
// clock on by that much (from 0); 0 goes back to the real clock.
void hostSetClockStep(unsigned long milliseconds);

// The clock and locks of the UseFile: with seconds above 0, currentTime
// gives that time (0 goes back to the real clock); lockFile waits at most
// milliseconds for a lock (as long as asked when unset); hostHeldLocks
// counts the locks held. hostReset restores the clock and the wait and gives
// up every lock still held.
void hostSetTime(unsigned long seconds);
void hostLimitLockWait(unsigned long milliseconds);
int hostHeldLocks();

// Number of memory blocks and listings currently held (for leak checks).
int hostOpenBlocks();
int hostOpenFiles();

// How many bytes a file opened for reading takes at a time (65536 unless
// set; never fewer than HOP_LINE_SIZE nor more than 65536), for tests that
// put lines on the edges of the read buffer. Set it while no file is being
// read.
void hostSetReadAhead(size_t size);

// How toBatchText and shortPathOf answer, for tests of the routes a path
// takes into a batch file: with asciiOnly, toBatchText spells ASCII only
// (as code page 437, which batchCodePage then gives; 65001 otherwise), and
// shortPathOf gives shortPath for longPath (every other path as it is).
void hostSetBatchAsciiOnly(bool asciiOnly);
void hostSetShortPath(const char *longPath, const char *shortPath);

// The pick list's console (console_host.cpp), scripted: with a script set,
// openConsole succeeds, the window has rows and columns, readConsoleEvent
// hands out the events in order and then closed, a resized event with rows
// and columns above 0 gives the window that size, and every frame drawn is
// kept (from the last hostSetConsoleScript on). Without one (the default),
// there is no console. hostResetConsole forgets script and frames.
struct HostConsoleStep {
    ConsoleEvent event;
    int rows = 0;     // for resized: the window's new size
    int columns = 0;
};
struct HostConsoleFrame {
    std::vector<std::string> rows;  // each row's text as drawn
    int markedRow = -1;             // the row drawn in reverse colours, -1: none
};
void hostSetConsoleScript(int rows, int columns, const std::vector<HostConsoleStep> &steps);
const std::vector<HostConsoleFrame> &hostConsoleFrames();
// Whether the console is held (opened and not yet given back), and how
// many times it was opened.
bool hostConsoleHeld();
int hostConsoleOpenings();
void hostResetConsole();

// The directory times that the refresh reads: with a reason set (say "a FAT
// file system"), every directory's time is untrusted and
// untrustedTimesReason gives the reason; nullptr goes back to the real
// times. hostListingsStarted counts the directories that findFirstEntry
// opened since the last hostReset, so a test sees which a refresh listed.
void hostSetUntrustedTimes(const char *reason);
int hostListingsStarted();

// Closes every open file (discarding unfinished replacements), ends every
// listing, frees every block still allocated, unmaps all drives, empties
// the environment and the captures, and restores every default: drive C
// current, invocation name, exit hook, capture off, no console, real clock,
// read-ahead size, batch text in UTF-8, no short names and real directory times.
void hostReset();

// argc and argv for program and its words, as an entry point hands them to
// hopMain (argv ends with nullptr). The texts live as long as the object.
class HostCommandLine {
public:
    HostCommandLine(const std::string &program, const std::vector<std::string> &words)
        : texts_{program}
    {
        texts_.insert(texts_.end(), words.begin(), words.end());
        for (std::string &text : texts_)
            argv_.push_back(text.data());
        argv_.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts_.size()); }
    char **argv() { return argv_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char *> argv_;
};
