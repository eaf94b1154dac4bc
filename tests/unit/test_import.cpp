// -import: the four readers line by line, and the merge into the UseFile as
// a run makes it: the scores mapped by the stated rule, hop's own visits
// kept, a second import changing nothing, the bound kept with the best,
// gone directories and foreign files, and the lock.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/import_formats.h"
#include "treedb/use_file.h"
#include "treedb/use_import.h"

namespace {

// The moment the fixture gives the clock, in seconds. Times in the test data are to be read
// against it: 1799990000 lies 10000 seconds before it, 1799000000 about eleven and a half days
// before, and 1800000500 is 500 seconds ahead.
constexpr unsigned long T0 = 1800000000UL;
constexpr unsigned long WEEK = 7UL * 24 * 3600;

// One line of a tool's file and what its reader should make of it. In rows with accepted false the
// last three fields are fillers and are not compared.
struct LineCase {
    ImportFormat format;
    const char *line;
    bool accepted;
    const char *path;
    unsigned long score;  // hundredths
    unsigned long time;
};

// Scores are in hundredths, so 17.3 becomes 1730, while 1e-05 rounds to 0 and a negative weight
// counts as 0. In a z line the last two bars part the fields, so a path may hold a bar itself:
// C:\A|B|2|1799990000 gives the path C:\A|B. A time that is missing, has a fraction or is as large
// as 99999999999 makes the line foreign.
const LineCase LINE_CASES[] = {
    // zoxide 0.4.3 right-aligns whole scores in four columns; later ones
    // print a fraction.
    {ImportFormat::zoxide, "  12 C:\\SRC", true, "C:\\SRC", 1200, 0},
    {ImportFormat::zoxide, "12345 C:\\A B", true, "C:\\A B", 1234500, 0},
    {ImportFormat::zoxide, "   0.25 C:\\X", true, "C:\\X", 25, 0},
    {ImportFormat::zoxide, "  12  C:\\SRC", true, " C:\\SRC", 1200, 0},  // one blank parts
    {ImportFormat::zoxide, "C:\\SRC", false, "", 0, 0},
    {ImportFormat::zoxide, "  12 SRC", true, "SRC", 1200, 0},  // of the format; the merge leaves it out
    {ImportFormat::autojump, "17.3\tC:\\SRC", true, "C:\\SRC", 1730, 0},
    {ImportFormat::autojump, "10.0\tC:\\A\tB", true, "C:\\A\tB", 1000, 0},  // the first tab parts
    {ImportFormat::autojump, "-3.5\tC:\\X", true, "C:\\X", 0, 0},
    {ImportFormat::autojump, "10.0 C:\\SRC", false, "", 0, 0},
    {ImportFormat::autojump, "ten\tC:\\SRC", false, "", 0, 0},
    {ImportFormat::z, "C:\\SRC|15.84|1799990000", true, "C:\\SRC", 1584, 1799990000},
    {ImportFormat::z, "C:\\A|B|2|1799990000", true, "C:\\A|B", 200, 1799990000},
    {ImportFormat::z, "C:\\X|1e-05|1", true, "C:\\X", 0, 1},
    {ImportFormat::z, "C:\\X|2.5e1|1", true, "C:\\X", 2500, 1},
    {ImportFormat::z, "C:\\X|2|", false, "", 0, 0},
    {ImportFormat::z, "C:\\X|2|1.5", false, "", 0, 0},
    {ImportFormat::z, "C:\\X|2|99999999999", false, "", 0, 0},
    {ImportFormat::z, "C:\\X|2", false, "", 0, 0},
    {ImportFormat::z, "|2|1", false, "", 0, 0},
    {ImportFormat::z, "\\\\server\\share|2|1", true, "\\\\server\\share", 200, 1},
    {ImportFormat::fasd, "C:\\SRC|2.5|1799990000", true, "C:\\SRC", 250, 1799990000},
    {ImportFormat::fasd, "10.0\tC:\\SRC", false, "", 0, 0},
    {ImportFormat::fasd, "  12 C:\\SRC", false, "", 0, 0},
};

TEST(ImportLines, EachReaderTakesItsOwnLinesAndNoOther)
{
    for (const LineCase &c : LINE_CASES) {
        std::string text = c.line;
        // The copy gives the reader a writable buffer, as the table's literals are constant, and
        // it lives until the record's path has been compared.
        ImportRecord record{};
        bool accepted = readImportLine(c.format, text.data(), &record);
        SCOPED_TRACE(std::string(importFormatName(c.format)) + ": " + c.line);
        // A wrong verdict ends the test here, since the record's fields mean nothing when the line
        // should have been refused or was refused by mistake.
        ASSERT_EQ(accepted, c.accepted);
        if (!accepted)
            continue;
        EXPECT_STREQ(record.path, c.path);
        EXPECT_EQ(record.score, c.score);
        EXPECT_EQ(record.time, c.time);
    }
}

// The score is capped at IMPORT_SCORE_MAX rather than refused, so one absurd weight does not make
// the file foreign. Recordable paths start with a drive letter, colon and either slash. The last
// path is three characters longer than HOP_PATH_SIZE, hence too long whether or not a terminator
// is counted.
TEST(ImportLines, AScoreIsCappedAndOnlyPathsHopCanRecordAreKept)
{
    std::string text = "1e99\tC:\\X";
    ImportRecord record{};
    ASSERT_TRUE(readImportLine(ImportFormat::autojump, text.data(), &record));
    EXPECT_EQ(record.score, IMPORT_SCORE_MAX);
    EXPECT_TRUE(importPathRecordable("C:\\X"));
    EXPECT_TRUE(importPathRecordable("c:/x"));
    EXPECT_FALSE(importPathRecordable("\\\\server\\share"));
    EXPECT_FALSE(importPathRecordable("X"));
    EXPECT_FALSE(importPathRecordable(("C:\\" + std::string(HOP_PATH_SIZE, 'a')).c_str()));
}

// Case is ignored but the name has to be whole: "zo" is not taken as short for zoxide, nor does an
// empty word choose a format.
TEST(ImportLines, FormatsAreNamedWithoutCase)
{
    ImportFormat format;
    ASSERT_TRUE(importFormatNamed("ZOXIDE", &format));
    EXPECT_EQ(format, ImportFormat::zoxide);
    ASSERT_TRUE(importFormatNamed("fasd", &format));
    EXPECT_EQ(format, ImportFormat::fasd);
    EXPECT_FALSE(importFormatNamed("zo", &format));
    EXPECT_FALSE(importFormatNamed("", &format));
}

// Each test starts with the clock at T0 and the data files on C:. Tests write a history, run
// /import as a user would, then read the UseFile back from disk, so they judge what was stored and
// not what the run left in memory.
class ImportTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        useDataFilesOnC(T0);
    }

    Outcome import(const char *format, const std::string &fileText)
    {
        writeRawFile("hist.txt", fileText);
        return run({"/import", format, "C:\\hist.txt"});
    }

    // A UseFile that does not exist reads as empty text, so comparisons before and after a run
    // also work when there is none yet.
    std::string useText() const { return exists("use.hop") ? readRawFile("use.hop") : ""; }

    // Loads the file anew at each call, which also refreshes useFile for checks that follow.
    // Finish with one result before asking for the next, because the reload may overwrite what an
    // earlier pointer refers to.
    static const UseEntry *entry(const char *path)
    {
        loadUseFile();
        return findUseEntry(path);
    }

    // Records a visit through updateUseFile directly, without a run, at the current host time. It
    // stands for hop's own history: one visit adds 100 to the score, so five make 500.
    void visit(const char *path)
    {
        UseUpdate update{};
        update.visit = path;
        updateUseFile(update);
    }
};

