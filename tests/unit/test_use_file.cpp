// The UseFile (use.hop): visits accumulate, frecency by recency, the landing
// held, withdrawn and cleared, aging and eviction keep the file bounded,
// malformed lines are passed over, odd names round-trip, and a failed lock
// or write leaves the file as it was.
#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/use_file.h"
#include "treedb/use_list.h"

namespace {

constexpr unsigned long T0 = 1800000000UL;  // a fixed "now"
constexpr unsigned long HOUR = 3600, DAY = 24 * HOUR, WEEK = 7 * DAY;

class UseFileTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        useDataFilesOnC(T0);
        ASSERT_STREQ(dataFiles.useFilePath, "C:\\use.hop");
        ASSERT_STREQ(dataFiles.useLockPath, "C:\\use.lck");
    }

    static void visit(const char *path, const char *key = nullptr)
    {
        UseUpdate update{};
        update.visit = path;
        update.landingKey = key;
        updateUseFile(update);
    }

    // A search landing as the search records it: key on path, withdrawing
    // the landing of the same key on the directory it started from.
    static void land(const char *key, const char *path, const char *from)
    {
        updateUseFile(landingUpdate(key, path, from));
    }

    std::string file() const { return readRawFile("use.hop"); }

    // The entries as loaded afresh: "path score time", in file order.
    static std::vector<std::string> entries()
    {
        loadUseFile();
        std::vector<std::string> out;
        for (int i = 0; i < useFile.count; i++) {
            const UseEntry &e = useFile.entries[i];
            out.push_back(std::string(e.path) + " " + std::to_string(e.score) + " " +
                          std::to_string(e.lastVisit));
        }
        return out;
    }

    // The same, in sorted order.
    static std::vector<std::string> sortedEntries()
    {
        std::vector<std::string> out = entries();
        std::sort(out.begin(), out.end());
        return out;
    }

    static unsigned long totalScore()
    {
        unsigned long total = 0;
        for (int i = 0; i < useFile.count; i++)
            total += useFile.entries[i].score;
        return total;
    }
};

using Lines = std::vector<std::string>;
const std::string T0S = std::to_string(T0);

TEST_F(UseFileTest, VisitsAccumulateInTheFileFormat)
{
    EXPECT_FALSE(exists("use.hop"));
    visit("C:\\SRC");
    hostSetTime(T0 + 10);
    visit("C:\\DOCS");
    visit("c:\\src");  // names compare as the file system compares them
    // Each visit a move from the directory visited last.
    const std::string src = std::to_string(usePathHash("C:\\SRC"));
    const std::string docs = std::to_string(usePathHash("C:\\DOCS"));
    const std::string then = std::to_string(T0 + 10);
    EXPECT_EQ(file(), crlf("move 1 " + then + " " + src + " " + docs + "\nmove 1 " + then + " " +
                           docs + " " + src + "\n2.00 " + then + " C:\\SRC\n1.00 " + then +
                           " C:\\DOCS\n"));
    EXPECT_TRUE(exists("use.lck"));
    EXPECT_EQ(hostHeldLocks(), 0);

    // The program's add does the same, and goes on without a search.
    makeDirs({"TMP"});
    Outcome outcome = run({"/q", "/add", "C:\\TMP"});
    EXPECT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    EXPECT_EQ(entries(), (Lines{"C:\\SRC 200 " + std::to_string(T0 + 10),
                                "C:\\DOCS 100 " + std::to_string(T0 + 10),
                                "C:\\TMP 100 " + std::to_string(T0 + 10)}));
    ASSERT_NE(findUseEntry("C:\\tmp"), nullptr);
    EXPECT_EQ(findUseEntry("C:\\TM"), nullptr);
}

