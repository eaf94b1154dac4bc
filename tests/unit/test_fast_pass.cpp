// The whole-buffer search pass against the line-at-a-time one: the same
// TreeFile, key, options and current directory must give the same outcome
// (candidate, directory changed to, files written, status), on a table of
// edge cases and on generated TreeFiles; and the line view under it.
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "base/fatal.h"
#include "base/run_state.h"
#include "harness.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/matcher.h"
#include "treedb/text.h"
#include "treedb/tree_pass.h"
#include "treedb/word_match.h"

using namespace std::string_literals;

namespace fixture {

// How a pass outcome shows in a failed expectation.
std::ostream &operator<<(std::ostream &out, const PassOutcome &o)
{
    return out << "opened " << o.opened << ", status " << o.status << ", pastCurrent "
               << o.pastCurrent << ", changed " << o.directoryChanged << ", candidate \"" << o.candidate << "\" (partial "
               << o.partial << ", prefix " << o.prefixLength << ", whole " << o.wholeName
               << ", after " << o.afterCurrent << "), now in " << o.directory << ", err \""
               << o.err << "\", dohop.bat \"" << o.resultBatch << "\", back.hop \"" << o.backFile
               << "\"";
}

} // namespace fixture

namespace {

using fixture::PassOutcome;
using fixture::PassSetup;
constexpr int NO_RESCAN = fixture::PASS_NO_RESCAN, CASE_SENSITIVE = fixture::PASS_CASE_SENSITIVE,
              EXACT = fixture::PASS_EXACT, WILDCARD = fixture::PASS_WILDCARD,
              RESCANNED = fixture::PASS_RESCANNED;

std::string shown(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else if (c < 32 || c >= 127) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out.size() > 4000 ? out.substr(0, 4000) + "..." : out;
}

class FastPassTest : public HopTest {
protected:
    // One pass over drive C's dirtree.C, the fast or the plain way, from the
    // drive's root as the program's start directory.
    PassOutcome runPass(bool fast, const PassSetup &setup)
    {
        PassOutcome o = fixture::runTreePass(fast, setup, root_);
        EXPECT_TRUE(o.opened);
        hostReset();  // closes what an exit left open
        hostCaptureOutput(true);
        hostSetExitHook(fixture::catchExit);
        EXPECT_EQ(hostMapDrive('C', root_.c_str()), 0);
        return o;
    }

    static bool fits(const PassSetup &setup) { return fixture::fastPassFits(setup); }