TEST_F(ImportTest, RanksAndTimesBecomeScoresAndVisits)
{
    makeDirs({"A", "B"});
    Outcome outcome = import("z", "C:\\A|3.5|1799990000\nC:\\B|1|1800000500\n");
    ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    const UseEntry *a = entry("C:\\A");
    ASSERT_NE(a, nullptr);
    // The z format states times, so the rank is merely turned into hundredths: 3.5 becomes 350.
    // Formats without times are scaled differently.
    EXPECT_EQ(a->score, 350u);
    EXPECT_EQ(a->lastVisit, 1799990000u);
    const UseEntry *b = entry("C:\\B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->lastVisit, T0);  // a time to come counts as now
    EXPECT_NE(outcome.out.find("2 directories read"), std::string::npos) << outcome.out;
}

TEST_F(ImportTest, WithoutTimesTheToolsOrderHoldsAtEveryLaterTime)
{
    makeDirs({"A", "B", "C", "D"});
    // autojump lists its weights lowest first; C and D tie.
    Outcome outcome = import("autojump", "5.0\tC:\\A\n9.0\tC:\\C\n9.0\tC:\\D\n30.0\tC:\\B\n");
    ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    loadUseFile();
    // Highest weight first. The tied C and D stand in the order in which the file lists them.
    const char *order[] = {"C:\\B", "C:\\C", "C:\\D", "C:\\A"};
    // hop's frecency of each is the tool's weight right after the import.
    EXPECT_EQ(frecencyOf(*findUseEntry("C:\\B"), T0), 3000u);
    EXPECT_EQ(frecencyOf(*findUseEntry("C:\\A"), T0), 500u);
    // The order has to survive aging, so it is checked at the import and then an hour, a day, 30
    // days and 400 days later.
    for (unsigned long later : {0UL, 3600UL, 86400UL, 30 * 86400UL, 400 * 86400UL})
        for (int i = 0; i + 1 < 4; i++) {
            const UseEntry &higher = *findUseEntry(order[i]);
            const UseEntry &lower = *findUseEntry(order[i + 1]);
            // Equality is allowed because C and D both weigh 9.0; the strict comparison of their
            // visit times below is what separates them.
            EXPECT_GE(frecencyOf(higher, T0 + later), frecencyOf(lower, T0 + later));
            EXPECT_GT(higher.lastVisit, lower.lastVisit);  // ties too keep the tool's order
            // The made-up visit times lie more than a week back, so an imported directory does not
            // pass for one visited lately.
            EXPECT_LT(higher.lastVisit, T0 - WEEK);
        }
}

TEST_F(ImportTest, HopsOwnVisitsAreKeptAndASecondImportChangesNothing)
{
    makeDirs({"A", "B", "OWN"});
    for (int i = 0; i < 5; i++)
        visit("C:\\A");
    visit("C:\\OWN");
    const std::string history = "C:\\A|2|1700000000\nC:\\B|4|1799000000\n";
    ASSERT_EQ(import("z", history).status, EXIT_NO_SEARCH);
    const UseEntry *a = entry("C:\\A");
    ASSERT_NE(a, nullptr);
    // The larger score wins and the two are not added: 500 against 200 stays 500, where a sum
    // would be 700. Adding would also make a second import raise the scores again.
    EXPECT_EQ(a->score, 500u);       // hop's five visits outweigh the rank of 2
    EXPECT_EQ(a->lastVisit, T0);     // and its visit is the later
    ASSERT_NE(entry("C:\\OWN"), nullptr);
    EXPECT_EQ(entry("C:\\B")->score, 400u);

    const std::string once = useText();
    // The clock moves on so that an import which stamped entries with its own time would show up
    // as a changed file.
    hostSetTime(T0 + 100);
    Outcome again = import("z", history);
    ASSERT_EQ(again.status, EXIT_NO_SEARCH);
    EXPECT_EQ(useText(), once);
    EXPECT_NE(again.out.find("0 new, 0 raised, 2 known already"), std::string::npos) << again.out;

    // The same for a format without times.
    ASSERT_EQ(import("zoxide", "  40 C:\\B\n   8 C:\\A\n").status, EXIT_NO_SEARCH);
    const std::string zoxideOnce = useText();
    // Here the visit times are made up by the import itself, so this is the harder case: 4900
    // seconds later the same history must still give the same bytes.
    hostSetTime(T0 + 5000);
    ASSERT_EQ(import("zoxide", "  40 C:\\B\n   8 C:\\A\n").status, EXIT_NO_SEARCH);
    EXPECT_EQ(useText(), zoxideOnce);
}

// The literal numbers rest on HOP_USE_ENTRIES being 1000: OWN takes one place, D0 to D998 take the
// other 999, and of 1200 imported directories 201 are left out. Change them together with that
// constant.
TEST_F(ImportTest, TheBoundKeepsTheBestAndHopsOwnAndSaysHowManyWereDropped)
{
    std::vector<std::string> dirs;
    std::string history;
    const int extra = 200;
    for (int i = 0; i < HOP_USE_ENTRIES + extra; i++) {
        dirs.push_back("D" + std::to_string(i));
        // D0 is the best; the ranks fall with i, all visited at one time.
        history += "C:\\D" + std::to_string(i) + "|" + std::to_string(HOP_USE_ENTRIES + extra - i) +
                   "|1799000000\n";
    }
    // The directories must really exist, as the import leaves out those that are gone and the
    // bound would then never be reached.
    dirs.push_back("OWN");
    makeDirs(dirs);
    visit("C:\\OWN");
    Outcome outcome = import("fasd", history);
    ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    loadUseFile();
    EXPECT_EQ(useFile.count, HOP_USE_ENTRIES);
    // OWN stays although its single visit scores 100 and D999, which is dropped, has a rank of
    // 201, or 20100 in hundredths. Hop's own entries are not given up for imported ones.
    EXPECT_NE(findUseEntry("C:\\OWN"), nullptr);
    EXPECT_NE(findUseEntry("C:\\D0"), nullptr);
    EXPECT_NE(findUseEntry("C:\\D998"), nullptr);
    EXPECT_EQ(findUseEntry("C:\\D999"), nullptr);
    EXPECT_NE(outcome.out.find("201 left out for want of room"), std::string::npos) << outcome.out;
    // The scores were scaled to leave the next visit's aging nothing to do.
    unsigned long total = 0;
    for (int i = 0; i < useFile.count; i++)
        total += useFile.entries[i].score;
    // Unscaled, the 999 ranks from 1200 down to 202 would add up to 70029900 hundredths. A tenth
    // of the limit is left free for later visits.
    EXPECT_LE(total, USE_SCORE_LIMIT - USE_SCORE_LIMIT / 10);
    // Scaling must keep the order of the ranks, here 1200 against 700.
    EXPECT_GT(findUseEntry("C:\\D0")->score, findUseEntry("C:\\D500")->score);
    visit("C:\\OWN");
    loadUseFile();
    EXPECT_EQ(useFile.count, HOP_USE_ENTRIES);
    // Exactly two full visits: neither the import's scaling nor aging at the second visit took
    // anything from hop's own score.
    EXPECT_EQ(findUseEntry("C:\\OWN")->score, 2 * USE_VISIT);
}

// Each of the five lines counts as read, then falls into one group: two are gone, two cannot be
// recorded (a server path and a relative name), and HERE becomes the one entry.
TEST_F(ImportTest, GoneDirectoriesAndPathsHopCannotRecordAreLeftOutAndCounted)
{
    makeDirs({"HERE"});
    Outcome outcome = import("zoxide", "  20 C:\\GONE\n  10 C:\\HERE\n   4 C:\\ALSO GONE\n"
                                       "   3 \\\\server\\share\n   2 HERE\n");
    ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    EXPECT_EQ(entry("C:\\GONE"), nullptr);
    EXPECT_NE(entry("C:\\HERE"), nullptr);
    // Uses the table that the entry call just above has loaded.
    EXPECT_EQ(useFile.count, 1);
    EXPECT_NE(outcome.out.find("5 directories read"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("2 that no longer exist left out"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("2 that hop cannot record (not absolute, or too long) left out"),
              std::string::npos)
        << outcome.out;
}

TEST_F(ImportTest, NamesThatTheFileSystemTakesForOneAreOneEntry)
{
    // Names ignore case here, also outside ASCII.
    makeDirs({"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", "OWN", "own"});
    visit("C:\\\xc3\x89T\xc3\x89");
    visit("C:\\OWN");
    // The third line is another spelling of the first, so the two fold into one directory. That is
    // why 303 lines are reported as 302 directories.
    std::string history = "  20 C:\\\xc3\xa9t\xc3\xa9\n  10 C:\\own\n   8 C:\\\xc3\x89t\xc3\xa9\n";
    for (int i = 0; i < 300; i++)  // gone: only a sparser table of paths
        history += "   1 C:\\gone" + std::to_string(i) + "\n";
    Outcome outcome = import("zoxide", history);
    ASSERT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    EXPECT_NE(outcome.out.find("302 directories read from C:\\hist.txt: 0 new, 2 raised"),
              std::string::npos)
        << outcome.out;
    loadUseFile();
    EXPECT_EQ(useFile.count, 2);
    // The higher of the two ranks, 20 and 8, counts, not their sum. Without times a weight is
    // stored fourfold, 20 times 100 times 4, which makes up for the old visit time such entries
    // are given.
    EXPECT_EQ(findUseEntry("C:\\\xc3\x89T\xc3\x89")->score, 8000u);
}

TEST_F(ImportTest, AFileOfAnotherFormatIsRefusedAndNothingChanges)
{
    makeDirs({"A", "OWN"});
    visit("C:\\OWN");
    const std::string before = useText();
    struct Refusal {
        const char *format;
        std::string text;
        const char *says;
    } refusals[] = {
        {"z", "C:\\A|1|1799000000\n10.0\tC:\\A\n", "Line 2 of"},
        {"autojump", "C:\\A|1|1799000000\n", "Line 1 of"},
        {"zoxide", "\n\nC:\\A|1|1\n", "Line 3 of"},
        {"fasd", std::string("C:\\A|1|17\0\n", 11), "Line 1 of"},
        {"z", "C:\\A|1|1799000000\n" + std::string(IMPORT_LINE_SIZE, 'x') + "\n", "Line 2 of"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.format);
        Outcome outcome = import(r.format, r.text);
        EXPECT_EQ(outcome.status, STATUS_IMPORT_BAD_FILE);
        EXPECT_NE(outcome.err.find(r.says), std::string::npos) << outcome.err;
        EXPECT_EQ(useText(), before);
    }
    Outcome missing = run({"/import", "z", "C:\\nothing.txt"});
    EXPECT_EQ(missing.status, STATUS_IMPORT_OPEN);
    // An unknown format and a surplus file name share one status, apart from that of a file that
    // cannot be opened.
    EXPECT_EQ(run({"/import", "mcd", "C:\\hist.txt"}).status, STATUS_IMPORT_FORMAT);
    EXPECT_EQ(run({"/import", "z", "C:\\a", "C:\\b"}).status, STATUS_IMPORT_FORMAT);
    // A blank line, CR LF line ends and a last line without one are all fine.
    EXPECT_EQ(import("z", "C:\\A|1|1799000000\r\n\r\n  \r\nC:\\OWN|1|1799000000").status,
              EXIT_NO_SEARCH);
    EXPECT_NE(entry("C:\\A"), nullptr);  // its path without the CR
    EXPECT_NE(entry("C:\\OWN"), nullptr);
}

TEST_F(ImportTest, TheDefaultFilesComeFromTheEnvironment)
{
    makeDirs({"A", "B", "C", "HOME/.local/share/autojump", "XDG/autojump"});
    hostSetEnv("HOME", "C:\\HOME");
    writeRawFile("HOME/.z", "C:\\A|1|1799000000\n");
    EXPECT_EQ(run({"/import", "z"}).status, EXIT_NO_SEARCH);
    EXPECT_NE(entry("C:\\A"), nullptr);
    // The variable replaces the default place and does not add to it: C:\HOME\.z still exists, yet
    // the run fails and names the file it was told to use.
    hostSetEnv("_Z_DATA", "C:\\elsewhere");
    Outcome missing = run({"/import", "z"});
    EXPECT_EQ(missing.status, STATUS_IMPORT_OPEN);
    EXPECT_NE(missing.err.find("C:\\elsewhere"), std::string::npos) << missing.err;

    // autojump: the first of its places that holds a file.
    hostSetEnv("XDG_DATA_HOME", "C:\\XDG");
    // With no file in any of the places, the message names the first one tried.
    Outcome none = run({"/import", "autojump"});
    EXPECT_EQ(none.status, STATUS_IMPORT_OPEN);
    EXPECT_NE(none.err.find("C:\\XDG\\autojump\\autojump.txt"), std::string::npos) << none.err;
    writeRawFile("HOME/.local/share/autojump/autojump.txt", "1.0\tC:\\B\n");
    EXPECT_EQ(run({"/import", "autojump"}).status, EXIT_NO_SEARCH);
    EXPECT_NE(entry("C:\\B"), nullptr);
    // The file under HOME is still there, so C gets an entry only if this place is tried before
    // that one.
    writeRawFile("XDG/autojump.txt", "1.0\tC:\\C\n");  // where Debian's autojump keeps it
    EXPECT_EQ(run({"/import", "autojump"}).status, EXIT_NO_SEARCH);
    EXPECT_NE(entry("C:\\C"), nullptr);
    // No default file is known for zoxide, so leaving out the file name is a usage error and not a
    // failure to open.
    EXPECT_EQ(run({"/import", "zoxide"}).status, STATUS_IMPORT_FORMAT);
}

TEST_F(ImportTest, TheImportHoldsTheLockAndWaitsForIt)
{
    makeDirs({"A"});
    visit("C:\\A");
    const std::string before = useText();
    // Opened without O_CREAT, so the lock file must already exist by now. A flock belongs to the
    // open file, so this separate open blocks the import even within one process.
    int fd = open(unix("use.lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    // Bounds the wait, since the lock is not released until after the run; the import has to give
    // up with an error instead of hanging.
    hostLimitLockWait(30);
    Outcome outcome = import("z", "C:\\A|50|1799000000\n");
    EXPECT_EQ(outcome.status, STATUS_IMPORT_USE_FILE);
    EXPECT_EQ(useText(), before);
    // A run that failed to get the lock must not leave one counted as held.
    EXPECT_EQ(hostHeldLocks(), 0);
    // Closing the sole descriptor releases the lock, and the same import then succeeds: rank 50
    // becomes 5000 and outweighs the one visit's 100.
    close(fd);
    EXPECT_EQ(import("z", "C:\\A|50|1799000000\n").status, EXIT_NO_SEARCH);
    EXPECT_EQ(entry("C:\\A")->score, 5000u);
}

} // namespace