TEST_F(UseFileTest, FrecencyWeighsTheScoreByHowRecentTheVisitIs)
{
    struct Case {
        unsigned long age;
        unsigned long frecency;  // of a score of 100
    };
    const Case cases[] = {
        {0, 400},    {HOUR - 1, 400}, {HOUR, 200},     {DAY - 1, 200},
        {DAY, 50},   {WEEK - 1, 50},  {WEEK, 25},      {10 * WEEK, 25},
    };
    for (const Case &c : cases) {
        UseEntry entry{"C:\\X", 100, T0 - c.age};
        EXPECT_EQ(frecencyOf(entry, T0), c.frecency) << "age " << c.age;
    }
    UseEntry future{"C:\\X", 100, T0 + DAY};  // a clock set back counts as now
    EXPECT_EQ(frecencyOf(future, T0), 400UL);

    // The file holds the entries by frecency, highest first.
    hostSetTime(T0 - 2 * DAY);
    visit("C:\\OFTEN");  // three visits two days ago: 150
    visit("C:\\OFTEN");
    visit("C:\\OFTEN");
    hostSetTime(T0 - 2 * HOUR);
    visit("C:\\EARLIER");  // one two hours ago: 200
    hostSetTime(T0);
    visit("C:\\NOW");  // one now: 400
    Lines loaded = entries();
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0].substr(0, 7), "C:\\NOW ");
    EXPECT_EQ(loaded[1].substr(0, 11), "C:\\EARLIER ");
    EXPECT_EQ(loaded[2].substr(0, 9), "C:\\OFTEN ");
}

TEST_F(UseFileTest, ALandingIsHeldAndWithdrawnWithWhatCameBefore)
{
    // DOCS had two visits an hour ago; the landing adds a third.
    hostSetTime(T0 - HOUR);
    visit("C:\\A\\DOCS");
    visit("C:\\A\\DOCS");
    hostSetTime(T0);
    land("docs", "C:\\A\\DOCS", "C:\\");
    EXPECT_EQ(file(), crlf("landing 2.00 " + std::to_string(T0 - HOUR) + " 4 docs C:\\A\\DOCS\n" +
                           "3.00 " + T0S + " C:\\A\\DOCS\n"));
    loadUseFile();
    ASSERT_TRUE(useFile.landing.held);
    EXPECT_STREQ(useFile.landing.key, "docs");
    EXPECT_EQ(useFile.landing.scoreBefore, 200UL);

    // Repeating the key from there: DOCS goes back to its two visits, and
    // B\DOCS, which had none, is held.
    land("docs", "C:\\B\\DOCS", "C:\\A\\DOCS");
    EXPECT_EQ(sortedEntries(), (Lines{"C:\\A\\DOCS 200 " + std::to_string(T0 - HOUR),
                                      "C:\\B\\DOCS 100 " + T0S}));
    EXPECT_STREQ(useFile.landing.path, "C:\\B\\DOCS");
    EXPECT_EQ(useFile.landing.scoreBefore, 0UL);

    // Once more: B\DOCS, new with the landing, disappears.
    land("docs", "C:\\C\\DOCS", "C:\\B\\DOCS");
    EXPECT_EQ(sortedEntries(), (Lines{"C:\\A\\DOCS 200 " + std::to_string(T0 - HOUR),
                                      "C:\\C\\DOCS 100 " + T0S}));
}

TEST_F(UseFileTest, TheLandingIsWithdrawnOnlyForItsKeyFromItsDirectory)
{
    land("docs", "C:\\A\\DOCS", "C:\\");
    loadUseFile();
    EXPECT_FALSE(withdrawLanding("doc", "C:\\A\\DOCS"));
    EXPECT_FALSE(withdrawLanding("docs", "C:\\A"));
    EXPECT_TRUE(useFile.landing.held);
    EXPECT_TRUE(withdrawLanding("DOCS", "c:\\a\\docs"));  // the case rule
    EXPECT_FALSE(useFile.landing.held);
    EXPECT_EQ(findUseEntry("C:\\A\\DOCS"), nullptr);
    // That was in memory only: the file still holds the landing.
    EXPECT_EQ(entries().size(), 1u);

    // Another key from the landing keeps its visit: the user stayed there.
    land("src", "C:\\SRC", "C:\\A\\DOCS");
    EXPECT_EQ(entries(), (Lines{"C:\\A\\DOCS 100 " + T0S, "C:\\SRC 100 " + T0S}));
    EXPECT_STREQ(useFile.landing.key, "src");
}

