// Skipped subtrees: the wildcard matcher, the three pattern forms (a name,
// the last names of a path, a path from the root), the /skip option, and
// the TreeFile of a rescan that skips.
#include <cctype>
#include <cstring>

#include "base/fatal.h"
#include "frontend/options.h"
#include "harness.h"
#include "options_harness.h"
#include "platform/platform.h"
#include "treedb/skip_list.h"
#include "treedb/tree_file.h"

namespace {

struct WildcardCase {
    const char *pattern;
    const char *name;
    bool matches;
};

TEST(SkipListTest, WildcardsAndCase)
{
    const WildcardCase cases[] = {
        {"node_modules", "node_modules", true},
        {"node_modules", "NODE_MODULES", true},  // ASCII letters without case
        {"NODE_MODULES", "Node_Modules", true},
        {"node_modules", "node_module", false},
        {"node_module", "node_modules", false},  // whole names only
        {"*", "x", true},
        {"*", "anything.at.all", true},
        {"b*", "build", true},
        {"b*", "ab", false},
        {"*d", "build", true},
        {"*d", "builds", false},
        {"*il*", "build", true},
        {"*il*", "bld", false},
        {"b*d", "bd", true},                    // a star may take nothing
        {"b**d", "build", true},
        {"b*l*d", "build", true},
        {"b*x*d", "build", false},
        {"?", "x", true},
        {"?", "xy", false},
        {"b?ild", "BUILD", true},
        {"b?ild", "bild", false},               // '?' takes exactly one
        {"*.tmp", "a.b.tmp", true},             // the star goes back to a later '.'
        {"*.tmp", "a.tmp.b", false},
        {"a*a*a", "aaaa", true},
        {"a*a*a", "aa", false},
        {"*?", "", false},
        {"\xe9t\xe9", "\xc9T\xc9", false},      // bytes that are not UTF-8 compare as they are
        {"\xe9t\xe9", "\xe9T\xe9", true},
        {"caf?", "caf\xc3\xa9", true},           // '?' takes a whole character: é
        {"caf??", "caf\xc3\xa9", false},
        {"CAF\xc3\x89", "caf\xc3\xa9", true},    // É and é
        {"\xd0\xbc\xd0\xbe*", "\xd0\x9c\xd0\x9e\xd0\xa1", true},  // мо* and МОС
        {"*\xd0\xb0", "\xd0\x90\xd0\x90", true},   // the star goes back by characters
        {"x?", "x\xf0\x9f\x98\x80", true},        // one character outside the BMP
        {"x??", "x\xf0\x9f\x98\x80", false},
        {"?\xa9", "\xc3\xa9", false},             // never half a character
    };
    for (const WildcardCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(wildcardMatches(c.pattern, static_cast<int>(strlen(c.pattern)), c.name,
                                  static_cast<int>(strlen(c.name))),
                  c.matches);
    }
    // Lengths bound both texts: what follows is never looked at.
    EXPECT_TRUE(wildcardMatches("ab*", 2, "abc", 2));
    EXPECT_FALSE(wildcardMatches("ab", 2, "abc", 3));
}

// The definition itself, by recursion: the matcher must agree with it on
// every short pattern and name over a small alphabet.
bool referenceMatch(const std::string &pattern, size_t p, const std::string &name, size_t n)
{
    if (p == pattern.size())
        return n == name.size();
    if (pattern[p] == '*')
        return referenceMatch(pattern, p + 1, name, n) ||
               (n < name.size() && referenceMatch(pattern, p, name, n + 1));
    if (n == name.size())
        return false;
    bool same = pattern[p] == '?' || toupper(pattern[p]) == toupper(name[n]);
    return same && referenceMatch(pattern, p + 1, name, n + 1);
}

TEST(SkipListTest, WildcardsAgreeWithTheirDefinition)
{
    const char patternChars[] = {'a', 'B', '*', '?'};
    const char nameChars[] = {'A', 'b'};
    unsigned seed = 12345;
    auto next = [&seed](unsigned bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 20000; round++) {
        std::string pattern;
        std::string name;
        for (unsigned i = next(7); i > 0; i--)
            pattern += patternChars[next(4)];
        for (unsigned i = next(8); i > 0; i--)
            name += nameChars[next(2)];
        ASSERT_EQ(wildcardMatches(pattern.data(), static_cast<int>(pattern.size()), name.data(),
                                  static_cast<int>(name.size())),
                  referenceMatch(pattern, 0, name, 0))
            << pattern << " ~ " << name;
    }
}

struct PathCase {
    const char *pattern;
    const char *path;
    bool matches;
};

TEST(SkipListTest, PatternFormsAgainstFullPaths)
{
    const PathCase cases[] = {
        // A name: the last name of the path, at any depth.
        {"node_modules", "C:\\node_modules", true},
        {"node_modules", "C:\\WORK\\APP\\NODE_MODULES", true},
        {"node_modules", "C:\\WORK\\node_modules\\X", false},
        {"obj*", "C:\\SRC\\OBJ.DEBUG", true},
        // Several names: the last names of the path.
        {"APP\\node_modules", "C:\\WORK\\APP\\node_modules", true},
        {"APP\\node_modules", "C:\\WORK\\APP2\\node_modules", false},
        {"APP\\node_modules", "C:\\node_modules", false},  // fewer names than the pattern
        {"*\\BIN", "C:\\TOOLS\\BIN", true},
        {"*\\BIN", "C:\\BIN", false},
        {"build/out", "C:\\SRC\\BUILD\\OUT", true},        // '/' separates as well
        // A path from the root of any drive.
        {"\\Windows\\WinSxS", "C:\\WINDOWS\\WINSXS", true},
        {"\\Windows\\WinSxS", "D:\\Windows\\WinSxS", true},
        {"\\Windows\\WinSxS", "C:\\OLD\\Windows\\WinSxS", false},
        {"\\Windows\\WinSxS", "C:\\Windows", false},
        {"\\Windows\\WinSxS", "C:\\Windows\\WinSxS\\X", false},
        {"\\Windows\\WinSxS\\", "C:\\Windows\\WinSxS", true},  // a trailing separator
        {"\\Users\\*\\AppData", "C:\\Users\\anna\\AppData", true},
        {"\\Users\\*\\AppData", "C:\\Users\\AppData", false},  // '*' takes one name, never two
        {"\\Users\\*\\AppData", "C:\\Users\\a\\b\\AppData", false},
        {"/tmp", "C:\\TMP", true},
        // A path from the root of one drive.
        {"c:\\Windows", "C:\\WINDOWS", true},
        {"C:\\Windows", "D:\\Windows", false},
        {"C:Windows", "C:\\Windows", true},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.path);
        EXPECT_EQ(skipPatternMatches(c.pattern, c.path, '\\'), c.matches);
    }
}

