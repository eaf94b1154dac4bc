// Fuzzes the matcher and the search run over arbitrary TreeFile bytes:
// byte 0 holds the options (bit 0 no-rescan, 1 case sensitive, 2 exact
// match, 3 trailing wildcard, 4 already rescanned, 5 recorded directories
// first, 6 list the matches), then come the search
// key and the current directory, each ended by a zero byte, and the rest is
// the TreeFile. The fixture drive's directories exist, so some lines can be
// changed to.
#include <cstring>

#include "base/fatal.h"
#include "base/run_state.h"
#include "fuzz_common.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "handoff/change_dir.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/search.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

bool hasSeparator(const std::string &text)
{
    return text.find_first_of("\\/") != std::string::npos;
}

// True when every line is a plain full path on drive C: no '/', no '.'
// component, no doubled separator, no zero byte. Entering such a line
// leaves the platform in a directory of the same last component.
bool isPlainTree(const std::string &tree)
{
    size_t start = 0;
    while (start < tree.size()) {
        size_t end = tree.find('\n', start);
        if (end == std::string::npos)
            end = tree.size();
        std::string line = tree.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        start = end + 1;
        if (line.empty())
            continue;
        if (line.compare(0, 3, "C:\\") != 0 || line.find_first_of(std::string("/\r\0", 3)) != std::string::npos ||
            line.find("\\.") != std::string::npos || line.find("\\\\") != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::SearchInput input;
    if (!fuzz::readSearchInput(data, size, &input))
        return 0;
    const uint8_t options = input.options;
    const std::string &key = input.key, &current = input.current, &tree = input.tree;
    // The driver hands over a non-empty key and a directory that fit a path.
    if (key.empty() || key.size() >= static_cast<size_t>(HOP_PATH_SIZE) ||
        current.size() >= static_cast<size_t>(HOP_PATH_SIZE))
        return 0;

    fuzz::beginInput();
    fuzz::writeFile("dirtree.C", tree);
    // The current directory as the platform holds it, when the text names
    // an existing one.
    hostSetCurrent(current.c_str());
    runState.startDrive = 3;
    runState.driveSpec[0] = 'C';
    runState.verbosity = 0;
    runState.noRescan = options & 1;
    runState.caseInsensitive = options & 2 ? 0 : 1;
    runState.exactOnly = options & 4 ? 1 : 0;
    runState.trailingWildcard = options & 8 ? 1 : 0;
    runState.rescanned = options & 16 ? 1 : 0;
    runState.frequentFirst = options & 32 ? 1 : 0;
    runState.listOnly = options & 64 ? 1 : 0;
    buildDataFilePaths("C:\\hopi386.exe");
    getWorkingDirectory(dataFiles.startDirectory, HOP_PATH_SIZE);

    const char *keyText = key.c_str();
    const char *currentText = current.c_str();
    int status = runGuarded(
        [keyText, currentText] { runSearch(keyText, currentText, changeDirectory); });
    std::string err = hostTakeStderr();

    if (status == fuzz::RETURNED && runState.listOnly) {
        // A listing changes nothing.
        FUZZ_CHECK(runState.directoryChanged == 0);
        FUZZ_CHECK(err.empty());
    } else if (status == fuzz::RETURNED) {
        FUZZ_CHECK(runState.directoryChanged == 1);
        FUZZ_CHECK(err.empty());
        FUZZ_CHECK(matchState.candidatePrefixLength >= 0 &&
                   matchState.candidatePrefixLength <= static_cast<int>(key.size()));
        // A directory found by name begins with the key's first character
        // (every kind of match shares at least that one), unless the
        // TreeFile's lines were not plain paths.
        // (In tree order: a ranked search takes a name that holds the key
        // anywhere.)
        bool pathKey = key[0] == '\\' || key[0] == '.';
        bool rebuilt = !(options & 16) && runState.rescanned;
        if (!runState.frequentFirst && !pathKey && !hasSeparator(key) &&
            (rebuilt || isPlainTree(tree))) {
            char directory[HOP_PATH_SIZE];
            FUZZ_CHECK(getWorkingDirectory(directory, HOP_PATH_SIZE));
            const char *name = lastComponent(directory);
            FUZZ_CHECK(name[0] != '\0');
            // Compared as characters under the case rule (foldedChar applies
            // caseInsensitive); the directory's name is in UTF-8.
            unsigned nameFirst, keyFirst;
            decodeUtf8(name, textLength(name), &nameFirst);
            decodeUtf8(key.c_str(), static_cast<int>(key.size()), &keyFirst);
            FUZZ_CHECK(foldedChar(nameFirst) == foldedChar(keyFirst));
        }
    } else {
        const int allowed[] = {STATUS_NO_TREE_FILE, STATUS_NO_MATCH,   STATUS_RESULT_BATCH,
                               STATUS_NO_CURRENT_DIR, STATUS_USER_DIR, STATUS_TREE_DIR,
                               STATUS_TREE_CREATE,  STATUS_BACK_CREATE};
        bool known = false;
        for (int code : allowed)
            known |= code == status;
        FUZZ_CHECK(known);
        FUZZ_CHECK(err.compare(0, 5, "hop: ") == 0);
        if (status == STATUS_NO_MATCH) {
            // Standard error is written in text mode: each '\n' as CR LF. A
            // ranked search names near misses and the tree's age first.
            std::string expected;
            // (The words of a ranked key are shown with a blank between.)
            for (char c : "hop: No match found for \"" + key + "\".\n") {
                if (runState.frequentFirst && c == '\x1F')
                    c = ' ';
                expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
            if (runState.frequentFirst)
                FUZZ_CHECK(err.size() >= expected.size() &&
                           err.compare(err.size() - expected.size(), expected.size(), expected) == 0);
            else
                FUZZ_CHECK(err == expected);
        }
    }
    fuzz::endInput();
    return 0;
}
