// The search run around the matcher: when the TreeFile is rebuilt, the
// no-match and lost-directory ends, path keys, and how TreeFile lines are
// read.
#include <filesystem>

#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"

namespace {

// Runs hop on a small test drive and checks what a search leaves behind: status, messages, current
// directory and the files written. A test puts a TreeFile in place, or none, sets the current
// directory where the start matters, and then calls run. Both have to be set up again before a
// comparable second run, because a rebuild replaces the TreeFile and a landing moves the current
// directory. Rebuilds are mostly counted by how often this message stands in the output; /n
// forbids them where the written TreeFile alone must decide the result.
const char *const RESCAN_MESSAGE = "hop: Rescanning directory structure.\r\n";

// The search resumes one character after each hit, so overlapping pieces would count too; the
// rescan message cannot overlap itself.
int countOf(const std::string &text, const std::string &piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        count++;
    return count;
}

class SearchTest : public HopTest {
protected:
    // Makes the directories but writes no TreeFile, so each test chooses between a missing, a
    // matching and a stale one.
    void SetUp() override
    {
        HopTest::SetUp();
        makeDirs(SAMPLE_DIRS);
    }
    // The same text that a rebuild of the untouched sample drive yields, so a run on it starts
    // with nothing stale.
    void writeSampleTreeFile() const { writeDosFile("dirtree.C", sampleTreeFile()); }
};

TEST_F(SearchTest, AMissingTreeFileIsBuiltAndTheSearchAllowsPartialMatchesAtOnce)
{
    // "hopx" agrees with HOP in its first three letters only, so landing there after a single
    // rebuild shows that the fresh TreeFile was searched for partial matches straight away.
    for (const char *key : {"hop", "hopx"}) {
        SCOPED_TRACE(key);
        // The round before has built the TreeFile and moved to C:\SRC\HOP; without both resets the
        // second key would start from another state.
        std::filesystem::remove(unix("dirtree.C"));
        ASSERT_EQ(hostSetCurrent("C:\\"), 0);
        Outcome outcome = run({key});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), 1);
        EXPECT_EQ(readRawFile("dirtree.C"), crlf(sampleTreeFile()));
        EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
    }
}

TEST_F(SearchTest, APartialMatchIsTakenOnlyAfterTheRebuild)
{
    // The TreeFile is complete, so the one rebuild comes from the lack of a full match for "hopx",
    // not from a missing file or line.
    writeSampleTreeFile();
    Outcome outcome = run({"hopx"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), 1);
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
}

TEST_F(SearchTest, NoMatchEndsWithStatusThreeAfterAtMostOneRebuild)
{
    struct Case {
        std::vector<std::string> words;
        // Counts messages, not rebuilds: in the muted row, 0 does not tell whether a rebuild took
        // place.
        int rescans;
        const char *err;
    };
    const Case cases[] = {
        {{"xyz"}, 1, "hop: No match found for \"xyz\".\r\n"},
        {{"xyz", "/n"}, 0, "hop: No match found for \"xyz\".\r\n"},
        {{"/r", "xyz"}, 1, "hop: No match found for \"xyz\".\r\n"},  // rebuilt in the request loop
        {{"xyz*"}, 1, "hop: No match found for \"xyz\".\r\n"},       // the key as matched
        {{"c:xyz", "/n"}, 0, "hop: No match found for \"xyz\".\r\n"},
        {{"xyz", "/m"}, 0, ""},  // muted: the status alone tells
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : ""));
        // A row that rebuilds replaces the TreeFile, so each row gets the sample again.
        writeSampleTreeFile();
        ASSERT_EQ(hostSetCurrent("C:\\SRC"), 0);
        Outcome outcome = run(c.words);
        EXPECT_EQ(outcome.status, STATUS_NO_MATCH);
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), c.rescans);
        EXPECT_EQ(readRawFile("dohop.bat"), "");  // emptied at start, never written
        EXPECT_EQ(currentDirectory(), "C:\\SRC");
    }
}