TEST(SkipListTest, APatternMustNameADirectory)
{
    for (const char *pattern : {"x", "*", "\\x", "C:x", "a\\", "..."})
        EXPECT_TRUE(skipPatternHasName(pattern, '\\')) << pattern;
    for (const char *pattern : {"", "\\", "/", "\\\\", "C:", "C:\\"})
        EXPECT_FALSE(skipPatternHasName(pattern, '\\')) << pattern;
}

TEST_F(ParserTest, SkipTakesTheNextWordAndEveryOccurrenceCounts)
{
    Parsed parsed = parse({"/skip", "node_modules", "-SKIP", "\\Windows\\WinSxS", "/r"},
                          "/skip build*\n/skip\nobj\n");
    EXPECT_EQ(parsed.status, RETURNED) << parsed.err;
    EXPECT_EQ(parsed.requests, (Requests{{OPT_SKIP, "build*"},
                                         {OPT_SKIP, "obj"},
                                         {OPT_SKIP, "node_modules"},
                                         {OPT_SKIP, "\\Windows\\WinSxS"},
                                         {OPT_RESCAN, ""}}));
}

TEST_F(ParserTest, SkipRefusesWhatNamesNoDirectoryAndKeepsOtherWordsUnknown)
{
    for (const std::vector<std::string> &words :
         std::vector<std::vector<std::string>>{
             {"/skip"}, {"/skip", "\\"}, {"/skip", "C:"}, {"/skip", "/r"}, {"/skip", "-r"}}) {
        SCOPED_TRACE(words.size());
        Parsed parsed = parse(words, nullptr, true);
        EXPECT_EQ(parsed.status, STATUS_SKIP_NAME);
        EXPECT_EQ(parsed.err, "hop: Option \"/skip name\" needs the name of a directory.\r\n");
    }
    // The word must be /skip itself: its blank belongs to the pattern.
    for (const char *word : {"/s", "/ski", "/skipx", "/skip:x"}) {
        SCOPED_TRACE(word);
        Parsed parsed = parse({word, "x"}, nullptr, true);
        EXPECT_EQ(parsed.status, STATUS_UNKNOWN_OPTION);
    }
}