    // Both passes over tree (the bytes of dirtree.C) must agree.
    void expectSameOutcome(const std::string &tree, const PassSetup &setup)
    {
        writeRawFile("dirtree.C", tree);
        SCOPED_TRACE("key \"" + setup.key + "\", current " + setup.current + ", options " +
                     std::to_string(setup.options) + ", TreeFile:\n" + shown(tree));
        ASSERT_TRUE(fits(setup));
        PassOutcome plain = runPass(false, setup);
        PassOutcome fast = runPass(true, setup);
        EXPECT_EQ(fast, plain);
    }
};

// The sample drive's TreeFile with each line ended by ending.
std::string sampleWith(const std::string &ending) { return treeFileOf(SAMPLE_DIRS, ending); }

TEST_F(FastPassTest, AgreesOnTheMatchKindsAndTheCyclingOfTheSampleDrive)
{
    makeDirs(SAMPLE_DIRS);
    const char *keys[] = {"hop", "hops", "hopp", "ho", "HOP", "hopx", "hopper2", "usr",
                          "tools\\hop", "rc\\hop", "src\\", "users\\anna\\h", "tools\\hopz",
                          "x\\y\\dos", "h*p", "zz"};
    const char *currents[] = {"C:\\", "C:\\SRC\\HOP", "C:\\SRC\\TOOLS\\HOP", "C:\\SRC\\TOOLS",
                              "C:\\USERS\\ANNA\\HOPS", "C:\\SRC\\HOPPER", "C:\\TMP", "C:\\NEW",
                              "C:\\src\\hop"};
    const int optionSets[] = {0, NO_RESCAN, RESCANNED, WILDCARD, NO_RESCAN | WILDCARD, EXACT,
                              NO_RESCAN | EXACT, CASE_SENSITIVE, CASE_SENSITIVE | NO_RESCAN};
    for (const char *ending : {"\r\n", "\n", "\r"})
        for (const char *key : keys)
            for (const char *current : currents)
                for (int options : optionSets)
                    expectSameOutcome(sampleWith(ending), {key, current, options});
}

TEST_F(FastPassTest, AgreesOnLinesThatAreNoPlainPaths)
{
    makeDirs({"HOP", "A/HOP", "A/B/HOP", "IO99/ZZ", "XIO99/ZZTOP", "caf\u00e9/sub", "na\u00efve"});
    const std::string hopLine = "C:\\A\\HOP";
    const std::string longName(300, 'h');
    const std::string nearLimit = "C:\\" + std::string(250, 'a') + "\\hop";  // 257 characters
    struct Tree {
        const char *what;
        std::string bytes;
    };
    const Tree trees[] = {
        {"a NUL inside the line", "C:\\HO\0P\r\nC:\\A\\HOP\r\n"s},
        {"a NUL in the matching line's name", "C:\\A\\HOP\0\r\nC:\\HOP\r\n"s},
        {"a NUL before the name", "C:\0\\HOP\r\nC:\\A\\HOP\r\n"s},
        {"no line end at the end", "C:\\A\r\nC:\\A\\HOP"},
        {"an over-long line", "C:\\" + longName + "\r\nC:\\HOP\r\n"},
        {"an over-long last line without end", "C:\\HOP\r\nC:\\" + longName},
        {"259 and 258 characters", "C:\\" + std::string(252, 'a') + "\\hop\r\n" + "C:\\" +
                                        std::string(251, 'a') + "\\hop\r\n" + hopLine + "\r\n"},
        {"near the limit, last", hopLine + "\r\n" + nearLimit},
        {"empty lines and roots", "\r\n\n\rC:\\\r\nC:\\A\\\r\n\r\nC:\\HOP\r\n\r\n"},
        {"lines without a drive", "hop\r\n\\hop\r\nHOP\\\r\nC:\\HOP\r\n"},
        {"lines without a drive after lone CRs", "C:\\A\rhop\r\\hop\rHOP\\\rC:\\HOP\r"},
        {"doubled line ends", "C:\\A\\HOP\r\r\n\n\rC:\\HOP\n\r\n"},
        {"a CR LF split by a lone CR", "C:\\A\r\r\nC:\\A\\HOP\r\rC:\\HOP"},
        {"names that begin with the key twice", "C:\\hop\\hop\\hop\r\nC:\\A\\B\\HOP\r\n"},
        {"path keys", "C:\\IO99\\ZZ\r\nC:\\XIO99\\ZZTOP\r\nC:\\io99\\zz\\\r\nio99\\zz\r\n"},
        {"non-ASCII bytes", "C:\\\xe9h\\hop\r\nC:\\h\xe9\r\nC:\\HOP\xff\r\nC:\\HOP\r\n"},
        {"UTF-8 names and an earlier build's ANSI ones",
         "C:\\caf\xe9\\SUB\r\nC:\\caf\u00e9\\sub\r\nC:\\CAF\u00c9\r\nC:\\na\u00efve\r\nC:\\\u00e9h\r\n"},
        {"a UTF-8 name before the last separator", "C:\\caf\u00e9\\sub\r\n"},
        {"a short UTF-8 line before deeper ones, long enough for vector steps",
         "C:\\caf\u00e9\\sub\r\nC:\\X\\Y\\Z\r\nC:\\X\\Y\\Z\\X\\Y\\Z\\X\\Y\\Z\\X\\Y\\Z\r\n"},
    };
    const PassSetup setups[] = {
        {"hop", "C:\\", 0},          {"hop", "C:\\A\\HOP", 0},     {"hop", "C:\\HOP", NO_RESCAN},
        {"ho", "C:\\", NO_RESCAN},   {"hop", "C:\\A", WILDCARD},   {"hopx", "C:\\", NO_RESCAN},
        {"HOP", "C:\\", CASE_SENSITIVE}, {"io99\\zz", "C:\\", 0},  {"io99\\zz", "C:\\", NO_RESCAN},
        {"o99\\zz", "C:\\A", NO_RESCAN}, {"a\\hop", "C:\\", 0},    {"h", "C:\\HOP", NO_RESCAN},
        {"hop", "C:\\A\\HOP", EXACT}, {"hop", "hop", NO_RESCAN},   {"hop", "C:\\a\\hop", 0},
        {"hop", "C:\\A\\", NO_RESCAN}, {"zz", "C:\\IO99", RESCANNED},
        {"caf\u00e9", "C:\\", 0},   {"CAF", "C:\\caf\u00e9", NO_RESCAN}, {"af\\sub", "C:\\", 0},
        {"na\u00cfve", "C:\\", 0}, {"sub", "C:\\caf\u00e9", 0}, {"fx\\sub", "C:\\", NO_RESCAN},
        {"c:\\tool\\sub", "C:\\", NO_RESCAN},
    };
    for (const Tree &tree : trees)
        for (const PassSetup &setup : setups) {
            SCOPED_TRACE(tree.what);
            if (fits(setup))  // otherwise the plain pass alone serves it
                expectSameOutcome(tree.bytes, setup);
        }
}

// Lines padded so that the byte at offset BOUNDARY + shift of the file is
// the given line's first byte: the line, its line end or a CR LF falls on
// the edge of the read buffer.
TEST_F(FastPassTest, AgreesWhereLinesMeetTheEdgeOfTheReadBuffer)
{
    constexpr size_t BOUNDARY = 65536;  // the host platform's read buffer
    makeDirs({"FILL", "A/HOP", "HOP"});
    for (const char *ending : {"\r\n", "\r", "\n"})
        for (int shift = -12; shift <= 3; shift++) {
            std::string tree;
            while (tree.size() + 40 < BOUNDARY + shift)
                tree += std::string("C:\\FILL\\") + std::string(20, 'f') + ending;
            size_t gap = BOUNDARY + shift - tree.size();
            // one line of the right length to reach the edge (at least "C:\X" and its end)
            tree += "C:\\" + std::string(gap - 3 - strlen(ending), 'g') + ending;
            tree += std::string("C:\\A\\HOP") + ending + "C:\\HOP" + ending;
            for (const PassSetup &setup : {PassSetup{"hop", "C:\\", 0},
                                           PassSetup{"hop", "C:\\A\\HOP", 0},
                                           PassSetup{"hop", "C:\\HOP", NO_RESCAN},
                                           PassSetup{"a\\hop", "C:\\", NO_RESCAN}})
                expectSameOutcome(tree, setup);
        }
}

TEST_F(FastPassTest, AgreesAroundALineLongerThanTheReadBuffer)
{
    makeDirs({"A/HOP", "HOP"});
    const std::string huge = "C:\\" + std::string(70000, 'h') + "\\hop";
    const std::string trees[] = {
        "C:\\A\\HOP\r\n" + huge + "\r\nC:\\HOP\r\n",
        huge + "\r\nC:\\A\\HOP\r\n",
        huge + "\rC:\\A\\HOP\r",
        "C:\\HOP\n" + huge,
        huge + "\r\n" + huge + "\nC:\\A\\HOP",
    };
    for (const std::string &tree : trees)
        for (const PassSetup &setup : {PassSetup{"hop", "C:\\", 0}, PassSetup{"hop", "C:\\HOP", 0},
                                       PassSetup{"h", "C:\\A\\HOP", NO_RESCAN}})
            expectSameOutcome(tree, setup);
}

// Generated drives: directories named from a few words that begin alike,
// so that every kind of match occurs, with stray lines mixed in.
class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::string name()
    {
        static const char *const names[] = {"hop", "HOP", "Hop", "hopper", "hops", "ho", "h",
                                            "src", "SRC", "tools", "x", "io99", "zz", "a b",
                                            "h\xe9", "\xe9t\xe9", "oh", "hopx", "h\u00e9"};
        return names[pick(sizeof names / sizeof names[0])];
    }

