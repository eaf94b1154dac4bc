// Ground that the unit tests and the fuzz targets share over the host
// platform: the exit path caught, temporary drive directories, the list of
// the core's program-wide records to put back, and one search pass over
// drive C's TreeFile with what it left, for comparing the fast pass with the
// plain one.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/platform_host.h"

namespace fixture {

// Status that runGuarded reports when the code returned instead of exiting.
inline constexpr int RETURNED = -1;

extern std::jmp_buf exitJump;
extern int exitStatus;
void catchExit(int status);  // exit hook: records status, jumps back

// The sample drive of the matcher's examples ("SRC/HOP" for C:\SRC\HOP), in
// the order of its TreeFile.
extern const std::vector<std::string> SAMPLE_DIRS;

// Puts the program-wide records of the core back to their start values. A
// new program-wide record gets its reset here, and both kinds of test take it.
void resetCore();

// A fresh directory "<TMPDIR or /tmp>/hop-<tag>-XXXXXX"; "" when it cannot be made.
std::string makeTempDir(const char *tag);

// Whether directory is a drive's root ("C:\"), as the search run tells a pass.
bool isRootDirectory(const std::string &directory);

// Option bits of a pass.
inline constexpr int PASS_NO_RESCAN = 1, PASS_CASE_SENSITIVE = 2, PASS_EXACT = 4,
                     PASS_WILDCARD = 8, PASS_RESCANNED = 16;

struct PassSetup {
    std::string key;      // as matched: no drive, no trailing '*'
    std::string current;  // the current directory the pass is told of
    int options;          // PASS_* bits
    size_t readAhead = 0; // the read buffer's size; 0 leaves the platform's own
};

// What one pass leaves: its status and result, the match record, the
// messages, the directory it changed to and the files it wrote.
struct PassOutcome {
    bool opened;  // whether the TreeFile could be opened at all
    int status;
    int pastCurrent;
    int directoryChanged;
    std::string candidate;
    int partial, prefixLength, wholeName, afterCurrent;
    std::string err, directory, resultBatch, backFile;

    bool operator==(const PassOutcome &) const = default;
};

// Whether the fast pass takes this setup (else the search run takes the plain one alone).
bool fastPassFits(const PassSetup &setup);

// Runs the fast or the plain pass over C:\dirtree.C from C:\ as the
// program's start directory. Drive C must be mapped onto driveRoot, output
// captured and the exit hook set; the core records are reset first and
// dohop.bat and back.hop removed. The host platform is left as the pass left
// it (the caller resets it).
PassOutcome runTreePass(bool fast, const PassSetup &setup, const std::string &driveRoot);

// Whether part's lines all stand in whole, in the same order.
bool isSubsequence(const std::vector<std::string> &part, const std::vector<std::string> &whole);

// The bytes of a file, "" when it cannot be read.
std::string readBytes(const std::string &unixPath);

// The columns that a pick list row's text takes, as characterColumns counts them.
int columnsOf(const std::string &text);

} // namespace fixture

// Runs fn with the exit path caught; returns the status that exitProgram was
// called with, or fixture::RETURNED. fn must hold nothing that needs
// destroying when exitProgram jumps out.
template <class Fn>
int runGuarded(Fn &&fn)
{
    hostSetExitHook(fixture::catchExit);
    if (setjmp(fixture::exitJump) == 0) {
        fn();
        return fixture::RETURNED;
    }
    return fixture::exitStatus;
}