class SkipScanTest : public HopTest {};

TEST_F(SkipScanTest, SkippedDirectoriesKeepTheirLinesAndLoseTheirSubtrees)
{
    makeDirs({"APP/node_modules/left/deep", "APP/SRC/node_modules/x", "Windows/WinSxS/a",
              "Windows/System32/drivers", "OLD/Windows/WinSxS/kept", "build1/o", "build/o",
              "SRC/obj.dbg/z"});
    Outcome outcome = run({"/q", "/skip", "NODE_MODULES", "/skip", "\\Windows\\WinSxS",
                           "/skip", "build?", "/skip", "*.dbg", "/r"});
    EXPECT_EQ(outcome.status, EXIT_NO_SEARCH) << outcome.err;
    // The host lists names sorted as Wine does.
    EXPECT_EQ(readRawFile("dirtree.C"), crlf("C:\\APP\n"
                                             "C:\\APP\\node_modules\n"
                                             "C:\\APP\\SRC\n"
                                             "C:\\APP\\SRC\\node_modules\n"
                                             "C:\\build\n"
                                             "C:\\build\\o\n"
                                             "C:\\build1\n"
                                             "C:\\OLD\n"
                                             "C:\\OLD\\Windows\n"
                                             "C:\\OLD\\Windows\\WinSxS\n"
                                             "C:\\OLD\\Windows\\WinSxS\\kept\n"
                                             "C:\\SRC\n"
                                             "C:\\SRC\\obj.dbg\n"
                                             "C:\\Windows\n"
                                             "C:\\Windows\\System32\n"
                                             "C:\\Windows\\System32\\drivers\n"
                                             "C:\\Windows\\WinSxS\n"));
}

TEST_F(SkipScanTest, TheDescentTestReadsTheSkipListAlone)
{
    const char *pattern = "node_*";
    ASSERT_TRUE(addSkipPattern(pattern));
    EXPECT_TRUE(scanDescendsInto("C:\\APP", "SRC", ATTR_DIRECTORY));
    EXPECT_FALSE(scanDescendsInto("C:\\APP", "node_modules", ATTR_DIRECTORY));
    EXPECT_FALSE(scanDescendsInto("C:\\APP", ".git", ATTR_DIRECTORY));
    EXPECT_FALSE(scanDescendsInto("C:\\APP", "file.txt", 0));
    EXPECT_FALSE(scanDescendsInto("C:\\APP", "link", ATTR_DIRECTORY | ATTR_REPARSE_POINT));
    // A child path of HOP_PATH_SIZE - 2 characters has its line, but its
    // listing pattern (a separator and "*") would not fit a path buffer.
    std::string deep = "C:\\" + std::string(HOP_PATH_SIZE - 7, 'p');
    EXPECT_FALSE(scanDescendsInto(deep.c_str(), "x", ATTR_DIRECTORY));
    deep.pop_back();
    EXPECT_TRUE(scanDescendsInto(deep.c_str(), "x", ATTR_DIRECTORY));
    resetSkipList();
    EXPECT_TRUE(scanDescendsInto("C:\\APP", "node_modules", ATTR_DIRECTORY));
}

} // namespace