    // Directories (relative, '/' separated) in depth-first order.
    std::vector<std::string> dirs()
    {
        std::vector<std::string> out;
        grow("", 0, out);
        return out;
    }

    const char *ending()
    {
        static const char *const endings[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
        return endings[pick(5)];
    }

    // A line that is no directory of the drive, or no plain path.
    std::string strayLine()
    {
        switch (pick(9)) {
        case 0: return "";
        case 1: return "C:\\";
        case 2: return "C:\\GONE\\" + name();
        case 3: return std::string("C:\\") + name() + std::string(1, '\0') + name();
        case 4: return "C:\\" + std::string(240 + pick(30), 'h') + "\\" + name();
        case 5: return name();
        case 6: return "C:\\" + name() + "\\";
        case 7: return "\\" + name();
        default: return "C:\\" + name() + "\\" + name() + "\\" + name();
        }
    }

private:
    void grow(const std::string &parent, int depth, std::vector<std::string> &out)
    {
        int children = depth == 0 ? 3 + pick(5) : pick(depth < 3 ? 4 : 2);
        std::vector<std::string> seen;
        for (int i = 0; i < children; i++) {
            std::string child = name();
            if (std::find(seen.begin(), seen.end(), child) != seen.end())
                continue;
            seen.push_back(child);
            std::string path = parent.empty() ? child : parent + "/" + child;
            out.push_back(path);
            grow(path, depth + 1, out);
        }
    }

    std::mt19937 rng_;
};

TEST_F(FastPassTest, AgreesOnGeneratedTreeFiles)
{
    const char *keys[] = {"hop", "ho", "HOP", "hopx", "h", "hopper2", "src\\", "tools\\hop",
                          "rc\\hop", "x\\y\\hop", "s", "o", "zz", "io99\\zz", "a b", "p\\h",
                          "\xe9t", "hops\\h", "hx\\h", "hopz"};
    for (unsigned seed = 1; seed <= 60; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TreeMaker maker(seed);
        std::vector<std::string> dirs = maker.dirs();
        for (const std::string &dir : dirs)
            std::filesystem::create_directories(unix(dir));
        std::string tree;
        std::vector<std::string> lines;
        for (const std::string &dir : dirs) {
            if (maker.pick(8) == 0)
                lines.push_back(maker.strayLine());
            lines.push_back(dosPathOf(dir));
        }
        for (const std::string &line : lines)
            tree += line + maker.ending();
        if (maker.pick(3) == 0)  // a last line without its end
            tree += dosPathOf(dirs[maker.pick(static_cast<int>(dirs.size()))]);
        for (int i = 0; i < 12; i++) {
            PassSetup setup;
            setup.key = keys[maker.pick(sizeof keys / sizeof keys[0])];
            int which = maker.pick(static_cast<int>(dirs.size()) + 3);
            setup.current = which < static_cast<int>(dirs.size()) ? dosPathOf(dirs[which])
                            : which == static_cast<int>(dirs.size()) ? "C:\\"
                                                                     : "C:\\NEW";
            setup.options = maker.pick(32);
            if (fits(setup))
                expectSameOutcome(tree, setup);
        }
        for (const std::string &dir : dirs)
            std::filesystem::remove_all(unix(dir.substr(0, dir.find('/'))));
    }
}

// The view itself: runs that put together give the file, each ending after
// a line end except the last line and the pieces of an over-long one.
TEST_F(FastPassTest, LineViewsCoverTheFileInWholeLines)
{
    const std::string huge(70000, 'x');
    std::string boundaryCrLf(65535, 'y');
    boundaryCrLf += "\r\nC:\\A\r\n";
    const std::string files[] = {
        "",
        "C:\\A",
        "C:\\A\r\nC:\\B\nC:\\C\rC:\\D",
        boundaryCrLf,
        "C:\\A\r\n" + huge + "\r\n" + huge + "\rC:\\B",
        huge,
    };
    for (const std::string &bytes : files) {
        SCOPED_TRACE(bytes.size());
        writeRawFile("view.txt", bytes);
        TextFile *file = openTextFile("C:\\view.txt", FileMode::read);
        ASSERT_NE(file, nullptr);
        std::string whole;
        const char *text;
        bool cut;
        int length;
        while ((length = viewTextLines(file, &text, &cut)) > 0) {
            std::string run(text, static_cast<size_t>(length));
            size_t before = whole.size();
            whole += run;
            if (cut) {
                EXPECT_EQ(run.find_first_of("\r\n"), std::string::npos);
                continue;
            }
            bool ended = run.back() == '\n' || run.back() == '\r';
            EXPECT_TRUE(ended || whole.size() == bytes.size()) << "run at " << before;
            // A CR LF is never cut: a run that ends in CR is not followed by LF.
            if (run.back() == '\r') {
                EXPECT_NE(bytes[whole.size()], '\n');
            }
        }
        EXPECT_EQ(whole.size(), bytes.size());
        EXPECT_TRUE(whole == bytes);
        EXPECT_EQ(closeTextFile(file), 0);
    }
}

// The pass of a ranked search (wordTreePass) may leave out only lines that
// make no match: over generated TreeFile texts, read through the real
// TextFile with read buffers of several sizes, every line that the plain
// reading and classifyWords match must be handed on, in file order, and
// every line handed on must be a line of the file.
class WordPassTest : public HopTest {
protected:
    std::string writeWordTree(std::mt19937 &rng);

