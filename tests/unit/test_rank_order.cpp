// The ranking module on its own: the distance between two directories in
// the tree, the one score and its learning, and the cycle sequence a page
// at a time, whatever order the matches are offered in.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "harness.h"
#include "treedb/ranking_cycle.h"
#include "treedb/text.h"
#include "treedb/use_file.h"

namespace {

constexpr unsigned long NOW = 1800000000UL;

TEST(TreeDistance, CountsStepsUpToTheSharedDirectoryAndDown)
{
    resetCore();
    struct Case {
        const char *from, *to;
        int distance;
    };
    const Case cases[] = {
        {"C:\\SRC", "C:\\SRC", 0},
        {"C:\\SRC\\LIB", "C:\\SRC\\LIB\\DOCS", 1},              // a child
        {"C:\\SRC\\LIB\\DOCS", "C:\\SRC\\LIB", 1},              // the parent
        {"C:\\SRC\\LIB", "C:\\SRC\\APP", 2},                    // a sibling
        {"C:\\SRC\\LIB", "C:\\SRC\\APP\\DOCS", 3},              // a sibling's child
        {"C:\\SRC\\LIB", "C:\\SRC\\LIB\\NODE\\AXIOS\\DOCS", 3},  // three levels down
        {"C:\\SRC\\LIB", "C:\\SRCX\\LIB", 4},                   // names, not prefixes
        {"C:\\", "C:\\SRC\\LIB", 2},
        {"C:\\SRC\\", "C:\\SRC\\LIB", 1},
        {"C:\\SRC\\LIB", "D:\\SRC\\LIB", 6},  // another drive shares nothing
        {"C:\\", "D:\\", 2},
        // Names compared as the file system compares them: without case.
        {"c:\\src\\lib", "C:\\SRC\\LIB\\DOCS", 1},
        {"C:\\Москва\\A", "C:\\МОСКВА\\B", 2},
        {"C:\\Ελληνικά\\A", "C:\\ΕΛΛΗΝΙΚΆ", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(treeDistance(c.from, c.to), c.distance) << c.from << " to " << c.to;
        EXPECT_EQ(treeDistance(c.to, c.from), c.distance) << c.to << " to " << c.from;
    }
}

// A match weighed from anchor: score in hundredths of a visit (0: not
// recorded), age the seconds since its last visit.
RankedMatch weigh(const char *path, MatchKind kind, unsigned long score = 0,
                  unsigned long age = 0, const char *anchor = "C:\\SRC\\LIB",
                  const short *weights = nullptr, unsigned moves = 0)
{
    return rankMatch(path, MatchClass{kind, 0}, score, NOW - age,
                     moves, RankContext{NOW, anchor, weights});
}

constexpr unsigned long HOUR = 3600, DAY = 24 * HOUR, WEEK = 7 * DAY;

struct Before {
    const char *why;
    RankedMatch a, b;  // a comes first
};

TEST(RankScore, OneScoreWeighsClassUseRecencyAndNearness)
{
    resetCore();
    const Before rows[] = {
        {"a directory visited often outweighs an unvisited whole name",
         weigh("C:\\CODE\\API-SERVER", MatchKind::prefix, 2000, 60, "C:\\"),
         weigh("C:\\CODE\\X\\NODE_MODULES\\EXPRESS\\LIB\\API", MatchKind::wholeName, 0, 0, "C:\\")},
        {"visited once, a month ago, as a piece, still before the unvisited",
         weigh("C:\\NOTES\\MYAPI", MatchKind::holds, 100, 4 * WEEK),
         weigh("C:\\SRC\\LIB\\API", MatchKind::wholeName)},
        {"unrecorded: a whole name far away before a prefix here",
         weigh("D:\\A\\B\\C\\D\\E\\F\\G\\H\\DOCS", MatchKind::wholeName),
         weigh("C:\\SRC\\LIB\\DOCSET", MatchKind::prefix)},
        {"unrecorded: a prefix far away before a piece here",
         weigh("D:\\A\\B\\C\\D\\E\\F\\G\\H\\DOCSET", MatchKind::prefix),
         weigh("C:\\SRC\\LIB\\MYDOCS", MatchKind::holds)},
        {"unrecorded, one class: the nearer first",
         weigh("C:\\SRC\\LIB\\DOCS", MatchKind::wholeName),
         weigh("C:\\SRC\\APP\\DOCS", MatchKind::wholeName)},
        {"the same visits: the more recent first",
         weigh("C:\\WORK\\B\\DOCS", MatchKind::wholeName, 300, HOUR / 2),
         weigh("C:\\WORK\\A\\DOCS", MatchKind::wholeName, 300, 2 * DAY)},
        {"the same age: the more visited first",
         weigh("C:\\WORK\\B\\DOCS", MatchKind::wholeName, 900, DAY),
         weigh("C:\\WORK\\A\\DOCS", MatchKind::wholeName, 300, DAY)},
        {"the same use and age: the one in the project where the key is typed first",
         weigh("C:\\SRC\\LIB\\TESTS\\METRICS", MatchKind::wholeName, 300, DAY),
         weigh("C:\\WORK\\A\\TESTS\\METRICS", MatchKind::wholeName, 300, DAY)},
        {"the same: the one the user moves to from here",
         weigh("C:\\WORK\\A\\DOCS", MatchKind::wholeName, 300, DAY, "C:\\SRC\\LIB", nullptr, 3),
         weigh("C:\\WORK\\B\\DOCS", MatchKind::wholeName, 300, DAY)},
        {"equal scores: the latest visit",
         weigh("C:\\B", MatchKind::wholeName, 400, 10),
         weigh("C:\\A", MatchKind::wholeName, 400, 11)},
        {"equal scores and visits: by path, letters folded",
         weigh("C:\\a", MatchKind::wholeName, 400, 10),
         weigh("C:\\B", MatchKind::wholeName, 400, 10)},
    };
    for (const Before &row : rows) {
        EXPECT_LT(compareRanked(row.a, row.b), 0) << row.why;
        EXPECT_GT(compareRanked(row.b, row.a), 0) << row.why;
        EXPECT_EQ(compareRanked(row.a, row.a), 0) << row.why;
    }
    EXPECT_EQ(compareRanked(weigh("C:\\Src", MatchKind::prefix, 100, 5),
                            weigh("C:\\sRC", MatchKind::prefix, 100, 5)),
              0);
    // Without a key or a place, use alone: recorded, frecency, recency.
    const RankContext none = recordedContext(NOW, nullptr);
    const MatchClass noClass{MatchKind::none, 0};
    RankedMatch often = rankMatch("C:\\A", noClass, 900, NOW - DAY, 0, none);
    RankedMatch once = rankMatch("C:\\B", noClass, 100, NOW - DAY, 0, none);
    EXPECT_LT(compareRanked(often, once), 0);
    EXPECT_EQ(often.features[static_cast<int>(RankFeature::distance)], 0);
    EXPECT_EQ(often.features[static_cast<int>(RankFeature::sharedDepth)], 0);
}

// Whatever the weights (within their bounds), among unrecorded matches a
// whole name comes before a prefix and a prefix before a piece, wherever
// each stands.
TEST(RankScore, TheBoundsKeepTheClassesOfUnrecordedMatchesInOrder)
{
    resetCore();
    std::mt19937 rng(29);
    const char *paths[] = {"C:\\SRC\\LIB", "C:\\SRC\\LIB\\X", "D:\\A\\B\\C\\D\\E\\F\\G\\H\\I\\J\\K\\L\\M",
                           "C:\\", "C:\\SRC\\APP\\DEEP\\ER"};
    for (int round = 0; round < 2000; round++) {
        short weights[RANK_FEATURES];
        for (int i = 0; i < RANK_FEATURES; i++)
            weights[i] = static_cast<short>(static_cast<int>(rng() % 8192) - 4096);
        rankBoundWeights(weights);
        for (int i = 0; i < RANK_FEATURES; i++) {
            EXPECT_GE(weights[i], RANK_FEATURE_TABLE[i].lowest) << RANK_FEATURE_TABLE[i].name;
        }
        const char *better = paths[rng() % 5], *worse = paths[rng() % 5];
        const char *anchor = paths[rng() % 5];
        EXPECT_LT(compareRanked(weigh(better, MatchKind::wholeName, 0, 0, anchor, weights),
                                weigh(worse, MatchKind::prefix, 0, 0, anchor, weights)),
                  0);
        EXPECT_LT(compareRanked(weigh(better, MatchKind::prefix, 0, 0, anchor, weights),
                                weigh(worse, MatchKind::holds, 0, 0, anchor, weights)),
                  0);
    }
}

TEST(RankLearn, StaysTeachTheWeightsWithinTheirBounds)
{
    resetCore();
    short weights[RANK_FEATURES];
    rankStartWeights(weights);
    // The user keeps choosing the match of the project they stand in, seen
    // once a week ago, over one visited often elsewhere today.
    RankedMatch stay = weigh("C:\\SRC\\LIB\\TESTS", MatchKind::wholeName, 100, WEEK, "C:\\SRC\\LIB\\A");
    RankedMatch other = weigh("C:\\WORK\\Z\\TESTS", MatchKind::wholeName, 1500, HOUR, "C:\\SRC\\LIB\\A");
    ASSERT_LT(rankScore(stay.features, weights), rankScore(other.features, weights));
    int steps = 0;
    while (rankScore(stay.features, weights) <= rankScore(other.features, weights) && steps < 100) {
        EXPECT_TRUE(rankLearn(weights, stay.features, other.features));
        steps++;
    }
    EXPECT_GT(steps, 1) << "one stay should not turn the order round";
    EXPECT_LT(steps, 100);
    for (int i = 0; i < RANK_FEATURES; i++) {
        EXPECT_GE(weights[i], RANK_FEATURE_TABLE[i].lowest) << RANK_FEATURE_TABLE[i].name;
        EXPECT_LE(weights[i], RANK_FEATURE_TABLE[i].highest) << RANK_FEATURE_TABLE[i].name;
    }
    // Ranked a margin above: nothing more to learn.
    for (int i = 0; i < 1000 && rankLearn(weights, stay.features, other.features); i++)
        ;
    short before[RANK_FEATURES];
    std::copy(weights, weights + RANK_FEATURES, before);
    EXPECT_FALSE(rankLearn(weights, stay.features, other.features));
    EXPECT_TRUE(std::equal(weights, weights + RANK_FEATURES, before));
    // A stay below ten matches moves the weights no more than one below one.
    short once[RANK_FEATURES], shared[RANK_FEATURES];
    rankStartWeights(once);
    rankStartWeights(shared);
    rankLearn(once, stay.features, other.features);
    for (int i = 0; i < 10; i++)
        rankLearn(shared, stay.features, other.features, 10);
    rankStartWeights(before);
    for (int i = 0; i < RANK_FEATURES; i++)
        EXPECT_LE(std::abs(shared[i] - before[i]), std::abs(once[i] - before[i]) + 1)
            << RANK_FEATURE_TABLE[i].name;
    // Stays that would teach a piece over a whole name among unrecorded
    // matches cannot: the class keeps its floor.
    RankedMatch piece = weigh("C:\\SRC\\LIB\\MYDOCS", MatchKind::holds);
    RankedMatch whole = weigh("D:\\X\\Y\\Z\\DOCS", MatchKind::wholeName);
    for (int i = 0; i < 500; i++)
        rankLearn(weights, piece.features, whole.features);
    EXPECT_LT(compareRanked(weigh("D:\\X\\Y\\Z\\DOCS", MatchKind::wholeName, 0, 0, "C:\\SRC\\LIB", weights),
                            weigh("C:\\SRC\\LIB\\MYDOCS", MatchKind::holds, 0, 0, "C:\\SRC\\LIB", weights)),
              0);
}

// The cycle sequence: matches of several classes, some recorded, offered
// to pages in shuffled order.
struct Offered {
    const char *path;
    MatchKind kind;
    unsigned long score;  // 0: not recorded
    unsigned long age;    // seconds since its last visit
};

// The ranking drive's DOCS (RANK_DIRS) and more around them.
const Offered OFFERED[] = {
    {RANK_LIB, MatchKind::wholeName, 0, 0},
    {RANK_APP, MatchKind::wholeName, 300, 7200},
    {RANK_TOOL, MatchKind::wholeName, 0, 0},
    {"C:\\SRC\\LIB\\NODE\\X\\DOCS", MatchKind::wholeName, 100, 60},
    {RANK_NOTES, MatchKind::wholeName, 900, 10 * 86400},
    {"C:\\NOTES\\OLD\\DOCS", MatchKind::wholeName, 0, 0},
    {"C:\\WORK\\A\\DOCS", MatchKind::wholeName, 200, 30},
    {"C:\\WORK\\B\\DOCS", MatchKind::wholeName, 200, 30},
    {"C:\\WORK\\C\\DOCS", MatchKind::wholeName, 0, 0},
    {"D:\\DOCS", MatchKind::wholeName, 100, 86400 * 2},
    {"C:\\SRC\\LIB", MatchKind::wholeName, 0, 0},  // the key typed from inside one
    {"C:\\SRC\\DOCSET", MatchKind::prefix, 5000, 10},
    {"C:\\SRC\\LIB\\DOCSET", MatchKind::prefix, 0, 0},
    {"C:\\MYDOCS", MatchKind::holds, 9000, 10},
};

class RankPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetCore();
        useFile.count = 0;
        useFile.poolUsed = 0;
        for (const Offered &o : OFFERED)
            if (o.score)
                useFile.entries[useFile.count++] = UseEntry{o.path, o.score, NOW - o.age};
        indexUseFile();
    }