TEST_F(UseFileTest, AVisitWithoutAKeyClearsTheLandingUnlessItIsTheLandingsOwn)
{
    land("docs", "C:\\A\\DOCS", "C:\\");
    std::string held = file();
    // The shell's hook reporting hop's own change: nothing changes.
    visit("C:\\a\\docs");
    EXPECT_EQ(file(), held);
    // A change to another directory ends the landing: its visit stays.
    visit("C:\\ELSEWHERE");
    EXPECT_EQ(file().find("landing"), std::string::npos);
    EXPECT_EQ(entries(), (Lines{"C:\\A\\DOCS 100 " + T0S, "C:\\ELSEWHERE 100 " + T0S}));
    land("docs", "C:\\B\\DOCS", "C:\\A\\DOCS");  // nothing held to withdraw
    EXPECT_EQ(entries().size(), 3u);
}

TEST_F(UseFileTest, DroppedDirectoriesGoAndTakeTheirLandingAlong)
{
    visit("C:\\KEEP");
    visit("C:\\GONE");
    land("old", "C:\\OLD", "C:\\");
    loadUseFile();
    UseUpdate update{};
    update.dropped[update.droppedCount++] = findUseEntry("C:\\GONE")->path;  // in useFile.pool
    update.dropped[update.droppedCount++] = findUseEntry("C:\\OLD")->path;
    update.visit = findUseEntry("C:\\KEEP")->path;
    updateUseFile(update);
    EXPECT_EQ(entries(), (Lines{"C:\\KEEP 200 " + T0S}));
    EXPECT_FALSE(useFile.landing.held);
}

TEST_F(UseFileTest, AgingScalesTheScoresToNineTenthsOfTheLimit)
{
    ASSERT_EQ(USE_SCORE_LIMIT, 1000000UL);
    writeDosFile("use.hop", "9999.00 " + T0S + " C:\\BIG\n" +  // 999900
                                "0.50 " + T0S + " C:\\SMALL\n" +
                                "landing 1.10 " + T0S + " 1 k C:\\BIG\n");
    visit("C:\\NEW");  // 999900 + 50 + 100 = 1000050 > 1000000
    // Each score times 900000 / 1000050: BIG 899865; SMALL 44 and NEW 89 fall
    // below one visit, SMALL is dropped, the visit just made keeps one.
    EXPECT_EQ(entries(), (Lines{"C:\\BIG 899865 " + T0S, "C:\\NEW 100 " + T0S}));
    EXPECT_FALSE(useFile.landing.held);  // the visit of NEW ended it
    EXPECT_LE(totalScore(), USE_SCORE_LIMIT);

    // A held landing's score before is scaled alike (110 gives 98, below
    // one visit: none, so withdrawing removes the entry).
    writeDosFile("use.hop", "9999.00 " + T0S + " C:\\BIG\n" + "0.50 " + T0S + " C:\\SMALL\n" +
                                "1.10 " + T0S + " C:\\K\n");
    land("k", "C:\\K", "C:\\");  // 999900 + 50 + 210 = 1000160
    loadUseFile();
    ASSERT_TRUE(useFile.landing.held);
    EXPECT_EQ(useFile.landing.scoreBefore, 0UL);
    EXPECT_EQ(findUseEntry("C:\\K")->score, 210UL * 900000 / 1000160);
}

TEST_F(UseFileTest, TheFileStaysBoundedThroughThousandsOfDistinctVisits)
{
    // Bound: HOP_USE_ENTRIES entries, their paths in HOP_USE_POOL_SIZE bytes,
    // each line at most 24 bytes more (score, time, blanks, CR LF); the
    // moves, at most 46 bytes each; the landing, its origin and offers; the
    // weights and the stays.
    const size_t bound = HOP_USE_POOL_SIZE + 24 * static_cast<size_t>(HOP_USE_ENTRIES) +
                         46 * static_cast<size_t>(HOP_USE_MOVES) + 3 * HOP_PATH_SIZE + 80 +
                         64 * HOP_RANK_OFFERS + 32 * RANK_FEATURES + 32;
    const std::string longName(240, 'L');
    size_t largest = 0;
    int fullestPool = 0;
    for (int i = 0; i < 2400; i++) {
        hostSetTime(T0 + static_cast<unsigned long>(i) * 60);
        // Distinct directories, half with long paths (so that the pool fills
        // before the table), and one visited again and again.
        std::string path = "C:\\D" + std::to_string(i) + (i % 2 == 0 ? "\\" + longName : "");
        visit(path.c_str());
        if (i % 4 == 0)
            visit("C:\\HOT");
        fullestPool = std::max(fullestPool, useFile.poolUsed);
        ASSERT_LE(useFile.count, HOP_USE_ENTRIES);
        ASSERT_LE(totalScore(), USE_SCORE_LIMIT);
        if (i % 200 == 0)
            largest = std::max(largest, file().size());
    }
    largest = std::max(largest, file().size());
    EXPECT_LE(largest, bound);
    EXPECT_GT(fullestPool, HOP_USE_POOL_SIZE - HOP_PATH_SIZE);  // the pool did fill
    loadUseFile();
    // The hot directory outranks everything and was never dropped; the
    // latest visit is there, the earliest long gone.
    EXPECT_EQ(std::string(useFile.entries[0].path), "C:\\HOT");
    EXPECT_LE(useFile.entries[0].score, 600 * USE_VISIT);
    EXPECT_NE(findUseEntry("C:\\D2399"), nullptr);
    EXPECT_EQ(findUseEntry("C:\\D1"), nullptr);
}