    static bool collect(const char *line, int length, void *context)
    {
        static_cast<std::vector<std::string> *>(context)->emplace_back(line, length);
        return true;
    }

    // Every line as the plain reading gives it (over-long ones left out).
    std::vector<std::string> plainLines()
    {
        std::vector<std::string> lines;
        TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
        EXPECT_NE(file, nullptr);
        char line[HOP_LINE_SIZE];
        int length;
        while ((length = readTreeLine(file, line)) >= 0)
            lines.emplace_back(line, length);
        EXPECT_EQ(closeTextFile(file), 0);
        return lines;
    }

    std::vector<std::string> passedLines(const WordKey &key)
    {
        std::vector<std::string> lines;
        TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
        EXPECT_NE(file, nullptr);
        EXPECT_TRUE(wordTreePass(file, key, collect, &lines));
        EXPECT_EQ(closeTextFile(file), 0);
        return lines;
    }
};

TEST_F(WordPassTest, AKeyOfNoWordReadsEveryLineAndMatchesNone)
{
    // Only word breaks: a word of the command line may be one.
    writeDosFile("dirtree.C", sampleTreeFile());
    const std::string breaks(2, KEY_WORD_BREAK);
    const WordKey none = measureWords(breaks.c_str());
    ASSERT_EQ(none.wordCount, 0);
    EXPECT_EQ(passedLines(none), plainLines());
    makeDirs(SAMPLE_DIRS);
    Outcome outcome = run({breaks, "/f"});
    EXPECT_EQ(outcome.status, STATUS_NO_MATCH) << outcome.err;
    EXPECT_EQ(currentDirectory(), "C:\\");
}

std::string wordTreeLine(std::mt19937 &rng)
{
    static const char *const names[] = {
        "hop", "HOP", "Hop", "hopper", "shop", "oh", "ho", "h", "src", "SRC", "rc", "api-server",
        "API", "x", "a b", "h\xe9", "\xe9h", "h\u00e9", "Москва", "\xff", "\x80\x81", "hop\xc3",
        "po", "sRc", "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhop", "my hop", "src-hop", "Hop Src"};
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto name = [&] { return std::string(names[pick(sizeof names / sizeof names[0])]); };
    switch (pick(16)) {
    case 0: return "";
    case 1: return "C:\\";
    case 2: return name();  // no drive
    case 3: return "C:\\" + name() + "\\";
    case 4: return "C:\\" + name() + std::string(1, '\0') + "\\" + name();
    case 5: return "C:\\" + std::string(230 + pick(40), 'h') + "\\" + name();  // near the limit
    case 6:  // now and then longer than any read buffer
        return "C:\\" + std::string(pick(8) ? 600 : 70000, 'p') + "\\hop";
    case 7: return "C:\\" + name() + "\\\\" + name();
    default: {
        std::string line = "C:";
        for (int depth = 1 + pick(5); depth > 0; depth--)
            line += "\\" + name();
        return line;
    }
    }
}

// Writes a generated TreeFile of 1 to 300 such lines, in every line ending,
// the last one now and then without, as drive C's, and picks a read buffer
// size for it; its text.
std::string WordPassTest::writeWordTree(std::mt19937 &rng)
{
    const size_t readAheads[] = {65536, 260, 261, 263, 300, 517, 1024};
    const char *const endings[] = {"\r\n", "\r\n", "\n", "\r"};
    std::string text;
    int lines = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < lines; i++)
        text += wordTreeLine(rng) + (i + 1 < lines || rng() % 3 ? endings[rng() % 4] : "");
    writeRawFile("dirtree.C", text);
    hostSetReadAhead(readAheads[rng() % 7]);
    return text;
}

