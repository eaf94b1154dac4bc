// The refresh of the tree over the host platform's drive C: only the
// directories whose time changed are listed again, new ones walked whole,
// removed ones dropped; where the times or the old pair cannot guide it, the
// whole tree is walked and -v says why.
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "harness.h"

namespace {

constexpr long PAST = 1700000000;  // long before any scan of a test

class TreeRefreshTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        makeNumberedDirs(30);  // 60 directories
        datePast();
    }

    // Every directory of drive C dated PAST, so that none lies within the
    // time granularity of a scan's start.
    void datePast() const
    {
        struct timeval times[2] = {{PAST, 0}, {PAST, 0}};
        for (auto &entry : std::filesystem::recursive_directory_iterator(root_))
            if (entry.is_directory())
                utimes(entry.path().c_str(), times);
    }

    std::vector<std::string> treeLines() const { return linesOf(readRawFile("dirtree.C")); }
};

TEST_F(TreeRefreshTest, OnlyTheChangedDirectoriesAreListedAgain)
{
    ASSERT_EQ(run({"/q", "/r"}).status, EXIT_NO_SEARCH);
    EXPECT_TRUE(exists("dirinfo.C"));
    std::filesystem::create_directories(unix("D5/SUB/NEW/DEEP"));
    std::filesystem::remove(unix("D7/SUB"));
    int before = hostListingsStarted();
    Outcome outcome = run({"/q", "/refresh"});
    ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    // The root (the data files live there), D5\SUB and D7 again; NEW and
    // NEW\DEEP walked whole.
    EXPECT_EQ(hostListingsStarted() - before, 5);
    std::vector<std::string> lines = treeLines();
    EXPECT_EQ(lines.size(), 61u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "C:\\D5\\SUB\\NEW\\DEEP"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "C:\\D7\\SUB"), lines.end());
    // In the walk's order: NEW right after its parent.
    auto parent = std::find(lines.begin(), lines.end(), "C:\\D5\\SUB");
    ASSERT_NE(parent, lines.end());
    EXPECT_EQ(parent[1], "C:\\D5\\SUB\\NEW");
}

TEST_F(TreeRefreshTest, WhereTheTimesOrThePairCannotGuideItTheWholeTreeIsWalked)
{
    struct Case {
        const char *name;
        const char *untrusted;     // hostSetUntrustedTimes
        unsigned long clock;       // hostSetTime, 0: the real clock
        bool handWritten;          // the TreeFile written without a side file
        const char *reason;
    };
    const Case cases[] = {
        {"FAT", "a FAT file system", 0, false, "a FAT file system"},
        {"network", "a network drive", 0, false, "a network drive"},
        {"clock back", nullptr, 1000000000, false, "the clock went back"},
        {"no side file", nullptr, 0, true, "no side file describes the TreeFile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run({"/q", "/r"}).status, EXIT_NO_SEARCH);
        if (c.handWritten) {
            writeTree({"D0", "D0/SUB"});
            std::filesystem::remove(unix("dirinfo.C"));
        }
        hostSetUntrustedTimes(c.untrusted);
        hostSetTime(c.clock);
        int before = hostListingsStarted();
        Outcome outcome = run({"/v", "/refresh"});
        hostSetUntrustedTimes(nullptr);
        hostSetTime(0);
        EXPECT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
        EXPECT_NE(outcome.err.find(std::string("hop: The whole tree is walked: ") + c.reason),
                  std::string::npos)
            << outcome.err;
        EXPECT_EQ(hostListingsStarted() - before, 61);
        EXPECT_EQ(treeLines().size(), 60u);
    }
}

TEST_F(TreeRefreshTest, ARankedMissRefreshesAndFindsANewDirectory)
{
    ASSERT_EQ(run({"/q", "/r"}).status, EXIT_NO_SEARCH);
    std::filesystem::create_directories(unix("D3/SUB/FRESHLY"));
    int before = hostListingsStarted();
    Outcome outcome = run({"/f", "/l", "freshly"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("C:\\D3\\SUB\\FRESHLY"), std::string::npos) << outcome.out;
    EXPECT_LT(hostListingsStarted() - before, 10);  // a refresh, not a walk of all 61
}

} // namespace
