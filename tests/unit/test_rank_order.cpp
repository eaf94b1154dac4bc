// The ranking module on its own: the distance between two directories in
// the tree, the comparison of each order, and the cycle sequence a page at
// a time, whatever order the matches are offered in.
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

RankedMatch match(const char *path, MatchKind kind, unsigned long frecency, int distance,
                  unsigned long lastVisit = 0)
{
    return RankedMatch{path, MatchClass{kind, 0}, frecency / 4, frecency, lastVisit, distance};
}

const char *orderName(RankOrder order)
{
    return order == RankOrder::byUse ? "by use" : order == RankOrder::byNearness ? "by nearness" : "blend";
}

// Each row: a must come before b in the order.
struct Before {
    RankOrder order;
    RankedMatch a, b;
};

TEST(CompareRanked, EachOrderWeighsUseAndNearnessAsItSays)
{
    resetCore();
    const RankOrder all[] = {RankOrder::byUse, RankOrder::byNearness, RankOrder::blend};
    std::vector<Before> rows;
    for (RankOrder order : all) {
        // The class before anything else; then, as the last ties, the
        // latest visit and the path (ASCII letters folded).
        rows.push_back({order, match("C:\\B", MatchKind::wholeName, 0, 9),
                        match("C:\\A", MatchKind::prefix, 40000, 0, NOW)});
        rows.push_back({order, match("C:\\B", MatchKind::prefix, 0, 9),
                        match("C:\\A", MatchKind::holds, 40000, 0, NOW)});
        rows.push_back({order, match("C:\\B", MatchKind::holds, 400, 2, NOW),
                        match("C:\\A", MatchKind::holds, 400, 2, NOW - 1)});
        rows.push_back({order, match("C:\\a", MatchKind::holds, 400, 2, NOW),
                        match("C:\\B", MatchKind::holds, 400, 2, NOW)});
        rows.push_back({order, match("C:\\B", MatchKind::holds, 400, 2, NOW),
                        match("C:\\b\\A", MatchKind::holds, 400, 2, NOW)});
    }
    // By use: frecency, then distance.
    rows.push_back({RankOrder::byUse, match("C:\\FAR", MatchKind::prefix, 101, 9),
                    match("C:\\NEAR", MatchKind::prefix, 100, 0)});
    rows.push_back({RankOrder::byUse, match("C:\\Z", MatchKind::prefix, 100, 1),
                    match("C:\\A", MatchKind::prefix, 100, 2)});
    // By nearness: distance, then frecency.
    rows.push_back({RankOrder::byNearness, match("C:\\NEAR", MatchKind::prefix, 0, 1),
                    match("C:\\FAR", MatchKind::prefix, 40000, 2)});
    rows.push_back({RankOrder::byNearness, match("C:\\Z", MatchKind::prefix, 101, 2),
                    match("C:\\A", MatchKind::prefix, 100, 2)});
    // The blend: (frecency + one visit) halved for each step.
    rows.push_back({RankOrder::blend, match("C:\\USED", MatchKind::prefix, 400, 2),  // 500 / 4
                    match("C:\\HERE", MatchKind::prefix, 0, 0)});                    // 100
    rows.push_back({RankOrder::blend, match("C:\\HERE", MatchKind::prefix, 0, 0),     // 100
                    match("C:\\USED", MatchKind::prefix, 700, 4)});                  // 800 / 16
    // Equal weights: the nearer, then the more used.
    rows.push_back({RankOrder::blend, match("C:\\Z", MatchKind::prefix, 0, 0),       // 100
                    match("C:\\A", MatchKind::prefix, 1500, 4)});                   // 1600 / 16
    rows.push_back({RankOrder::blend, match("C:\\Z", MatchKind::prefix, 0, 30),
                    match("C:\\A", MatchKind::prefix, 0, 40)});
    rows.push_back({RankOrder::blend, match("C:\\Z", MatchKind::prefix, 300, 40),
                    match("C:\\A", MatchKind::prefix, 200, 40)});

    for (const Before &row : rows) {
        RankContext context{NOW, "C:\\", row.order};
        EXPECT_LT(compareRanked(row.a, row.b, context), 0)
            << orderName(row.order) << ": " << row.a.path << " before " << row.b.path;
        EXPECT_GT(compareRanked(row.b, row.a, context), 0)
            << orderName(row.order) << ": " << row.b.path << " after " << row.a.path;
        EXPECT_EQ(compareRanked(row.a, row.a, context), 0) << row.a.path;
    }
    // The same directory by another case is the same match.
    RankContext context{NOW, "C:\\", RankOrder::byUse};
    EXPECT_EQ(compareRanked(match("C:\\Src", MatchKind::prefix, 1, 1),
                            match("C:\\sRC", MatchKind::prefix, 1, 1), context),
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

TEST_F(RankPageTest, TheCycleStartsAfterThePositionAndEndsWithIt)
{
    const RankContext nearness{NOW, "C:\\SRC\\LIB", RankOrder::byNearness};
    std::mt19937 rng(7);
    // Every whole name, by distance from C:\SRC\LIB, ties by frecency, then
    // by path; none of the other classes.
    const Paths all = {"C:\\SRC\\LIB",      "C:\\SRC\\LIB\\DOCS",  "C:\\SRC\\APP\\DOCS",
                       "C:\\SRC\\LIB\\NODE\\X\\DOCS",  "C:\\SRC\\TOOL\\DOCS",
                       "C:\\NOTES\\DOCS",   "C:\\WORK\\A\\DOCS",   "C:\\WORK\\B\\DOCS",
                       "D:\\DOCS",          "C:\\NOTES\\OLD\\DOCS", "C:\\WORK\\C\\DOCS"};
    EXPECT_EQ(pagedCycle<64>(nearness, nullptr, MatchKind::none, rng), all);
    // Standing in one: the next ones first, then from the top, itself last.
    Paths fromApp(all.begin() + 3, all.end());
    fromApp.insert(fromApp.end(), all.begin(), all.begin() + 3);
    EXPECT_EQ(pagedCycle<64>(nearness, "C:\\SRC\\APP\\DOCS", MatchKind::wholeName, rng), fromApp);
    // A position of a weaker class than the best is no place in the cycle.
    EXPECT_EQ(pagedCycle<64>(nearness, "C:\\SRC\\DOCSET", MatchKind::prefix, rng), all);

    // By use: the recorded ones by frecency (score weighed by age), the
    // others by distance.
    const RankContext byUse{NOW, "C:\\SRC\\LIB", RankOrder::byUse};
    EXPECT_EQ(pagedCycle<64>(byUse, nullptr, MatchKind::none, rng),
              (Paths{"C:\\WORK\\A\\DOCS", "C:\\WORK\\B\\DOCS", "C:\\SRC\\APP\\DOCS",
                     "C:\\SRC\\LIB\\NODE\\X\\DOCS", "C:\\NOTES\\DOCS", "D:\\DOCS", "C:\\SRC\\LIB",
                     "C:\\SRC\\LIB\\DOCS", "C:\\SRC\\TOOL\\DOCS", "C:\\NOTES\\OLD\\DOCS",
                     "C:\\WORK\\C\\DOCS"}));
}

TEST_F(RankPageTest, ShuffledOffersAndPagesGiveOneCycleWithEveryMatchOnce)
{
    const RankOrder orders[] = {RankOrder::byUse, RankOrder::byNearness, RankOrder::blend};
    const char *anchors[] = {"C:\\SRC\\LIB", "C:\\WORK\\B", "D:\\", "C:\\"};
    const char *positions[] = {nullptr, "C:\\SRC\\LIB\\DOCS", "D:\\DOCS", "C:\\NOTES\\OLD\\DOCS",
                               "C:\\SRC\\LIB"};
    std::mt19937 rng(2024);
    for (RankOrder order : orders)
        for (const char *anchor : anchors)
            for (const char *position : positions) {
                SCOPED_TRACE(std::string(orderName(order)) + " from " + anchor + ", at " +
                             (position ? position : "none"));
                RankContext context{NOW, anchor, order};
                MatchKind kind = position ? MatchKind::wholeName : MatchKind::none;
                Paths whole = pagedCycle<64>(context, position, kind, rng);
                ASSERT_EQ(whole.size(), 11u);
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
                EXPECT_EQ(pagedCycle<11>(context, position, kind, rng), whole);
            }
}

TEST_F(RankPageTest, ABetterClassEmptiesThePage)
{
    static RankSlots<4> slots;
    RankPage page;
    rankPageStart(&page, &slots, RankContext{NOW, "C:\\", RankOrder::byUse}, nullptr,
                  MatchClass{MatchKind::none, 0});
    rankPageOffer(&page, "C:\\MYDOCS", MatchClass{MatchKind::holds, 0});
    rankPageOffer(&page, "C:\\SRC\\DOCSET", MatchClass{MatchKind::prefix, 0});
    rankPageOffer(&page, "C:\\SRC\\LIB\\DOCSET", MatchClass{MatchKind::prefix, 0});
    EXPECT_EQ(items(page), (Paths{"C:\\SRC\\DOCSET", "C:\\SRC\\LIB\\DOCSET"}));
    rankPageOffer(&page, "C:\\SRC\\TOOL\\DOCS", MatchClass{MatchKind::wholeName, 0});
    rankPageOffer(&page, "C:\\X\\DOCSX", MatchClass{MatchKind::prefix, 0});
    rankPageOffer(&page, "C:\\MYDOCS", MatchClass{MatchKind::holds, 0});
    rankPageOffer(&page, "C:\\NONE", MatchClass{MatchKind::none, 0});
    EXPECT_EQ(items(page), (Paths{"C:\\SRC\\TOOL\\DOCS"}));
    EXPECT_FALSE(rankPageNext(&page));
}

} // namespace