TEST_F(WordPassTest, HandsOnEveryLineThatMatches)
{
    const char *const words[] = {"hop", "ho", "op", "HOP", "p", "h", "src", "rc", "api\\src",
                                 "server\\sr", "src\\", "x\\hop", "hop*", "a b", "pp", "hh",
                                 "\u00e9", "h\u00e9", "sk", "hopper", "shop", "p*", "москва", "МОСК"};
    std::mt19937 rng(20);
    int matched = 0, passed = 0, plain = 0;
    for (int tree = 0; tree < 120; tree++) {
        const std::string text = writeWordTree(rng);
        const std::vector<std::string> all = plainLines();
        for (int k = 0; k < 10; k++) {
            resetRunState();
            runState.caseInsensitive = rng() % 4 ? 1 : 0;
            runState.exactOnly = rng() % 4 ? 0 : 1;
            std::string key;
            for (int w = 1 + static_cast<int>(rng() % 3); w > 0; w--)
                key += (key.empty() ? "" : std::string(1, KEY_WORD_BREAK)) +
                       words[rng() % (sizeof words / sizeof words[0])];
            if (key.back() == '*') {
                runState.trailingWildcard = 1;
                key.pop_back();
            }
            const WordKey measured = measureWords(key.c_str());
            std::vector<std::string> matches;
            for (const std::string &line : all)
                if (classifyWords(line.c_str(), static_cast<int>(line.size()), measured).kind !=
                    MatchKind::none)
                    matches.push_back(line);
            const std::vector<std::string> handed = passedLines(measured);
            auto what = [&] {
                std::string found;
                for (const std::string &line : matches)
                    found += shown(line) + "\n";
                found += "handed:\n";
                for (const std::string &line : handed)
                    found += shown(line) + "\n";
                return "tree " + std::to_string(tree) + ", key \"" + shown(key) +
                       "\", matches:\n" + found + "TreeFile:\n" + shown(text);
            };
            ASSERT_TRUE(fixture::isSubsequence(matches, handed)) << what();
            ASSERT_TRUE(fixture::isSubsequence(handed, all)) << what();
            matched += static_cast<int>(matches.size());
            passed += static_cast<int>(handed.size());
            plain += static_cast<int>(all.size());
        }
    }
    // The vector pass did leave lines out, and the keys did match.
    EXPECT_GT(matched, 0);
    EXPECT_LT(passed, plain);
}