TEST_F(SearchTest, ACurrentDirectoryMissingFromTheTreeFileForcesARebuild)
{
    writeSampleTreeFile();
    makeDirs({"NEW"});
    ASSERT_EQ(hostSetCurrent("C:\\NEW"), 0);
    Outcome outcome = run({"hop"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), 1);
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");  // cycles on from NEW

    // The first run's rebuild gave C:\NEW its line; the old TreeFile must come back for the
    // directory to be missing again.
    writeSampleTreeFile();
    ASSERT_EQ(hostSetCurrent("C:\\NEW"), 0);
    // C:\SRC\HOP is listed and would match, yet the run ends: the cycle needs the current
    // directory's line to start from.
    Outcome noRescan = run({"hop", "/n"});
    EXPECT_EQ(noRescan.status, STATUS_NO_CURRENT_DIR);
    EXPECT_EQ(noRescan.err, "hop: The current working directory can't be found.\r\n");
    EXPECT_EQ(currentDirectory(), "C:\\NEW");
}

TEST_F(SearchTest, CaseSensitiveSearchNeedsTheCurrentDirectoryInItsCase)
{
    writeSampleTreeFile();
    ASSERT_EQ(hostSetCurrent("c:\\src\\hop"), 0);  // entered in other case: kept as typed
    ASSERT_EQ(currentDirectory(), "C:\\src\\hop");
    // Without /c the line C:\SRC\HOP counts as the current directory, so the cycle steps on to the
    // next HOP.
    Outcome blind = run({"hop", "/n", "/q"});
    EXPECT_EQ(blind.status, 0) << blind.err;
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\TOOLS\\HOP");

    ASSERT_EQ(hostSetCurrent("C:\\src\\hop"), 0);
    // A rebuild cannot help here: it writes the names as the drive has them, SRC and HOP, which
    // still differ in case from src\hop.
    Outcome sensitive = run({"HOP", "/c", "/q"});
    EXPECT_EQ(sensitive.status, STATUS_NO_CURRENT_DIR);  // after one rebuild
    EXPECT_EQ(runState.rescanned, 1);
}

TEST_F(SearchTest, ARemovedCandidateIsRetriedQuietlyAfterARebuild)
{
    // The stale TreeFile lists C:\DOS\HOP, which is not on the drive.
    std::string stale = sampleTreeFile();
    // Placed ahead of C:\SRC, the stale line is met before C:\SRC\HOP when searching from the
    // root, so the first candidate is the one that cannot be entered.
    stale.insert(stale.find("C:\\SRC\n"), "C:\\DOS\\HOP\n");
    writeDosFile("dirtree.C", stale);
    Outcome outcome = run({"hop"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), 1);
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
    EXPECT_NE(readRawFile("dohop.bat").find("C:\\SRC\\HOP"), std::string::npos);
    // The directory left, C:\, is recorded, not the candidate that failed on the way.
    EXPECT_EQ(readRawFile("back.hop"), crlf("C:\\\n"));

    // The rebuild dropped the stale line, so it is written again; with /n the failed change is
    // then final and reported.
    writeDosFile("dirtree.C", stale);
    ASSERT_EQ(hostSetCurrent("C:\\"), 0);
    Outcome noRescan = run({"hop", "/n"});
    EXPECT_EQ(noRescan.status, STATUS_TREE_DIR);
    EXPECT_EQ(noRescan.err, "hop: Unable to change to \"C:\\DOS\\HOP\".\r\n");
}

TEST_F(SearchTest, ACandidateThatCannotBeEnteredInTheSecondPassEndsTheRun)
{
    // Linux allows a backslash in a name: it is listed, so the rebuilt
    // TreeFile has the line C:\X\OLD, but that path cannot be entered.
    makeDirs({"X\\OLD"});
    // C:\OLD does not exist, so the first pass fails and brings on the rebuild; the second pass
    // then fails on C:\X\OLD, and no further rebuild follows.
    writeDosFile("dirtree.C", "C:\\OLD\n");
    Outcome outcome = run({"old"});
    EXPECT_EQ(outcome.status, STATUS_TREE_DIR);
    EXPECT_EQ(outcome.err, "hop: Unable to change to \"C:\\X\\OLD\".\r\n");
    EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), 1);
    EXPECT_NE(readRawFile("dirtree.C").find("C:\\X\\OLD\r\n"), std::string::npos);
    EXPECT_EQ(readRawFile("dohop.bat"), "");
}

