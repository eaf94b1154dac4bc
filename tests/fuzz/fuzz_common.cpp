// The fuzz targets' fixture drive and per-input reset.
#include "fuzz_common.h"

#include <filesystem>
#include <fstream>

#include "base/run_state.h"
#include "frontend/options.h"
#include "platform/platform_host.h"
#include "treedb/matcher.h"
#include "treedb/skip_list.h"

namespace fuzz {

std::jmp_buf exitJump;
int exitStatus;

namespace {

void catchExit(int status)
{
    exitStatus = status;
    std::longjmp(exitJump, 1);
}

std::string makeDrive()
{
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/hop-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        abort();
    std::string root = name.data();
    for (const char *dir : {"DOS", "SRC/HOP", "SRC/HOPPER", "SRC/TOOLS/HOP", "TMP", "USERS/ANNA/HOPS"})
        std::filesystem::create_directories(root + "/" + dir);
    return root;
}

void removeDrive() { std::filesystem::remove_all(driveRoot()); }

void resetAll()
{
    resetRequestList();
    resetRunState();
    resetMatchState();
    resetSkipList();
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
    hostSetExitHook(catchExit);
}

void endInput() { resetAll(); }

void writeFile(const std::string &relative, const std::string &bytes)
{
    std::ofstream(driveRoot() + "/" + relative, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> splitAtZeros(const uint8_t *data, size_t size)
{
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    return pieces;
}

} // namespace fuzz