// The near-miss reading hands on exactly the own names of the lines whose
// name has a length in the range asked, in file order, over the same
// generated texts; names with a NUL byte, and lines too long for the line
// reader, are passed over.
TEST_F(WordPassTest, NameLengthPassHandsOnTheNamesOfThoseLengths)
{
    auto collectName = [](const char *name, int length, void *context) {
        static_cast<std::vector<std::string> *>(context)->emplace_back(name, length);
    };
    std::mt19937 rng(24);
    int handedTotal = 0;
    for (int tree = 0; tree < 120; tree++) {
        const std::string text = writeWordTree(rng);
        int shortest = 1 + static_cast<int>(rng() % 6);
        int longest = rng() % 5 ? shortest + static_cast<int>(rng() % 4) : 32;
        // Every other tree screened by a few bytes, under either case rule:
        // a name with more than mostStrangers bytes below 128 outside them
        // is passed over.
        NameBytes screen{};
        runState.caseInsensitive = tree % 4 < 2;
        if (tree % 2) {
            screen.heldCount = 1 + static_cast<int>(rng() % 4);
            for (int h = 0; h < screen.heldCount; h++)
                screen.held[h] = "ABCxyz-._"[rng() % 9];
            screen.mostStrangers = static_cast<int>(rng() % 4);
        }
        auto strangers = [&](const std::string &name) {
            int count = 0;
            for (char c : name) {
                char folded = runState.caseInsensitive && c >= 'a' && c <= 'z' ? c - 32 : c;
                count += static_cast<unsigned char>(c) < 128 &&
                         std::string(screen.held, screen.heldCount).find(folded) ==
                             std::string::npos;
            }
            return count;
        };
        std::vector<std::string> expected;
        for (const std::string &line : plainLines()) {
            size_t separator = line.rfind('\\');
            size_t name = separator == std::string::npos || separator == 0 ? 0 : separator + 1;
            int length = static_cast<int>(line.size() - name);
            if (length >= shortest && length <= longest &&
                line.find('\0', name) == std::string::npos &&
                (screen.heldCount == 0 || strangers(line.substr(name)) <= screen.mostStrangers))
                expected.push_back(line.substr(name));
        }
        std::vector<std::string> handed;
        TextFile *file = openTextFile("C:\\dirtree.C", FileMode::read);
        ASSERT_NE(file, nullptr);
        fastNameLengthPass(file, shortest, longest, screen, collectName, &handed);
        EXPECT_EQ(closeTextFile(file), 0);
        ASSERT_EQ(handed, expected) << "tree " << tree << ", names of " << shortest << " to "
                                    << longest << " bytes, " << screen.heldCount
                                    << " held, TreeFile:\n"
                                    << shown(text);
        handedTotal += static_cast<int>(handed.size());
    }
    EXPECT_GT(handedTotal, 0);
}

} // namespace