TEST_F(SearchTest, PathKeysAreEnteredAsTyped)
{
    struct Case {
        const char *key;
        const char *current;
        const char *expected;  // nullptr: status 9
    };
    const Case cases[] = {
        {"\\DOS", "C:\\SRC\\HOP", "C:\\DOS"},
        {"..", "C:\\SRC\\HOP", "C:\\SRC"},
        {"..\\TOOLS", "C:\\SRC\\HOP", "C:\\SRC\\TOOLS"},
        {".\\HOP", "C:\\SRC", "C:\\SRC\\HOP"},
        {"\\nowhere", "C:\\SRC", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        writeSampleTreeFile();
        ASSERT_EQ(hostSetCurrent(c.current), 0);
        Outcome outcome = run({c.key, "/q"});
        if (!c.expected) {
            EXPECT_EQ(outcome.status, STATUS_USER_DIR);
            // The message quotes the key as typed, not a full path made from it.
            EXPECT_EQ(outcome.err, std::string("hop: Unable to change to \"") + c.key + "\".\r\n");
            EXPECT_EQ(currentDirectory(), c.current);
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(currentDirectory(), c.expected);
        EXPECT_EQ(readRawFile("back.hop"), crlf(std::string(c.current) + "\n"));
    }
    // The TreeFile is still opened first, and built when missing.
    std::filesystem::remove(unix("dirtree.C"));
    Outcome built = run({"\\DOS"});
    EXPECT_EQ(built.status, 0);
    EXPECT_EQ(countOf(built.out, RESCAN_MESSAGE), 1);
    EXPECT_TRUE(exists("dirtree.C"));
}

TEST_F(SearchTest, TreeFileLinesLongerThanTheLineBufferAreSkippedWhole)
{
    // A line is judged when it fits the line buffer with its newline; a
    // longer one is skipped whole, none of its pieces is judged as a line.
    struct Case {
        int length;
        bool judged;
    };
    // With HOP_LINE_SIZE - 2 characters, two places remain for the newline and the terminating
    // null; one character more is too long. The last row spans several buffers, and its final
    // piece ends in \HOP, which would match if it were judged as a line.
    const Case cases[] = {{HOP_LINE_SIZE - 2, true}, {HOP_LINE_SIZE - 1, false},
                          {HOP_LINE_SIZE + 40, false}, {3 * HOP_LINE_SIZE, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // The 7 stands for the three characters of "C:\" and the four of "\HOP", so the line has
        // exactly c.length characters.
        std::string line = "C:\\" + std::string(static_cast<size_t>(c.length - 7), 'A') + "\\HOP";
        ASSERT_EQ(line.size(), static_cast<size_t>(c.length));
        // The second line shows which way it went: it is reached only if the long line before it
        // was skipped.
        writeDosFile("dirtree.C", line + "\nC:\\SRC\\HOP\n");
        ASSERT_EQ(hostSetCurrent("C:\\"), 0);
        Outcome outcome = run({"hop", "/n"});
        if (c.judged) {
            // Its directory does not exist: with /n that ends the run.
            EXPECT_EQ(outcome.status, STATUS_TREE_DIR);
            EXPECT_EQ(outcome.err, "hop: Unable to change to \"" + line + "\".\r\n");
        } else {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
        }
    }
}

TEST_F(SearchTest, ALastLineWithoutNewlineIsJudged)
{
    // Written raw, with its own CR LF pairs, so that the file really ends after HOP. The /n below
    // keeps a rebuild from supplying the line if it were lost.
    writeRawFile("dirtree.C", "C:\\DOS\r\nC:\\SRC\r\nC:\\SRC\\HOP");
    Outcome outcome = run({"hop", "/n"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(currentDirectory(), "C:\\SRC\\HOP");
}

TEST_F(SearchTest, ATreeFileThatCannotBeCreatedEndsWithStatus21)
{
    // The directory does not exist, so the TreeFile can be neither opened nor created; the rescan
    // message still appears before the failure.
    hostSetEnv("HOPDATADIR", "C:\\missing");
    Outcome outcome = run({"hop"});
    EXPECT_EQ(outcome.status, STATUS_TREE_CREATE);
    EXPECT_EQ(outcome.err, "hop: Can't create \"C:\\missing\\dirtree.C\".\r\n");
    EXPECT_EQ(countOf(outcome.out, RESCAN_MESSAGE), 1);
    EXPECT_EQ(currentDirectory(), "C:\\");
}

} // namespace