    void TearDown() override
    {
        useFile.count = 0;
        indexUseFile();
        resetCore();
    }

    // Offers every match once in an order that rng picks; the TreeFile and
    // the UseFile may both name one, in another case, and the second offer
    // changes nothing.
    static void offerAll(RankPage *page, std::mt19937 &rng)
    {
        std::vector<std::string> paths;
        std::vector<MatchKind> kinds;
        for (const Offered &o : OFFERED) {
            paths.push_back(o.path);
            kinds.push_back(o.kind);
            if (rng() % 3 == 0) {
                std::string other = o.path;
                for (char &c : other)
                    if (c >= 'A' && c <= 'Z' && rng() % 2)
                        c = static_cast<char>(c + 32);
                paths.push_back(other);
                kinds.push_back(o.kind);
            }
        }
        std::vector<size_t> order(paths.size());
        for (size_t i = 0; i < order.size(); i++)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t i : order)
            rankPageOffer(page, paths[i].c_str(), MatchClass{kinds[i], 0});
    }

    // The page's paths, ASCII letters in upper case: the spelling that was
    // offered first stays.
    static std::vector<std::string> items(const RankPage &page)
    {
        std::vector<std::string> out;
        for (int i = 0; i < page.count; i++) {
            std::string path = rankPageItem(page, i).path;
            for (char &c : path)
                c = upperAscii(c);
            out.push_back(path);
        }
        return out;
    }

    // The whole cycle, pages of capacity at a time, each page from a pass
    // that offers every match anew.
    template <int capacity>
    static std::vector<std::string> pagedCycle(const RankContext &context, const char *position,
                                               MatchKind positionKind, std::mt19937 &rng)
    {
        static RankSlots<capacity> slots;
        RankPage page;
        rankPageStart(&page, &slots, context, position, MatchClass{positionKind, 0});
        std::vector<std::string> cycle;
        for (int pass = 0; pass < 40; pass++) {
            offerAll(&page, rng);
            EXPECT_LE(page.count, capacity);
            std::vector<std::string> got = items(page);
            cycle.insert(cycle.end(), got.begin(), got.end());
            if (!rankPageNext(&page))
                return cycle;
        }
        ADD_FAILURE() << "the pages never end";
        return cycle;
    }
};

