// Search key matching on the sample drive: which directory each key leads
// to from each current directory, and whether the pass ended at once.
#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"
#include "treedb/matcher.h"
#include "treedb/text.h"

namespace {

class MatcherTest : public HopTest {
protected:
    void SetUp() override
    {
        HopTest::SetUp();
        makeDirs(SAMPLE_DIRS);
        writeDosFile("dirtree.C", sampleTreeFile());
    }
};

enum class Ends { atOnce, afterPass, noMatch };

struct MatchCase {
    std::vector<std::string> words;  // key as typed, options
    const char *current;
    const char *expected;  // directory changed to
    Ends ends;
};

TEST_F(MatcherTest, KeyAndCurrentDirectoryTable)
{
    const MatchCase cases[] = {
        {{"hop"}, "C:\\", "C:\\SRC\\HOP", Ends::atOnce},
        {{"hop"}, "C:\\SRC\\HOP", "C:\\SRC\\TOOLS\\HOP", Ends::atOnce},
        {{"hop"}, "C:\\SRC\\TOOLS\\HOP", "C:\\SRC\\HOP", Ends::afterPass},  // wrap-around
        {{"hop"}, "C:\\SRC\\TOOLS", "C:\\SRC\\TOOLS\\HOP", Ends::atOnce},
        {{"hop"}, "C:\\USERS\\ANNA\\HOPS", "C:\\SRC\\HOP", Ends::afterPass},
        {{"hops"}, "C:\\SRC\\HOP", "C:\\USERS\\ANNA\\HOPS", Ends::atOnce},
        {{"hopp"}, "C:\\", "C:\\SRC\\HOPPER", Ends::afterPass},
        {{"hopp"}, "C:\\SRC\\HOPPER", "C:\\SRC\\HOPPER", Ends::afterPass},
        {{"ho"}, "C:\\SRC\\HOPPER", "C:\\SRC\\TOOLS\\HOP", Ends::afterPass},
        {{"hop*"}, "C:\\SRC\\HOP", "C:\\SRC\\HOPPER", Ends::afterPass},
        {{"HOP*"}, "C:\\TMP", "C:\\USERS\\ANNA\\HOPS", Ends::afterPass},
        {{"hopx", "/n"}, "C:\\", "C:\\SRC\\HOP", Ends::afterPass},
        {{"hopx", "/n"}, "C:\\SRC\\HOP", "C:\\SRC\\HOPPER", Ends::afterPass},
        {{"hopper2", "/n"}, "C:\\SRC\\TOOLS", "C:\\SRC\\HOPPER", Ends::afterPass},
        {{"usr", "/n"}, "C:\\", "C:\\USERS", Ends::afterPass},
        {{"hopx", "/ex"}, "C:\\", nullptr, Ends::noMatch},
        {{"hopx", "/ex"}, "C:\\SRC\\HOP", nullptr, Ends::noMatch},
        {{"tools\\hop"}, "C:\\", "C:\\SRC\\TOOLS\\HOP", Ends::atOnce},
        {{"rc\\hop"}, "C:\\", "C:\\SRC\\HOP", Ends::atOnce},
        {{"src\\"}, "C:\\SRC\\HOP", "C:\\SRC\\HOPPER", Ends::afterPass},
        {{"users\\anna\\h"}, "C:\\", "C:\\USERS\\ANNA\\HOPS", Ends::afterPass},
        {{"tools\\hopz", "/n"}, "C:\\", nullptr, Ends::noMatch},
        {{"HOP", "/c"}, "C:\\SRC\\HOP", "C:\\SRC\\TOOLS\\HOP", Ends::atOnce},
        {{"hop", "/c"}, "C:\\SRC\\HOP", nullptr, Ends::noMatch},
        {{"hop", "/c"}, "C:\\", nullptr, Ends::noMatch},
        // Further edges: the line shorter than the aligned key; a '*'
        // inside the key is an ordinary character.
        {{"x\\y\\dos", "/n"}, "C:\\", nullptr, Ends::noMatch},
        {{"h*p", "/n", "/ex"}, "C:\\", nullptr, Ends::noMatch},
    };
    for (const MatchCase &c : cases) {
        std::string label;
        for (const std::string &word : c.words)
            label += word + " ";
        SCOPED_TRACE(label + "from " + c.current);
        ASSERT_EQ(hostSetCurrent(c.current), 0);
        std::vector<std::string> words = c.words;
        words.push_back("/q");
        Outcome outcome = run(words);
        if (c.ends == Ends::noMatch) {
            EXPECT_EQ(outcome.status, STATUS_NO_MATCH) << outcome.err;
            EXPECT_EQ(currentDirectory(), c.current);
            continue;
        }
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(currentDirectory(), c.expected);
        // A whole name after the current directory ends the pass at once;
        // either way the candidate is the directory changed to.
        EXPECT_EQ(matchState.candidateIsFinal, c.ends == Ends::atOnce ? 1 : 0);
        EXPECT_EQ(std::string(matchState.candidatePath), c.expected);
        EXPECT_EQ(runState.rescanned, 0);
    }
}

TEST_F(MatcherTest, RepeatingAKeyCyclesThroughItsMatches)
{
    ASSERT_EQ(hostSetCurrent("C:\\SRC\\HOP"), 0);
    const char *const cycle[] = {"C:\\SRC\\HOPPER", "C:\\SRC\\TOOLS\\HOP",
                                 "C:\\USERS\\ANNA\\HOPS", "C:\\SRC\\HOP", "C:\\SRC\\HOPPER"};
    for (const char *next : cycle) {
        Outcome outcome = run({"hop*", "/q"});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(currentDirectory(), next);
    }
}

// The preference rules on lines that the sample does not hold, judged one
// at a time as the search run hands them over.
struct LineCase {
    const char *line;
    int pastCurrent;
};

std::string judgeAll(const std::vector<LineCase> &lines, const char *key)
{
    resetMatchState();
    for (const LineCase &line : lines)
        if (judgeTreeLine(line.line, key, line.pastCurrent))
            return std::string("at once: ") + line.line;
    return matchState.candidatePath;
}

TEST_F(MatcherTest, PreferenceRulesLineByLine)
{
    runState.noRescan = 1;  // partial matches allowed
    // A longer partial match before the current directory beats a shorter
    // one after it.
    EXPECT_EQ(judgeAll({{"C:\\ABCD", 0}, {"C:\\CUR", 0}, {"C:\\ABX", 1}}, "abcz"), "C:\\ABCD");
    // A prefix match replaces a partial one, whatever their positions.
    EXPECT_EQ(judgeAll({{"C:\\ABX", 1}, {"C:\\ABCZZ", 1}}, "abcz"), "C:\\ABCZZ");
    // A whole-name match held from before beats a prefix match after.
    EXPECT_EQ(judgeAll({{"C:\\KEY", 0}, {"C:\\KEYS", 1}}, "key"), "C:\\KEY");
    // A whole-name match after the current directory ends the pass: the
    // matcher chooses it and changes nothing itself.
    EXPECT_EQ(judgeAll({{"C:\\KEYS", 1}, {"C:\\NONE\\KEY", 1}, {"C:\\KEY", 1}}, "key"),
              "at once: C:\\NONE\\KEY");
    EXPECT_EQ(matchState.candidateIsFinal, 1);
    // Root lines and empty lines are never targets.
    EXPECT_EQ(judgeAll({{"C:\\", 1}, {"", 1}}, "c"), "");
    // Letters from 128 up fold too, by whole characters (utf8 tests).
    EXPECT_EQ(judgeAll({{"C:\\\u00C9T\u00C9", 0}}, "\u00E9t\u00E9"), "C:\\\u00C9T\u00C9");
}

} // namespace
