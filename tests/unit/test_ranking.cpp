// Matches ranked (/f): one score of use, recency and nearness to where the
// key was typed, the class one feature of it; repeating a key cycles
// through every match, whatever its class, in the order of the place it was
// first typed; a landing passed through is withdrawn; /l lists the order;
// recorded directories are found without a rescan and dropped when gone.
#include <filesystem>

#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"

namespace {

// On the ranking drive (RANK_DIRS), with the root's line first in its TreeFile.
const char *const APP = RANK_APP;
const char *const LIB = RANK_LIB;
const char *const TOOL = RANK_TOOL;
const char *const NOTES = RANK_NOTES;
const char *const DOCSET = "C:\\DOCSET";  // a prefix of "docs"

class RankingTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        writeTree(RANK_DIRS, "C:\\\n");
    }

    void visit(const char *path, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            Outcome outcome = run({"/q", "/add", path});
            ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
        }
    }

    // What /l prints from the current directory, one path a line.
    std::vector<std::string> listed(const std::vector<std::string> &words)
    {
        std::vector<std::string> all = words;
        all.push_back("/q");
        all.push_back("/l");
        std::string before = currentDirectory();
        Outcome outcome = run(all);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(currentDirectory(), before);  // a listing changes nothing
        return linesOf(outcome.out);
    }

    std::string hop(const std::vector<std::string> &words)
    {
        std::vector<std::string> all = words;
        all.push_back("/q");
        Outcome outcome = run(all);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return currentDirectory();
    }
};

using Paths = std::vector<std::string>;

TEST_F(RankingTest, WithoutVisitsTheNearestComeFirst)
{
    ASSERT_EQ(hostSetCurrent("C:\\SRC\\LIB"), 0);
    // A child, then the siblings' children (by path), then another tree.
    // The prefix match after every whole name.
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{LIB, APP, TOOL, NOTES, DOCSET}));
    EXPECT_EQ(listed({"docs", "/t"}), (Paths{LIB, TOOL, NOTES, APP}));
    // The cycle keeps the order of the place the key was typed, and steps
    // through every class.
    const char *const cycle[] = {LIB, APP, TOOL, NOTES, DOCSET, LIB};
    for (const char *next : cycle)
        EXPECT_EQ(hop({"docs", "/f"}), next);
}

TEST_F(RankingTest, ByUseTheVisitedComeFirstAndTheCycleReachesEachOnce)
{
    visit(TOOL, 3);
    visit(NOTES, 1);
    ASSERT_EQ(hostSetCurrent("C:\\SRC"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{TOOL, NOTES, APP, LIB, DOCSET}));
    // Tree order is as before: from C:\SRC the next DOCS is APP's.
    EXPECT_EQ(listed({"docs", "/t"}), (Paths{APP, LIB, TOOL, NOTES}));

    // Repeating the key steps through the listed order and wraps; each
    // landing passed through is withdrawn, so the order holds throughout.
    const char *const cycle[] = {TOOL, NOTES, APP, LIB, DOCSET, TOOL, NOTES};
    for (const char *next : cycle) {
        EXPECT_EQ(listed({"docs", "/f"})[0], next);
        EXPECT_EQ(hop({"docs", "/f"}), next);
    }
    // The user stayed at NOTES: only that last landing counts, once.
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{TOOL, NOTES, APP, LIB, DOCSET}));
    // A visit of the landing's own directory is the landing itself, as a
    // shell's hook reports hop's own change: it counts once.
    visit(NOTES, 1);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{TOOL, NOTES, APP, LIB, DOCSET}));
    visit("C:\\SRC", 1);  // the user moved on
    visit(NOTES, 2);        // four visits against TOOL's three
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{NOTES, TOOL, APP, LIB, DOCSET}));
}

TEST_F(RankingTest, EqualScoresKeepOneOrderThroughTheCycle)
{
    // TOOL and NOTES as often visited, NOTES later: a landing's visit and its
    // withdrawal rewrite the UseFile in another order, and the cycle must
    // still step on rather than go back and forth between the two.
    const unsigned long t0 = 1800000000UL;
    hostSetTime(t0);
    visit(TOOL, 2);
    hostSetTime(t0 + 10);
    visit(NOTES, 2);
    visit("C:\\SRC", 1);  // the user moved on
    hostSetTime(t0 + 20);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    // As often and as recent: the nearer first.
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{NOTES, TOOL, APP, LIB, DOCSET}));
    const char *const cycle[] = {NOTES, TOOL, APP, LIB, DOCSET, NOTES, TOOL};
    for (const char *next : cycle)
        EXPECT_EQ(hop({"docs", "/f"}), next);
}

TEST_F(RankingTest, ALandingPassedThroughIsNotCounted)
{
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(hop({"docs", "/f"}), NOTES);  // nothing recorded yet: the nearest
    EXPECT_EQ(hop({"docs", "/f"}), APP);    // NOTES's visit withdrawn, APP's held
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{APP, NOTES, LIB, TOOL, DOCSET}));
    // Another key from the landing keeps it: the user stayed there. The
    // prefix visited now comes before the unvisited whole names.
    ASSERT_EQ(hostSetCurrent(APP), 0);
    EXPECT_EQ(hop({"docset", "/f"}), DOCSET);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{APP, DOCSET, NOTES, LIB, TOOL}));
}