TEST_F(UseFileTest, AFullTableMakesRoomByDroppingTheLowestFrecency)
{
    std::string text;
    for (int i = 0; i < HOP_USE_ENTRIES; i++) {
        bool old = i == 500;
        text += "1.00 " + std::to_string(old ? T0 - 2 * WEEK : T0) + " C:\\E" + std::to_string(i) +
                "\n";
    }
    writeDosFile("use.hop", text);
    visit("C:\\NEW");
    loadUseFile();
    EXPECT_EQ(useFile.count, HOP_USE_ENTRIES);
    EXPECT_EQ(findUseEntry("C:\\E500"), nullptr);
    EXPECT_NE(findUseEntry("C:\\E499"), nullptr);
    EXPECT_NE(findUseEntry("C:\\NEW"), nullptr);
}

// One order for the file, the eviction and l[ist] without a key: frecency,
// then the latest visit, then the path. Entries equal in both were once
// written and listed in the file's order and the first of them evicted;
// now the path settles it.
TEST_F(UseFileTest, EqualEntriesAreOrderedByPathInTheFileTheListingAndTheEviction)
{
    makeDirs({"A", "B", "C", "D"});
    // Written in an order that is not the paths'.
    writeDosFile("use.hop", "1.00 " + std::to_string(T0) + " C:\\C\n" + "1.00 " +
                                std::to_string(T0) + " C:\\A\n" + "2.00 " +
                                std::to_string(T0 - 2 * HOUR) + " C:\\D\n" + "1.00 " +
                                std::to_string(T0) + " C:\\B\n");
    std::vector<std::string> listed;
    listRecordedDirectories(
        [](const char *path, void *context) {
            static_cast<std::vector<std::string> *>(context)->push_back(path);
            return true;
        },
        &listed);
    // D: 2 visits, two hours ago (x2) = 4; the others 1 visit within the hour (x4) = 4,
    // and D's visit is the older one.
    EXPECT_EQ(listed, (std::vector<std::string>{"C:\\A", "C:\\B", "C:\\C", "C:\\D"}));
    visit("C:\\D");  // rewrites the file in that order
    EXPECT_EQ(entries(), (std::vector<std::string>{"C:\\D 300 " + std::to_string(T0),
                                                   "C:\\A 100 " + std::to_string(T0),
                                                   "C:\\B 100 " + std::to_string(T0),
                                                   "C:\\C 100 " + std::to_string(T0)}));
    // A full table: of the entries of equal weight, the last by path gives way.
    std::string text, last;
    for (int i = 0; i < HOP_USE_ENTRIES; i++) {
        std::string path = "C:\\E" + std::to_string(100 + i);
        text += "1.00 " + std::to_string(T0) + " " + path + "\n";
        last = std::max(last, path);
    }
    writeDosFile("use.hop", text);
    visit("C:\\NEW");
    loadUseFile();
    EXPECT_EQ(findUseEntry(last.c_str()), nullptr) << last;
    EXPECT_NE(findUseEntry("C:\\E100"), nullptr);
    EXPECT_NE(findUseEntry("C:\\NEW"), nullptr);
}

