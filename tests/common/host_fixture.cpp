// The host fixture that the unit tests and the fuzz targets link: exit
// catching, temporary directories, the core resets, the search pass run.
#include "host_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/run_state.h"
#include "frontend/options.h"
#include "frontend/pick_list.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/skip_list.h"
#include "treedb/utf8.h"
#include "treedb/tree_pass.h"

namespace fixture {

std::jmp_buf exitJump;
int exitStatus;

const std::vector<std::string> SAMPLE_DIRS = {
    "DOS", "SRC", "SRC/HOP", "SRC/HOPPER", "SRC/TOOLS", "SRC/TOOLS/HOP",
    "TMP", "USERS", "USERS/ANNA", "USERS/ANNA/HOPS",
};

// Never returns to its caller. longjmp cannot deliver 0, so the status travels in exitStatus,
// which runGuarded reads when setjmp comes back non-zero. The jump is valid only while that
// runGuarded call is still on the stack.
void catchExit(int status)
{
    exitStatus = status;
    std::longjmp(exitJump, 1);
}

void resetCore()
{
    resetRequestList();
    resetRunState();
    resetMatchState();
    resetSkipList();
}

std::string makeTempDir(const char *tag)
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/hop-" + tag + "-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return "";
    return name.data();
}

bool isRootDirectory(const std::string &directory)
{
    // True only when the first backslash is also the last character: "C:\" gives 2 + 1 == 3,
    // "C:\SRC" gives 3 against 6, and a string without a backslash fails.
    size_t separator = directory.find('\\');
    return separator != std::string::npos && separator + 1 == directory.size();
}

bool isSubsequence(const std::vector<std::string> &part, const std::vector<std::string> &whole)
{
    // Greedy scan: at counts the lines of part matched so far. A line repeated in part needs as
    // many occurrences in whole, and an empty part always passes.
    size_t at = 0;
    for (const std::string &line : whole)
        if (at < part.size() && part[at] == line)
            at++;
    return at == part.size();
}

std::string readBytes(const std::string &unixPath)
{
    std::string bytes;
    if (FILE *f = fopen(unixPath.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.append(chunk, got);
        fclose(f);
    }
    return bytes;
}

bool fastPassFits(const PassSetup &setup)
{
    // Only the key and the current directory decide; options and readAhead play no role. The
    // arguments are derived as in runTreePass, so the answer holds for the pass run there.
    return fastTreePassFits(measureKey(setup.key.c_str()), setup.current.c_str(),
                            isRootDirectory(setup.current));
}

PassOutcome runTreePass(bool fast, const PassSetup &setup, const std::string &driveRoot)
{
    resetCore();
    // Files of an earlier pass must go, or readBytes below would report them as this pass's
    // output.
    remove((driveRoot + "/dohop.bat").c_str());
    remove((driveRoot + "/back.hop").c_str());
    PassOutcome o{};
    // Stays -1 when the pass exits instead of returning, since the jump skips the assignment in
    // the lambda.
    o.pastCurrent = -1;
    o.opened = hostSetCurrent("C:\\") == 0;
    // Drops messages already captured, so that o.err holds only what comes from here on.
    hostTakeStderr();
    if (setup.readAhead)
        hostSetReadAhead(setup.readAhead);
    runState.startDrive = 3;
    runState.driveSpec[0] = 'C';
    runState.verbosity = 0;
    runState.noRescan = setup.options & PASS_NO_RESCAN ? 1 : 0;
    // The one inverted bit: options 18 (2 + 16) gives caseInsensitive 0 and rescanned 1, the other
    // flags 0.
    runState.caseInsensitive = setup.options & PASS_CASE_SENSITIVE ? 0 : 1;
    runState.exactOnly = setup.options & PASS_EXACT ? 1 : 0;
    runState.trailingWildcard = setup.options & PASS_WILDCARD ? 1 : 0;
    runState.rescanned = setup.options & PASS_RESCANNED ? 1 : 0;
    buildDataFilePaths("C:\\hopi386.exe");
    getWorkingDirectory(dataFiles.startDirectory, HOP_PATH_SIZE);

    const MatchKey key = measureKey(setup.key.c_str());
    const char *current = setup.current.c_str();
    int pastCurrent = isRootDirectory(setup.current);
    TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
    if (!o.opened || !file) {
        o.opened = false;
        return o;
    }
    // An exit jumps over destructors, so the lambda only refers to objects that live outside it.
    o.status = runGuarded([&] {
        o.pastCurrent = fast ? fastTreePass(file, key, current, pastCurrent)
                             : plainTreePass(file, key, current, pastCurrent);
    });
    if (o.status == RETURNED)
        closeTextFile(file);  // an exit has closed it already
    // Copied out now because the next pass's resetCore wipes these records.
    o.directoryChanged = runState.directoryChanged;
    o.candidate = matchState.candidatePath;
    o.partial = matchState.candidateIsPartial;
    o.prefixLength = matchState.candidatePrefixLength;
    o.wholeName = matchState.candidateIsWholeName;
    o.afterCurrent = matchState.candidateIsAfterCurrent;
    o.err = hostTakeStderr();
    char directory[HOP_PATH_SIZE];
    o.directory = getWorkingDirectory(directory, HOP_PATH_SIZE) ? directory : "";
    // A file that was not written and an empty one both read as "".
    o.resultBatch = readBytes(driveRoot + "/dohop.bat");
    o.backFile = readBytes(driveRoot + "/back.hop");
    return o;
}

int columnsOf(const std::string &text)
{
    int columns = 0;
    for (size_t at = 0; at < text.size();) {
        unsigned c;
        // at advances by bytes while columns grows per decoded character; the loop ends only if
        // decodeUtf8 returns at least 1.
        at += static_cast<size_t>(
            decodeUtf8(text.data() + at, static_cast<int>(text.size() - at), &c));
        columns += characterColumns(c);
    }
    return columns;
}

} // namespace fixture
