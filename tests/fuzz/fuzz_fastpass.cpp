// Fuzzes the whole-buffer search pass against the line-at-a-time one over
// arbitrary TreeFile bytes: both must leave the same candidate, change to the
// same directory, write the same files and end the same way. The input is
// laid out as for the search fuzzer: byte 0 holds the options (bit 0
// no-rescan, 1 case sensitive, 2 exact match, 3 trailing wildcard, 4 already
// rescanned; bits 5 to 7 pick the read buffer's size, so that lines fall on
// its edges), then come the search key and the current directory, each
// ended by a zero byte, and the rest is the TreeFile.
#include <cstring>
#include <string>

#include "base/run_state.h"
#include "fuzz_common.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/text.h"
#include "treedb/tree_pass.h"

namespace {

struct Outcome {
    int status;
    int pastCurrent;
    int directoryChanged;
    std::string candidate;
    int partial, prefixLength, wholeName, afterCurrent;
    std::string err, directory, resultBatch, backFile;

    bool operator==(const Outcome &) const = default;
};

std::string readDriveFile(const char *name)
{
    std::string bytes;
    if (FILE *f = fopen((fuzz::driveRoot() + "/" + name).c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.append(chunk, got);
        fclose(f);
    }
    return bytes;
}

Outcome runPass(bool fast, uint8_t options, const std::string &key, const std::string &current)
{
    static const size_t readAheads[] = {65536, 260, 261, 262, 263, 300, 517, 1024};
    fuzz::beginInput();
    remove((fuzz::driveRoot() + "/dohop.bat").c_str());
    remove((fuzz::driveRoot() + "/back.hop").c_str());
    hostSetReadAhead(readAheads[options >> 5]);
    runState.startDrive = 3;
    runState.driveSpec[0] = 'C';
    runState.verbosity = 0;
    runState.noRescan = options & 1;
    runState.caseInsensitive = options & 2 ? 0 : 1;
    runState.exactOnly = options & 4 ? 1 : 0;
    runState.trailingWildcard = options & 8 ? 1 : 0;
    runState.rescanned = options & 16 ? 1 : 0;
    buildDataFilePaths("C:\\hopi386.exe");
    getWorkingDirectory(dataFiles.startDirectory, HOP_PATH_SIZE);

    const char *keyText = key.c_str();
    const char *currentText = current.c_str();
    size_t separator = current.find('\\');
    int pastCurrent = separator != std::string::npos && separator + 1 == current.size();
    const MatchKey measured = measureKey(keyText);
    Outcome o{};
    o.pastCurrent = -1;
    TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
    FUZZ_CHECK(file);
    o.status = runGuarded([&] {
        o.pastCurrent = fast ? fastTreePass(file, measured, currentText, pastCurrent)
                             : plainTreePass(file, measured, currentText, pastCurrent);
    });
    o.directoryChanged = runState.directoryChanged;
    o.candidate = matchState.candidatePath;
    o.partial = matchState.candidateIsPartial;
    o.prefixLength = matchState.candidatePrefixLength;
    o.wholeName = matchState.candidateIsWholeName;
    o.afterCurrent = matchState.candidateIsAfterCurrent;
    o.err = hostTakeStderr();
    char directory[HOP_PATH_SIZE];
    o.directory = getWorkingDirectory(directory, HOP_PATH_SIZE) ? directory : "";
    fuzz::endInput();  // closes the TreeFile
    o.resultBatch = readDriveFile("dohop.bat");
    o.backFile = readDriveFile("back.hop");
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t options = data[0];
    std::vector<std::string> pieces = fuzz::splitAtZeros(data + 1, size - 1);
    if (pieces.size() < 3)
        return 0;
    const std::string key = pieces[0];
    const std::string current = pieces[1];
    size_t treeStart = 1 + key.size() + 1 + current.size() + 1;
    std::string tree(reinterpret_cast<const char *>(data) + treeStart, size - treeStart);
    // As the search run hands them over: a non-empty key that is no path,
    // and a directory that fits a path.
    if (key.empty() || key.size() >= static_cast<size_t>(HOP_PATH_SIZE) || key[0] == '\\' ||
        key[0] == '.' || current.size() >= static_cast<size_t>(HOP_PATH_SIZE))
        return 0;
    fuzz::beginInput();
    size_t separator = current.find('\\');
    int root = separator != std::string::npos && separator + 1 == current.size();
    bool fits = fastTreePassFits(measureKey(key.c_str()), current.c_str(), root);
    fuzz::endInput();
    if (!fits)
        return 0;  // the search run takes the plain pass alone

    fuzz::writeFile("dirtree.C", tree);
    Outcome plain = runPass(false, options, key, current);
    Outcome fast = runPass(true, options, key, current);
    FUZZ_CHECK(fast == plain);
    return 0;
}