TEST_F(UseFileTest, MalformedLinesArePassedOver)
{
    const std::string t = " " + T0S + " ";
    const std::vector<std::string> malformed = {
        "",
        "garbage",
        "1.00",
        "1.00 " + T0S,
        "1.00 " + T0S + " relative\\PATH",
        "1.00 soon C:\\X",
        "1.0x" + t + "C:\\X",
        "-1" + t + "C:\\X",
        ".5" + t + "C:\\X",
        "0.00" + t + "C:\\ZERO",
        "1.00 99999999999 C:\\X",  // a time past 32 bits
        "1.00" + t + "C:\\NUL" + std::string(1, '\0') + "X",
        "1.00" + t + "C:\\" + std::string(HOP_PATH_SIZE, 'P'),      // longer than a path
        "1.00" + t + "C:\\" + std::string(3 * HOP_PATH_SIZE, 'W'),  // longer than a line
        "landing 1.00" + t + "9 docs C:\\X",   // key length wrong
        "landing 1.00" + t + "4 docs relative",
        "landing 1.00" + t + "0  C:\\X",
        "landing" + t,
    };
    std::string text = "3.25" + t + "C:\\GOOD ONE\n";
    for (const std::string &line : malformed)
        text += line + "\n";
    text += "4" + t + "C:\\WHOLE\r\n";
    text += "2.5\t" + T0S + "\tC:\\TABS\r";          // a lone CR ends a line too
    text += "1.00" + t + "C:\\LAST";                  // no line end at all
    writeRawFile("use.hop", text);
    EXPECT_EQ(entries(), (Lines{"C:\\GOOD ONE 325 " + T0S, "C:\\WHOLE 400 " + T0S,
                                "C:\\TABS 250 " + T0S, "C:\\LAST 100 " + T0S}));
    EXPECT_FALSE(useFile.landing.held);
    // A score beyond the limit counts as the limit.
    writeRawFile("use.hop", "5000000.00" + t + "C:\\HUGE\n");
    EXPECT_EQ(entries(), (Lines{"C:\\HUGE " + std::to_string(USE_SCORE_LIMIT) + " " + T0S}));
}

TEST_F(UseFileTest, NamesWithBlanksTabsAndUtf8RoundTrip)
{
    const std::vector<std::string> paths = {
        "C:\\two  blanks\\trailing ", "C:\\tab\there", "C:\\Ünïcödé\\日本語", "C:\\ lead",
    };
    const std::string key = "my\tkey 日";
    for (const std::string &path : paths)
        visit(path.c_str());
    land(key.c_str(), paths[2].c_str(), "C:\\");
    Lines expected;
    for (const std::string &path : paths)
        expected.push_back(path + " " + (path == paths[2] ? "200 " : "100 ") + T0S);
    Lines loaded = entries();
    std::sort(loaded.begin(), loaded.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(loaded, expected);
    ASSERT_TRUE(useFile.landing.held);
    EXPECT_EQ(std::string(useFile.landing.key), key);
    EXPECT_EQ(std::string(useFile.landing.path), paths[2]);

    // A path or key holding a line end is never recorded.
    visit("C:\\line\nend");
    visit("C:\\line\rend");
    EXPECT_EQ(entries().size(), paths.size());
    EXPECT_EQ(file().find("line"), std::string::npos);
    EXPECT_FALSE(useFile.landing.held);  // a change elsewhere all the same
    visit("C:\\K", "a\nkey");
    EXPECT_NE(findUseEntry("C:\\K"), nullptr);
    EXPECT_FALSE(useFile.landing.held);
}

TEST_F(UseFileTest, AFailedLockOrWriteLeavesTheFileAsItWas)
{
    visit("C:\\SRC");
    const std::string before = file();

    // Another process holds the lock: nothing is written, the run goes on.
    int fd = open(unix("use.lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    hostLimitLockWait(30);
    makeDirs({"TMP"});
    Outcome outcome = run({"/q", "/add", "C:\\TMP"});
    EXPECT_EQ(outcome.status, EXIT_NO_SEARCH);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(file(), before);
    EXPECT_EQ(hostHeldLocks(), 0);
    close(fd);

    // The replacement cannot be written: the file stays, and useFile holds
    // what the file holds.
    std::filesystem::create_directory(unix("use.hop.hop-new"));
    visit("C:\\TMP");
    EXPECT_EQ(file(), before);
    EXPECT_EQ(useFile.count, 1);
    EXPECT_EQ(findUseEntry("C:\\TMP"), nullptr);
    std::filesystem::remove(unix("use.hop.hop-new"));
    visit("C:\\TMP");
    EXPECT_EQ(entries().size(), 2u);
}

} // namespace