using Paths = std::vector<std::string>;

// The whole cycle from the top: every match, any class, by score.
Paths byScore(const RankContext &context)
{
    std::vector<RankedMatch> all;
    for (const Offered &o : OFFERED)
        all.push_back(rankEntryMatch(o.path, MatchClass{o.kind, 0}, context));
    std::sort(all.begin(), all.end(),
              [](const RankedMatch &a, const RankedMatch &b) { return compareRanked(a, b) < 0; });
    Paths out;
    for (const RankedMatch &m : all)
        out.push_back(m.path);
    return out;
}

TEST_F(RankPageTest, TheCycleStartsAfterThePositionAndEndsWithIt)
{
    const RankContext context{NOW, "C:\\SRC\\LIB", nullptr};
    std::mt19937 rng(7);
    const Paths all = byScore(context);
    ASSERT_EQ(all.size(), std::size(OFFERED));
    EXPECT_EQ(pagedCycle<64>(context, nullptr, MatchKind::none, rng), all);
    // Standing in one: the next ones first, then from the top, itself last;
    // a match of any class is a place in the cycle.
    for (size_t at : {size_t{0}, size_t{3}, all.size() - 1}) {
        Paths from(all.begin() + static_cast<long>(at) + 1, all.end());
        from.insert(from.end(), all.begin(), all.begin() + static_cast<long>(at) + 1);
        MatchKind kind = MatchKind::holds;
        for (const Offered &o : OFFERED)
            if (all[at] == o.path)
                kind = o.kind;
        EXPECT_EQ(pagedCycle<64>(context, all[at].c_str(), kind, rng), from) << all[at];
    }
    // The recorded ones first, the unrecorded whole names before the
    // unrecorded prefix.
    auto place = [&](const char *path) { return std::find(all.begin(), all.end(), path) - all.begin(); };
    EXPECT_LT(place("C:\\MYDOCS"), place(RANK_LIB));
    EXPECT_LT(place(RANK_NOTES), place(RANK_LIB));
    EXPECT_LT(place(RANK_TOOL), place("C:\\SRC\\LIB\\DOCSET"));
}

