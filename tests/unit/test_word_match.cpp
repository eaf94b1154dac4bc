// Keys as people type them, judged one path at a time: the last word's class
// in the directory's own name (whole, begins, holds), earlier words in order
// before its match (above it or in the name), path keys whose parts stand in the names just above, the
// trailing wildcard and ex[act match], the case rule in several scripts,
// lines of earlier builds' ANSI TreeFiles; and the near misses named when
// nothing matches.
#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/run_state.h"
#include "harness.h"
#include "treedb/text.h"
#include "treedb/word_match.h"

using namespace std::string_literals;

namespace {

constexpr int EXACT = 1, CASE_SENSITIVE = 2;

const char *kindName(MatchKind kind)
{
    switch (kind) {
    case MatchKind::none: return "none";
    case MatchKind::partial: return "partial";
    case MatchKind::holds: return "holds";
    case MatchKind::prefix: return "prefix";
    case MatchKind::wholeName: return "whole";
    }
    return "?";
}

class WordMatchTest : public ::testing::Test {
protected:
    void SetUp() override { resetCore(); }
    void TearDown() override { resetCore(); }

    // The class of path against the words as typed, joined as the option
    // parser joins them; a last word ending in '*' sets the trailing
    // wildcard and loses it, as the search key does.
    static MatchKind classify(const std::string &path, std::vector<std::string> words,
                              int options = 0)
    {
        resetRunState();
        runState.exactOnly = options & EXACT ? 1 : 0;
        runState.caseInsensitive = options & CASE_SENSITIVE ? 0 : 1;
        std::string &last = words.back();
        if (!last.empty() && last.back() == '*') {
            runState.trailingWildcard = 1;
            last.pop_back();
        }
        std::string key;
        for (const std::string &word : words)
            key += (key.empty() ? "" : std::string(1, KEY_WORD_BREAK)) + word;
        const WordKey measured = measureWords(key.c_str());
        return classifyWords(path.c_str(), static_cast<int>(path.size()), measured).kind;
    }
};

struct WordCase {
    std::vector<std::string> words;
    const char *path;
    MatchKind expected;
    int options;
};

void expectCases(const std::vector<WordCase> &cases,
                 MatchKind (*classify)(const std::string &, std::vector<std::string>, int))
{
    for (const WordCase &c : cases) {
        std::string label;
        for (const std::string &word : c.words)
            label += "[" + word + "]";
        MatchKind got = classify(c.path, c.words, c.options);
        EXPECT_EQ(got, c.expected) << label << " against " << c.path << " (options " << c.options
                                   << "): got " << kindName(got) << ", expected "
                                   << kindName(c.expected);
    }
}

constexpr MatchKind NONE = MatchKind::none, HOLDS = MatchKind::holds, PREFIX = MatchKind::prefix,
                    WHOLE = MatchKind::wholeName;

TEST_F(WordMatchTest, OneWordInTheDirectorysOwnName)
{
    expectCases(
        {
            {{"src"}, "C:\\SRC", WHOLE, 0},
            {{"src"}, "C:\\WORK\\ACME\\SRC", WHOLE, 0},
            {{"sr"}, "C:\\WORK\\SRC", PREFIX, 0},
            {{"rc"}, "C:\\WORK\\SRC", HOLDS, 0},
            {{"serv"}, "C:\\X\\API-SERVER", HOLDS, 0},
            {{"server"}, "C:\\X\\API-SERVER", HOLDS, 0},
            {{"ab"}, "C:\\ABAB", PREFIX, 0},
            {{"ab"}, "C:\\XABAB", HOLDS, 0},
            {{"a b"}, "C:\\X\\A B C", PREFIX, 0},  // a word may hold a blank
            // Only the last name counts, and all of the word must be in it.
            {{"api"}, "C:\\API-SERVER\\SRC", NONE, 0},
            {{"srcs"}, "C:\\SRC", NONE, 0},
            {{"src"}, "C:\\SR\\C", NONE, 0},
            {{"src"}, "C:\\SRC\\", NONE, 0},
            // The drive prefix and the root are no directory's name.
            {{"c"}, "C:\\X", NONE, 0},
            {{"c:"}, "C:\\X", NONE, 0},
            {{"c"}, "C:\\", NONE, 0},
            {{"src"}, "", NONE, 0},
            // The trailing wildcard makes a whole name a prefix match only.
            {{"src*"}, "C:\\SRC", PREFIX, 0},
            {{"src*"}, "C:\\SRCS", PREFIX, 0},
            {{"src*"}, "C:\\MYSRC", HOLDS, 0},
            // ex[act match] drops "holds" and nothing else.
            {{"rc"}, "C:\\SRC", NONE, EXACT},
            {{"sr"}, "C:\\SRC", PREFIX, EXACT},
            {{"src"}, "C:\\SRC", WHOLE, EXACT},
            {{"src*"}, "C:\\SRC", PREFIX, EXACT},
            {{"src*"}, "C:\\MYSRC", NONE, EXACT},
            // ASCII letters fold unless c[ase sensitive].
            {{"SRC"}, "C:\\src", WHOLE, 0},
            {{"sRc"}, "C:\\X\\MySrc", HOLDS, 0},
            {{"SRC"}, "C:\\src", NONE, CASE_SENSITIVE},
            {{"src"}, "C:\\src", WHOLE, CASE_SENSITIVE},
            {{"rc"}, "C:\\XSRC", NONE, CASE_SENSITIVE},
        },
        classify);
}

TEST_F(WordMatchTest, EarlierWordsStandInOrderBeforeTheLastWordsMatch)
{
    expectCases(
        {
            {{"acme", "src"}, "C:\\WORK\\ACME\\SRC", WHOLE, 0},
            {{"acme", "sr"}, "C:\\WORK\\ACME\\SRC", PREFIX, 0},
            {{"acme", "rc"}, "C:\\WORK\\ACME\\SRC", HOLDS, 0},
            {{"acme", "src"}, "C:\\ACME-WEB\\LIB\\SRC", WHOLE, 0},  // anywhere above
            {{"cm", "src"}, "C:\\ACME\\SRC", WHOLE, 0},
            {{"work", "acme", "src"}, "C:\\WORK\\ACME\\SRC", WHOLE, 0},
            // In the name itself, before the last word: a name that the
            // words begin is a prefix match, one that they are whole, a
            // blank between two, a whole name.
            {{"my", "proj"}, "C:\\USERS\\My Projects", PREFIX, 0},
            {{"my", "projects"}, "C:\\USERS\\My Projects", WHOLE, 0},
            {{"my", "projects"}, "C:\\USERS\\My  Projects", PREFIX, 0},
            {{"my", "projects"}, "C:\\USERS\\My-Projects", PREFIX, 0},
            {{"y", "proj"}, "C:\\USERS\\My Projects", HOLDS, 0},
            {{"acme", "src"}, "C:\\WORK\\ACME-SRC", PREFIX, 0},
            {{"acme", "src"}, "C:\\WORK\\ACMESRC", PREFIX, 0},
            {{"acme", "src"}, "C:\\WORK\\MY-ACME-SRC", HOLDS, 0},
            {{"work", "my", "pro"}, "C:\\WORK\\My Projects", PREFIX, 0},
            {{"work", "my", "projects"}, "C:\\WORK\\My Projects", WHOLE, 0},
            {{"a", "b", "c"}, "C:\\X\\a b c", WHOLE, 0},
            {{"a", "b", "c"}, "C:\\A\\b c", WHOLE, 0},
            {{"a", "b", "c"}, "C:\\A\\B\\c", WHOLE, 0},
            {{"a", "b", "c"}, "C:\\A\\xb c", HOLDS, 0},
            // Of the ways the words can stand, the best class counts.
            {{"my", "proj"}, "C:\\MY\\My Projects", PREFIX, 0},
            {{"my", "proj"}, "C:\\MY\\PROJ", WHOLE, 0},
            {{"my", "proj"}, "C:\\X\\PROJMYPROJ", HOLDS, 0},
            {{"my", "proj"}, "C:\\MY\\PROJMYPROJ", PREFIX, 0},
            // Out of order, overlapping the last word's match, or missing.
            {{"acme", "work", "src"}, "C:\\WORK\\ACME\\SRC", NONE, 0},
            {{"src", "acme"}, "C:\\WORK\\ACME\\SRC", NONE, 0},
            {{"acme", "src"}, "C:\\SRC\\ACME", NONE, 0},
            {{"acme", "src"}, "C:\\WORK\\SRC", NONE, 0},
            {{"acme", "src"}, "C:\\WORK\\SRC-ACME", NONE, 0},
            {{"acme", "src"}, "C:\\ACME", NONE, 0},
            {{"proj", "my"}, "C:\\X\\My Projects", NONE, 0},
            {{"rc", "src"}, "C:\\X\\SRC", NONE, 0},
            // Each word takes its own place: no overlap, a repeated word
            // twice.
            {{"ac", "me", "src"}, "C:\\ACME\\SRC", WHOLE, 0},
            {{"acm", "cme", "src"}, "C:\\ACME\\SRC", NONE, 0},
            {{"a", "a", "src"}, "C:\\A\\SRC", NONE, 0},
            {{"a", "a", "src"}, "C:\\A\\A\\SRC", WHOLE, 0},
            {{"a", "a", "src"}, "C:\\AA\\SRC", WHOLE, 0},
            {{"a", "a", "src"}, "C:\\X\\AASRC", PREFIX, 0},
            {{"a", "a", "src"}, "C:\\X\\ASRC", NONE, 0},
            // A word that stands only in the drive prefix counts for nothing.
            {{"c", "src"}, "C:\\SRC", NONE, 0},
            {{"c:", "src"}, "C:\\X\\SRC", NONE, 0},
            {{"c", "src"}, "C:\\CODE\\SRC", WHOLE, 0},
            // The options hold for the last word; the earlier ones only
            // need to stand before it. ex[act match] keeps the names that
            // the words begin, the trailing wildcard makes a whole name a
            // prefix match.
            {{"acme", "src*"}, "C:\\ACME\\SRC", PREFIX, 0},
            {{"my", "projects*"}, "C:\\X\\My Projects", PREFIX, 0},
            {{"acme", "rc"}, "C:\\ACME\\SRC", NONE, EXACT},
            {{"my", "proj"}, "C:\\X\\My Projects", PREFIX, EXACT},
            {{"my", "projects"}, "C:\\X\\My Projects", WHOLE, EXACT},
            {{"y", "proj"}, "C:\\X\\My Projects", NONE, EXACT},
            {{"acme", "src"}, "C:\\WORK\\MY-ACME-SRC", NONE, EXACT},
            {{"ACME", "SRC"}, "C:\\acme\\src", WHOLE, 0},
            {{"MY", "PROJ"}, "C:\\X\\My Projects", PREFIX, 0},
            {{"ACME", "src"}, "C:\\acme\\src", NONE, CASE_SENSITIVE},
            {{"my", "Proj"}, "C:\\X\\My Projects", NONE, CASE_SENSITIVE},
            {{"My", "Proj"}, "C:\\X\\My Projects", PREFIX, CASE_SENSITIVE},
        },
        classify);
}

TEST_F(WordMatchTest, PathKeysFindTheirPartsInTheNamesJustAbove)
{
    expectCases(
        {
            {{"api\\src"}, "C:\\X\\API-SERVER\\SRC", WHOLE, 0},
            {{"api\\src"}, "C:\\API\\SRC", WHOLE, 0},
            {{"server\\sr"}, "C:\\API-SERVER\\SRC", PREFIX, 0},
            {{"server\\rc"}, "C:\\API-SERVER\\SRC", HOLDS, 0},
            {{"x\\api\\src"}, "C:\\X\\API-SERVER\\SRC", WHOLE, 0},
            {{"x\\api\\src"}, "C:\\BOX\\MYAPI\\SRC", WHOLE, 0},
            // One name a part, right above, in order.
            {{"api\\src"}, "C:\\API\\LIB\\SRC", NONE, 0},
            {{"x\\api\\src"}, "C:\\X\\Y\\API\\SRC", NONE, 0},
            {{"api\\x\\src"}, "C:\\X\\API\\SRC", NONE, 0},
            {{"api\\src"}, "C:\\SRC", NONE, 0},
            {{"c\\src"}, "C:\\SRC", NONE, 0},  // the drive is no parent's name
            // A key that ends in its separator: every directory right
            // inside a name that holds the part.
            {{"src\\"}, "C:\\SRC\\HOP", PREFIX, 0},
            {{"src\\"}, "C:\\MYSRC\\HOP", PREFIX, 0},
            {{"src\\"}, "C:\\SRC", NONE, 0},
            {{"src\\"}, "C:\\SRC\\HOP\\X", NONE, 0},
            // Earlier words stand before the place of the path key's first
            // part, in the highest name that it takes or above.
            {{"acme", "api\\src"}, "C:\\ACME\\API-SERVER\\SRC", WHOLE, 0},
            {{"my", "api\\src"}, "C:\\X\\MY-API\\SRC", WHOLE, 0},
            {{"my", "api\\src"}, "C:\\X\\API-MY-API\\SRC", WHOLE, 0},
            {{"my", "api\\src"}, "C:\\X\\API-MY\\SRC", NONE, 0},
            {{"my", "\\src"}, "C:\\MY\\SRC", WHOLE, 0},
            {{"my", "\\src"}, "C:\\X\\MYSRC", NONE, 0},
            {{"acme", "api\\src"}, "C:\\API-SERVER\\ACME\\SRC", NONE, 0},
            {{"api", "api\\src"}, "C:\\API-SERVER\\SRC", NONE, 0},
            {{"api", "api\\src"}, "C:\\API\\API-SERVER\\SRC", WHOLE, 0},
            {{"api\\src*"}, "C:\\API\\SRC", PREFIX, 0},
            {{"api\\rc"}, "C:\\API\\SRC", NONE, EXACT},
        },
        classify);
}

TEST_F(WordMatchTest, TheCaseRuleFoldsEveryScriptWithASCIIAndOtherKeys)
{
    expectCases(
        {
            {{"москва"}, "C:\\SRC\\Москва", WHOLE, 0},
            {{"МОСК"}, "C:\\SRC\\Москва", PREFIX, 0},
            {{"скв"}, "C:\\SRC\\МОСКВА", HOLDS, 0},
            {{"ελληνικά"}, "C:\\ΕΛΛΗΝΙΚΆ", WHOLE, 0},
            {{"ΛΗΝ"}, "C:\\Ελληνικά", HOLDS, 0},
            {{"日本語"}, "C:\\日本語", WHOLE, 0},
            {{"日本"}, "C:\\日本語", PREFIX, 0},
            {{"本"}, "C:\\日本語", HOLDS, 0},
            {{"ÿ"}, "C:\\Ÿ", WHOLE, 0},
            {{"CAFÉ"}, "C:\\X\\café", WHOLE, 0},
            // An ASCII key against a line with other characters, and the
            // other way round.
            {{"caf"}, "C:\\Москва\\CAFÉ", PREFIX, 0},
            {{"fé"}, "C:\\CAFE", NONE, 0},
            {{"moskva"}, "C:\\Москва", NONE, 0},
            {{"I"}, "C:\\\u0131", NONE, 0},  // no letter from 128 up folds onto ASCII
            {{"\u0131"}, "C:\\I", NONE, 0},
            // Several words and path keys count by characters.
            {{"москва", "src"}, "C:\\Москва\\SRC", WHOLE, 0},
            {{"src", "москва"}, "C:\\SRC\\Москва", WHOLE, 0},
            {{"src", "москва"}, "C:\\Москва\\SRC", NONE, 0},
            {{"ΝΙΚ", "日本"}, "C:\\ελληνικά\\日本語", PREFIX, 0},
            {{"ä", "ö", "ü"}, "C:\\Ä\\Ö\\Ü", WHOLE, 0},
            {{"ä", "ö", "ü"}, "C:\\Ö\\Ä\\Ü", NONE, 0},
            {{"моск\\src"}, "C:\\Москва\\SRC", WHOLE, 0},
            {{"кв\\日"}, "C:\\МОСКВА\\日本語", PREFIX, 0},
            {{"кв\\日"}, "C:\\МОСКВА\\X\\日本語", NONE, 0},
            {{"c", "москва"}, "C:\\Москва", NONE, 0},
            {{"москва*"}, "C:\\Москва", PREFIX, 0},
            {{"скв"}, "C:\\Москва", NONE, EXACT},
            // c[ase sensitive] compares characters as they are.
            {{"МОСКВА"}, "C:\\Москва", NONE, CASE_SENSITIVE},
            {{"Москва"}, "C:\\Москва", WHOLE, CASE_SENSITIVE},
            // A key cut inside a character matches no half of it.
            {{"Моск\xD0"}, "C:\\Москва", NONE, 0},
        },
        classify);
}

TEST_F(WordMatchTest, LinesOfAnEarlierBuildsAnsiTreeFileAreReadAsSuch)
{
    expectCases(
        {
            {{"café"}, "C:\\SRC\\caf\xE9", WHOLE, 0},
            {{"CAFÉ"}, "C:\\SRC\\caf\xE9", WHOLE, 0},
            {{"caf"}, "C:\\SRC\\caf\xE9", PREFIX, 0},
            {{"é"}, "C:\\SRC\\caf\xE9", HOLDS, 0},
            {{"été", "src"}, "C:\\\xC9T\xC9\\SRC", WHOLE, 0},
            {{"src", "été"}, "C:\\\xC9T\xC9\\SRC", NONE, 0},
            {{"€"}, "C:\\X\\\x80", WHOLE, 0},  // code page 1252's euro sign
        },
        classify);
}

TEST_F(WordMatchTest, KeysWithoutWordsOrWithTooManyMatchNothing)
{
    resetRunState();
    for (const std::string &key : {""s, std::string(3, KEY_WORD_BREAK)}) {
        WordKey measured = measureWords(key.c_str());
        EXPECT_EQ(measured.wordCount, 0);
        EXPECT_EQ(classifyWords("C:\\SRC", 6, measured).kind, MatchKind::none);
    }
    // Breaks before, between and after words make no empty words.
    const std::string spaced = "\x1F" "acme\x1F\x1Fsrc\x1F";
    WordKey two = measureWords(spaced.c_str());
    EXPECT_EQ(two.wordCount, 2);
    EXPECT_EQ(classifyWords("C:\\ACME\\SRC", 11, two).kind, MatchKind::wholeName);

    std::string most, tooMany;
    for (int i = 0; i < HOP_KEY_WORDS; i++)
        most += std::string(i ? 1 : 0, KEY_WORD_BREAK) + "a";
    tooMany = most + KEY_WORD_BREAK + "a";
    std::string path = "C:";
    for (int i = 0; i < HOP_KEY_WORDS; i++)
        path += "\\A";
    EXPECT_EQ(classifyWords(path.c_str(), static_cast<int>(path.size()), measureWords(most.c_str())).kind,
              MatchKind::wholeName);
    EXPECT_EQ(measureWords(tooMany.c_str()).wordCount, 0);

    // A line whose text ends before its length holds a NUL byte: no path.
    const std::string withNul = "C:\\SR\0C"s;
    EXPECT_EQ(classifyWords(withNul.c_str(), static_cast<int>(withNul.size()),
                            measureWords("src")).kind,
              MatchKind::none);
}

TEST(NearMiss, CountsTyposWithinAThirdOfTheWord)
{
    resetCore();
    struct Case {
        const char *name;
        const char *word;
        int distance;
    };
    const std::string longest(32, 'a'), tooLong(33, 'a');
    const Case cases[] = {
        {"HOP", "hop", 0},            // the case rule
        {"hpo", "hop", 1},            // a swap
        {"hp", "hop", 1},             // a letter missing
        {"hopx", "hop", 1},           // one too many
        {"hxp", "hop", 1},            // one changed
        {"hxx", "hop", -1},           // two in three letters: too far
        {"ab", "a", 1},               // a word of one letter allows one
        {"sevrer", "server", 1},
        {"servre", "server", 1},
        {"svrer", "server", 2},       // six letters allow two
        {"abcxyz", "abcdef", -1},
        {"ab", "abcdef", -1},         // the lengths alone are too far apart
        {"abcdefghij", "abcdef", -1},
        {longest.c_str(), longest.c_str(), 0},
        {tooLong.c_str(), tooLong.c_str(), -1},  // names of at most 32 bytes
        {"x", "", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearMissDistance(c.name, static_cast<int>(strlen(c.name)), c.word,
                                   static_cast<int>(strlen(c.word))),
                  c.distance)
            << c.name << " for " << c.word;
    // Where the name or the word holds a character from 128 up, by
    // characters, each folded as names are; a name that is not valid UTF-8
    // read as ANSI text.
    const Case others[] = {
        {"ПРОЕКТЫ", "проекты", 0},
        {"Проекты", "ПРОЕКТИ", 1},
        {"Прокты", "проекты", 1},
        {"Пректи", "проекты", 2},     // seven letters allow two
        {"Прктти", "проекты", -1},
        {"Ελληνικά", "ελληνκά", 1},
        {"CAFÉ", "cafe", 1},
        {"caf\xE9", "CAFÉ", 0},
        {"Москва", "moskva", -1},
        {"日本語", "日本", 1},
    };
    for (const Case &c : others)
        EXPECT_EQ(nearMissDistance(c.name, static_cast<int>(strlen(c.name)), c.word,
                                   static_cast<int>(strlen(c.word))),
                  c.distance)
            << c.name << " for " << c.word;
    runState.caseInsensitive = 0;
    EXPECT_EQ(nearMissDistance("HOP", 3, "hop", 3), -1);
    EXPECT_EQ(nearMissDistance("ПРОЕКТЫ", 14, "проекты", 14), -1);
}

// The optimal string alignment distance, the whole table, for comparison,
// over characters.
int alignmentDistance(const std::u32string &a, const std::u32string &b, bool caseless)
{
    auto fold = [caseless](char32_t c) -> char32_t {
        if (!caseless)
            return c;
        if (c >= 'a' && c <= 'z')
            return c - 32;
        return c == U'\u00e9' ? U'\u00c9' : c;
    };
    auto same = [&](char32_t c, char32_t d) { return fold(c) == fold(d); };
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); i++)
        d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= b.size(); j++)
        d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); i++)
        for (size_t j = 1; j <= b.size(); j++) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