TEST_F(RankingTest, InTreeOrderHopRecordsNothingOfItsOwnAccord)
{
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(hop({"docs"}), APP);
    EXPECT_EQ(hop({"docs"}), LIB);
    EXPECT_EQ(run({"/q", "/b"}).status, EXIT_NO_SEARCH);
    EXPECT_FALSE(exists("use.hop"));
}

TEST_F(RankingTest, BackAndHomeCountAsVisits)
{
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    ASSERT_EQ(run({"/q", "/define", "home", NOTES}).status, EXIT_NO_SEARCH);
    EXPECT_EQ(run({"/q", "/h", "/f"}).status, EXIT_NO_SEARCH);
    EXPECT_EQ(currentDirectory(), NOTES);
    // From there the home directory comes round last; from the root, first.
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{APP, LIB, TOOL, DOCSET, NOTES}));
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{NOTES, APP, LIB, TOOL, DOCSET}));
}

TEST_F(RankingTest, TheClassIsAFeatureThatUseOutweighs)
{
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    // Unvisited: the whole names first, the prefix after them.
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{NOTES, APP, LIB, TOOL, DOCSET}));
    visit("C:\\DOCSET", 5);
    // A prefix visited often outweighs the unvisited whole names.
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{DOCSET, NOTES, APP, LIB, TOOL}));
    // With the wildcard every one is a prefix match: the visited one first.
    EXPECT_EQ(listed({"docs*", "/f"}), (Paths{"C:\\DOCSET", NOTES, APP, LIB, TOOL}));
    // A name that only holds the key comes after every one that begins
    // with it.
    EXPECT_EQ(listed({"ocs", "/f"}), (Paths{"C:\\DOCSET", NOTES, APP, LIB, TOOL}));
}

TEST_F(RankingTest, ARecordedDirectoryIsFoundWithoutARescan)
{
    makeDirs({"NEW", "NEW/DOCS"});  // made after the TreeFile was written
    visit("C:\\NEW\\DOCS", 1);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/f", "/n"}), (Paths{"C:\\NEW\\DOCS", NOTES, APP, LIB, TOOL, DOCSET}));
    Outcome outcome = run({"docs", "/f", "/n", "/q"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(currentDirectory(), "C:\\NEW\\DOCS");
    EXPECT_EQ(runState.rescanned, 0);
    // Without /f the TreeFile's order holds, as before.
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/n"}), (Paths{APP, LIB, TOOL, NOTES}));
}

TEST_F(RankingTest, ARecordedDirectoryThatIsGoneIsDroppedAndNeverLandedOn)
{
    makeDirs({"OLD", "OLD/DOCS"});
    visit("C:\\OLD\\DOCS", 4);
    visit(TOOL, 1);
    std::filesystem::remove_all(unix("OLD"));
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{TOOL, NOTES, APP, LIB, DOCSET}));
    EXPECT_EQ(hop({"docs", "/f"}), TOOL);
    EXPECT_EQ(readRawFile("use.hop").find("OLD"), std::string::npos);
}

TEST_F(RankingTest, ListingFollowsTheStatusRules)
{
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    Outcome none = run({"zzz", "/f", "/l", "/n", "/q"});
    EXPECT_EQ(none.status, STATUS_NO_MATCH);
    EXPECT_EQ(none.out, "");
    // A path key lists the directory it names.
    EXPECT_EQ(listed({"\\NOTES"}), (Paths{"C:\\NOTES"}));
    // A listing records nothing: no landing to withdraw, no visit.
    EXPECT_FALSE(exists("use.hop"));
}

TEST_F(RankingTest, AddRefusesWhatIsNoDirectoryAndASearchKey)
{
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    EXPECT_EQ(run({"/q", "/add", "C:\\NOWHERE"}).status, STATUS_ADD_ARG);
    EXPECT_EQ(run({"/q", "/add", NOTES, "docs"}).status, STATUS_ADD_KEY);
    EXPECT_FALSE(exists("use.hop"));
}

} // namespace

namespace {

TEST_F(RankingTest, ForgetRemovesARecordedDirectoryAndRefusesOthers)
{
    visit(TOOL, 3);
    visit(NOTES, 1);
    ASSERT_EQ(hostSetCurrent("C:\\SRC"), 0);
    EXPECT_EQ(hop({"docs", "/f"}), TOOL);  // held as the landing
    EXPECT_EQ(run({"/q", "/forget", TOOL}).status, EXIT_NO_SEARCH);
    ASSERT_EQ(hostSetCurrent("C:\\SRC"), 0);
    EXPECT_EQ(listed({"docs", "/f"}), (Paths{NOTES, APP, LIB, TOOL, DOCSET}));
    EXPECT_EQ(readRawFile("use.hop").find("TOOL"), std::string::npos);
    EXPECT_EQ(run({"/q", "/forget", TOOL}).status, STATUS_NOT_RECORDED);
    EXPECT_EQ(run({"/q", "/forget", NOTES, "docs"}).status, STATUS_ADD_KEY);
    EXPECT_NE(readRawFile("use.hop").find("NOTES"), std::string::npos);
}

} // namespace
