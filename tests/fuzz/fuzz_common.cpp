// The fuzz targets' fixture drive and per-input reset.
#include "fuzz_common.h"

#include <filesystem>
#include <fstream>

#include "platform/platform_host.h"

namespace fuzz {

namespace {

std::string makeDrive()
{
    std::string root = fixture::makeTempDir("fuzz");
    if (root.empty())
        abort();
    // create_directories makes missing parents too, so the list's order does not matter here.
    for (const std::string &dir : fixture::SAMPLE_DIRS)
        std::filesystem::create_directories(root + "/" + dir);
    return root;
}

// Runs at exit, when driveRoot's pointer is already set, so the call creates no second drive.
void removeDrive() { std::filesystem::remove_all(driveRoot()); }

void resetAll()
{
    fixture::resetCore();
    hostReset();
}

} // namespace

const std::string &driveRoot()
{
    // Never destroyed, so that the exit handler can still read it.
    static const std::string *root = [] {
        auto *made = new std::string(makeDrive());
        atexit(removeDrive);
        return made;
    }();
    return *root;
}

void beginInput()
{
    resetAll();
    if (hostMapDrive('C', driveRoot().c_str()) != 0 || hostSetCurrent("C:\\") != 0)
        abort();
    hostCaptureOutput(true);
    hostSetExitHook(fixture::catchExit);
}

void endInput() { resetAll(); }

void writeFile(const std::string &relative, const std::string &bytes)
{
    // Binary mode keeps the bytes unchanged, and truncation leaves no tail of a longer earlier
    // file.
    std::ofstream(driveRoot() + "/" + relative, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> splitAtZeros(const uint8_t *data, size_t size)
{
    // Starting with one piece, n zero bytes give n + 1 pieces; empty data gives one empty piece.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

bool readSearchInput(const uint8_t *data, size_t size, SearchInput *input)
{
    if (size < 1)
        return false;
    std::vector<std::string> pieces = splitAtZeros(data + 1, size - 1);
    // Three pieces mean at least two zero bytes, so key and current are both ended. input is
    // untouched on failure.
    if (pieces.size() < 3)
        return false;
    input->options = data[0];
    input->key = pieces[0];
    input->current = pieces[1];
    // Cut from the raw data because the tree may hold zero bytes itself. Key "HOP" and current
    // "C:\" give 1 + 3 + 1 + 3 + 1 = 9.
    size_t treeStart = 1 + input->key.size() + 1 + input->current.size() + 1;
    input->tree.assign(reinterpret_cast<const char *>(data) + treeStart, size - treeStart);
    return true;
}

} // namespace fuzz