std::string utf8Of(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {  // the letters here are all below U+0800
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Whatever shortcut settles a name early, the distance is the alignment's
// own within the allowance and -1 beyond it, for random short texts of a
// few letters of both cases, ASCII and not (counted by characters then),
// under both case rules.
TEST(NearMiss, AgreesWithTheWholeAlignmentTable)
{
    resetCore();
    const char32_t letters[] = {'a', 'b', 'c', 'A', 'B', 'x', U'\u00e9', U'\u00c9', '-'};
    std::mt19937 rng(7);
    auto text = [&](int most) {
        std::u32string t(1 + rng() % static_cast<unsigned>(most), 'a');
        for (char32_t &c : t)
            c = letters[rng() % (sizeof letters / sizeof letters[0])];
        return t;
    };
    int near = 0, byChars = 0;
    for (int i = 0; i < 20000; i++) {
        runState.caseInsensitive = i % 2;
        const std::u32string word = text(9), name = text(11);
        const std::string wordText = utf8Of(word), nameText = utf8Of(name);
        int whole = alignmentDistance(name, word, runState.caseInsensitive != 0);
        int expected = whole <= nearMissAllowance(static_cast<int>(word.size())) ? whole : -1;
        ASSERT_EQ(nearMissDistance(nameText.c_str(), static_cast<int>(nameText.size()),
                                   wordText.c_str(), static_cast<int>(wordText.size())),
                  expected)
            << testing::PrintToString(nameText) << " for " << testing::PrintToString(wordText)
            << ", case rule " << runState.caseInsensitive;
        near += expected > 0;
        byChars += expected >= 0 &&
                   (nameText.size() > name.size() || wordText.size() > word.size());
    }
    EXPECT_GT(near, 100);
    EXPECT_GT(byChars, 100);
}

// The same for long words and names of ASCII bytes (up to the longest
// compared, where the bit-parallel count uses every bit of its column),
// made as typos of each other: a few random edits of the word, so that
// many come within the allowance.
TEST(NearMiss, AgreesWithTheWholeTableForLongWords)
{
    resetCore();
    const char letters[] = "abcdeABCDE-_.0 ~";
    std::mt19937 rng(11);
    int near = 0;
    for (int i = 0; i < 20000; i++) {
        runState.caseInsensitive = i % 2;
        std::u32string word(1 + rng() % NEAR_MISS_LONGEST, 'a');
        for (char32_t &c : word)
            c = static_cast<unsigned char>(letters[rng() % (sizeof letters - 1)]);
        std::u32string name = word;
        for (int edits = static_cast<int>(rng() % 6); edits > 0; edits--) {
            size_t at = name.empty() ? 0 : rng() % name.size();
            char32_t c = static_cast<unsigned char>(letters[rng() % (sizeof letters - 1)]);
            switch (rng() % 4) {
            case 0: name.insert(name.begin() + static_cast<long>(at), c); break;
            case 1: if (!name.empty()) name.erase(at, 1); break;
            case 2: if (at + 1 < name.size()) std::swap(name[at], name[at + 1]); break;
            default: if (!name.empty()) name[at] = c; break;
            }
        }
        if (name.empty() || name.size() > static_cast<size_t>(NEAR_MISS_LONGEST))
            continue;
        const std::string wordText = utf8Of(word), nameText = utf8Of(name);
        int whole = alignmentDistance(name, word, runState.caseInsensitive != 0);
        int expected = whole <= nearMissAllowance(static_cast<int>(word.size())) ? whole : -1;
        ASSERT_EQ(nearMissDistance(nameText.c_str(), static_cast<int>(nameText.size()),
                                   wordText.c_str(), static_cast<int>(wordText.size())),
                  expected)
            << testing::PrintToString(nameText) << " for " << testing::PrintToString(wordText)
            << ", case rule " << runState.caseInsensitive;
        near += expected > 0;
    }
    EXPECT_GT(near, 1000);
}

} // namespace