TEST_F(RankPageTest, ShuffledOffersAndPagesGiveOneCycleWithEveryMatchOnce)
{
    const char *anchors[] = {"C:\\SRC\\LIB", "C:\\WORK\\B", "D:\\", "C:\\"};
    const char *positions[] = {nullptr, "C:\\SRC\\LIB\\DOCS", "D:\\DOCS", "C:\\NOTES\\OLD\\DOCS",
                               "C:\\SRC\\LIB", "C:\\MYDOCS"};
    std::mt19937 rng(2024);
    for (const char *anchor : anchors)
        for (const char *position : positions) {
            SCOPED_TRACE(std::string("from ") + anchor + ", at " + (position ? position : "none"));
            RankContext context{NOW, anchor, nullptr};
            MatchKind kind = MatchKind::none;
            for (const Offered &o : OFFERED)
                if (position && std::string(o.path) == position)
                    kind = o.kind;
            Paths whole = pagedCycle<64>(context, position, kind, rng);
            ASSERT_EQ(whole.size(), std::size(OFFERED));
            Paths sorted = whole;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
            if (position) {
                EXPECT_EQ(whole.back(), position);
            }
            for (int shuffle = 0; shuffle < 3; shuffle++)
                EXPECT_EQ(pagedCycle<64>(context, position, kind, rng), whole);
            // Pages that divide the cycle, and ones that do not.
            EXPECT_EQ(pagedCycle<1>(context, position, kind, rng), whole);
            EXPECT_EQ(pagedCycle<3>(context, position, kind, rng), whole);
            EXPECT_EQ(pagedCycle<4>(context, position, kind, rng), whole);
            EXPECT_EQ(pagedCycle<7>(context, position, kind, rng), whole);
        }
}

TEST_F(RankPageTest, EveryClassIsInThePageAndNoneIsNot)
{
    static RankSlots<4> slots;
    RankPage page;
    rankPageStart(&page, &slots, RankContext{NOW, "C:\\", nullptr}, nullptr,
                  MatchClass{MatchKind::none, 0});
    rankPageOffer(&page, "C:\\X\\MYDOCS", MatchClass{MatchKind::holds, 0});
    rankPageOffer(&page, "C:\\X\\DOCSET", MatchClass{MatchKind::prefix, 0});
    rankPageOffer(&page, "C:\\NONE", MatchClass{MatchKind::none, 0});
    rankPageOffer(&page, "C:\\X\\DOCS", MatchClass{MatchKind::wholeName, 0});
    EXPECT_EQ(items(page), (Paths{"C:\\X\\DOCS", "C:\\X\\DOCSET", "C:\\X\\MYDOCS"}));
    EXPECT_FALSE(rankPageNext(&page));
}

} // namespace
