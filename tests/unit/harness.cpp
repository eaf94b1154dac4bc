// The test fixture: temporary drives, guarded runs of hop, file helpers.
#include "harness.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/run_state.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/data_files.h"

namespace fs = std::filesystem;

// Written with forward slashes because writeTree uses one list twice: as Unix paths for makeDirs
// and, through dosPathOf, as the lines of the TreeFile.
const std::vector<std::string> RANK_DIRS = {
    "SRC",        "SRC/APP",   "SRC/APP/DOCS", "SRC/LIB", "SRC/LIB/DOCS",
    "SRC/TOOL",   "SRC/TOOL/DOCS", "NOTES",    "NOTES/DOCS", "DOCSET",
};

std::string sampleTreeFile() { return treeFileOf(SAMPLE_DIRS); }

std::string treeFileOf(const std::vector<std::string> &relatives, const std::string &ending)
{
    std::string text;
    for (const std::string &dir : relatives)
        text += dosPathOf(dir) + ending;
    return text;
}

std::string dosPathOf(const std::string &relative)
{
    std::string path = "C:\\" + relative;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Puts a CR before every '\n' without looking at what precedes it, so text that already has CR LF
// would come out as CR CR LF; callers pass plain '\n' ends.
std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    // "a\r\nb" gives "a" and "b"; with a final CR LF the loop stops at the end of the text, so no
    // empty last line is added. A lone '\n' does not split a line.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// A failed ASSERT returns from here at once; gtest then skips the test body but still calls
// TearDown.
void HopTest::SetUp()
{
    resetCore();
    hostReset();
    hostCaptureOutput(true);
    hostSetExitHook(fixture::catchExit);
    root_ = fixture::makeTempDir("unit");
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(hostMapDrive('C', root_.c_str()), 0);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
}

void HopTest::TearDown()
{
    resetCore();
    hostReset();
    // With an error code remove_all reports a failure instead of throwing, so one directory that
    // cannot be removed does not keep the rest from their turn.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    for (const std::string &extra : extraRoots_)
        fs::remove_all(extra, ignored);
}

std::string HopTest::unix(const std::string &relative) const { return root_ + "/" + relative; }

void HopTest::makeDirs(const std::vector<std::string> &relatives) const
{
    for (const std::string &relative : relatives)
        fs::create_directories(unix(relative));
}

void HopTest::makeNumberedDirs(int count) const
{
    for (int i = 0; i < count; i++)
        fs::create_directories(unix("D" + std::to_string(i) + "/SUB"));
}

// For tests that call parts of the core directly: run() resets the core's records before it starts
// hop.
void HopTest::useDataFilesOnC(unsigned long now) const
{
    hostSetTime(now);
    runState.startDrive = getDriveNumber();
    buildDataFilePaths("C:\\hopi386.exe");
}

void HopTest::writeDosFile(const std::string &relative, const std::string &text) const
{
    writeRawFile(relative, crlf(text));
}

void HopTest::writeRawFile(const std::string &relative, const std::string &bytes) const
{
    std::ofstream(unix(relative), std::ios::binary) << bytes;
}

void HopTest::writeTree(const std::vector<std::string> &relatives, const std::string &head) const
{
    makeDirs(relatives);
    writeDosFile("dirtree.C", head + treeFileOf(relatives));
}

// A file that cannot be opened reads as an empty string; exists() tells the two apart.
std::string HopTest::readRawFile(const std::string &relative) const
{
    std::ifstream in(unix(relative), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HopTest::exists(const std::string &relative) const { return fs::exists(unix(relative)); }

std::string HopTest::mapExtraDrive(char letter)
{
    std::string dir = fixture::makeTempDir("unit");
    // Noted before the mapping is checked, so TearDown removes the directory even when that fails.
    extraRoots_.push_back(dir);
    EXPECT_EQ(hostMapDrive(letter, dir.c_str()), 0);
    return dir;
}

Outcome HopTest::run(const std::vector<std::string> &words, const std::string &program)
{
    resetCore();
    // Drops what was captured earlier, so that the Outcome holds this run's output alone.
    hostTakeStdout();
    hostTakeStderr();
    HostCommandLine line(program, words);
    int argc = line.argc();
    char **args = line.argv();
    // A plain return from hopMain also goes through exitProgram, so its result arrives as an exit
    // status just as an early exit does.
    int status = runGuarded([argc, args] { exitProgram(hopMain(argc, args)); });
    return {status, hostTakeStdout(), hostTakeStderr()};
}

std::string HopTest::currentDirectory() const
{
    char buffer[HOP_PATH_SIZE];
    return getWorkingDirectory(buffer, HOP_PATH_SIZE) ? buffer : "";
}
