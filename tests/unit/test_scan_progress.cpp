// The progress line of a rescan: on a console only, unless quieted; redrawn
// in place as the clock moves on, and ended with the final count.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <vector>

#include "base/fatal.h"
#include "harness.h"

namespace {

const char *const RESCAN_MESSAGE = "hop: Rescanning directory structure.\r\n";

class ScanProgressTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        makeNumberedDirs(30);  // 60 directories
    }

    // The counts that the progress line shows, in the order drawn.
    static std::vector<int> drawnCounts(const std::string &out)
    {
        std::vector<int> counts;
        std::regex draw("\rhop: Directories on C: ([0-9]+)");
        for (std::sregex_iterator it(out.begin(), out.end(), draw), end; it != end; ++it)
            counts.push_back(std::stoi((*it)[1]));
        return counts;
    }
};

TEST_F(ScanProgressTest, AConsoleSeesTheCountRedrawnAsTheClockMovesOn)
{
    hostSetConsole(true);
    hostSetClockStep(100);  // each reading 100 ms later: a redraw every third directory
    Outcome outcome = run({"/r"});
    EXPECT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    size_t line = outcome.out.find(RESCAN_MESSAGE);
    ASSERT_NE(line, std::string::npos);
    std::string progress = outcome.out.substr(line + strlen(RESCAN_MESSAGE));
    // One line, drawn again from its start each time, ended once.
    EXPECT_EQ(progress.rfind("\rhop: Directories on C: 0", 0), 0u) << progress;
    EXPECT_EQ(progress.find('\n'), progress.size() - 1) << progress;
    const std::string last = "\rhop: Directories on C: 60\r\n";
    ASSERT_GT(progress.size(), last.size());
    EXPECT_EQ(progress.substr(progress.size() - last.size()), last);
    std::vector<int> counts = drawnCounts(progress);
    ASSERT_GE(counts.size(), 10u);
    for (size_t i = 1; i + 1 < counts.size(); i++)
        EXPECT_EQ(counts[i] - counts[i - 1], 3) << i;
    std::string tree = readRawFile("dirtree.C");
    EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), 60);
}

TEST_F(ScanProgressTest, NothingOfItReachesAFileOrAQuietConsole)
{
    hostSetClockStep(100);
    struct Case {
        bool console;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {false, {"/r"}},
        {false, {"hop"}},  // the rebuild of a missing TreeFile
        {true, {"/q", "/r"}},
        {true, {"/m", "/r"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0] + (c.console ? " on the console" : " to a file"));
        hostSetConsole(c.console);
        std::filesystem::remove(unix("dirtree.C"));
        Outcome outcome = run(c.words);
        EXPECT_EQ(outcome.out.find('\r' + std::string("hop: Directories")), std::string::npos);
        EXPECT_EQ(outcome.out.find("Directories on"), std::string::npos);
        EXPECT_TRUE(exists("dirtree.C"));
    }
}

} // namespace
