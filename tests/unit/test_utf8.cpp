// UTF-8 in the core: decoding and its invalid forms, the case rule over whole
// characters (NT's rule, from the table the POSIX build carries too), names
// in many scripts against
// keys, a key cut inside a character, and lines of earlier builds' ANSI
// TreeFiles.
#include "base/run_state.h"
#include "harness.h"
#include "platform/platform.h"
#include "treedb/matcher.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

struct DecodeCase {
    const char *bytes;
    int length;
    unsigned codePoint;
};

TEST(Utf8, DecodesWholeCharactersAndEachInvalidByteAlone)
{
    const DecodeCase cases[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x82\xAC", 3, 0x20AC},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        // Invalid: each stands for itself as one escaped byte.
        {"\xA9", 1, UTF8_ESCAPE + 0xA9},              // a stray continuation byte
        {"\xC3", 1, UTF8_ESCAPE + 0xC3},              // cut at the text's end
        {"\xC3" "A", 1, UTF8_ESCAPE + 0xC3},          // no continuation
        {"\xE2\x82", 1, UTF8_ESCAPE + 0xE2},          // cut inside
        {"\xC0\x80", 1, UTF8_ESCAPE + 0xC0},          // overlong NUL
        {"\xE0\x80\xAF", 1, UTF8_ESCAPE + 0xE0},      // overlong '/'
        {"\xED\xA0\x80", 1, UTF8_ESCAPE + 0xED},      // a surrogate
        {"\xF4\x90\x80\x80", 1, UTF8_ESCAPE + 0xF4},  // above U+10FFFF
        {"\xFF", 1, UTF8_ESCAPE + 0xFF},
    };
    for (const DecodeCase &c : cases) {
        int available = static_cast<int>(strlen(c.bytes));
        unsigned got = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, available, &got), c.length) << c.bytes;
        EXPECT_EQ(got, c.codePoint) << c.bytes;
        EXPECT_EQ(isValidUtf8(c.bytes, available), got < UTF8_ESCAPE || got > UTF8_ESCAPE + 0xFF)
            << c.bytes;
    }
    // A text is valid only when every character of it is.
    EXPECT_TRUE(isValidUtf8("M:\\SRC\\\xD0\x9C\xD0\xBE", 11));
    EXPECT_FALSE(isValidUtf8("M:\\SRC\\caf\xE9", 11));
}

class Utf8Match : public HopTest {
protected:
    // The candidate after the lines, each read before the current directory,
    // or "" when none.
    std::string judgeAll(const std::vector<std::string> &lines, const std::string &key)
    {
        resetMatchState();
        for (const std::string &line : lines)
            EXPECT_EQ(judgeTreeLine(line.c_str(), key.c_str(), 0), 0);
        return matchState.candidatePath;
    }
};

struct KeyCase {
    std::vector<std::string> lines;
    const char *key;
    const char *expected;  // the candidate, "" for none
};

TEST_F(Utf8Match, KeysInManyScriptsFoldAndMatchWholeCharacters)
{
    const KeyCase cases[] = {
        {{"M:\\SRC\\Ελληνικά"}, "ελλην", "M:\\SRC\\Ελληνικά"},
        {{"M:\\SRC\\Москва"}, "моск", "M:\\SRC\\Москва"},
        {{"M:\\SRC\\Москва"}, "МОСКВА", "M:\\SRC\\Москва"},
        {{"M:\\SRC\\café"}, "CAFÉ", "M:\\SRC\\café"},
        {{"M:\\SRC\\Straße"}, "STRASSE", ""},  // one character never becomes two
        {{"M:\\SRC\\Straße"}, "strasse", ""},
        {{"M:\\SRC\\Straße"}, "STRAß", "M:\\SRC\\Straße"},
        {{"M:\\SRC\\עברית"}, "עבר", "M:\\SRC\\עברית"},
        {{"M:\\SRC\\日本語"}, "日本", "M:\\SRC\\日本語"},
        {{"M:\\SRC\\emoji😀"}, "EMOJI😀", "M:\\SRC\\emoji😀"},
        {{"M:\\SRC\\naïve&co"}, "NAÏVE&", "M:\\SRC\\naïve&co"},
        {{"M:\\SRC\\naïve&co"}, "na", "M:\\SRC\\naïve&co"},  // an ASCII key
        // No normalization: a decomposed name answers a decomposed key.
        {{"M:\\SRC\\Cafe\u0301s", "M:\\SRC\\Caf\u00E9s"}, "cafe\u0301s", "M:\\SRC\\Cafe\u0301s"},
        {{"M:\\SRC\\Cafe\u0301s", "M:\\SRC\\Caf\u00E9s"}, "caf\u00E9s", "M:\\SRC\\Caf\u00E9s"},
        // Path tails align by characters.
        {{"M:\\SRC\\Москва"}, "src\\МОСКВА", "M:\\SRC\\Москва"},
        {{"M:\\Ελληνικά\\Москва"}, "ικά\\моск", "M:\\Ελληνικά\\Москва"},
        {{"M:\\Ελληνικά\\Москва"}, "ικα\\моск", ""},
        // No character from 128 up folds onto an ASCII one.
        {{"M:\\E"}, "É", ""},
        {{"M:\\\u0131"}, "I", ""},
        {{"M:\\I"}, "\u0131", ""},
        // Lines of an earlier build's ANSI TreeFile are judged, and held, in
        // their UTF-8 form.
        {{"M:\\SRC\\caf\xE9"}, "café", "M:\\SRC\\café"},
        {{"M:\\SRC\\caf\xE9"}, "CAF", "M:\\SRC\\café"},
        {{"M:\\\xC9T\xC9"}, "été", "M:\\ÉTÉ"},
    };
    for (const KeyCase &c : cases)
        EXPECT_EQ(judgeAll(c.lines, c.key), c.expected) << c.key;
}

TEST_F(Utf8Match, CaseSensitiveKeysCompareCharactersAsTheyAre)
{
    runState.caseInsensitive = 0;
    EXPECT_EQ(judgeAll({"M:\\SRC\\café"}, "CAFÉ"), "");
    EXPECT_EQ(judgeAll({"M:\\SRC\\café"}, "café"), "M:\\SRC\\café");
    EXPECT_EQ(judgeAll({"M:\\SRC\\caf\xE9"}, "café"), "M:\\SRC\\café");
}

TEST_F(Utf8Match, AKeyCutInsideACharacterNeverMatchesHalfOfIt)
{
    const std::string cut = "Моск\xD0";  // the first byte of "в"
    EXPECT_EQ(judgeAll({"M:\\SRC\\Москва"}, cut), "");
    runState.noRescan = 1;  // partial matches allowed: only whole characters count
    EXPECT_EQ(judgeAll({"M:\\SRC\\Москва"}, cut), "M:\\SRC\\Москва");
    EXPECT_EQ(matchState.candidateIsPartial, 1);
    EXPECT_EQ(matchState.candidatePrefixLength, 4);
    // Prefix lengths count characters.
    EXPECT_EQ(judgeAll({"M:\\SRC\\Москва"}, "москвы"), "M:\\SRC\\Москва");
    EXPECT_EQ(matchState.candidatePrefixLength, 5);
}

TEST(Utf8Compare, WholeTextsCompareByCharactersAndAnsiTextIsRead)
{
    resetCore();
    EXPECT_EQ(compareByCase("M:\\SRC\\CAFÉ", "m:\\src\\café"), 0);
    EXPECT_EQ(compareByCase("M:\\SRC\\caf\xE9", "M:\\SRC\\CAFÉ"), 0);  // ANSI
    EXPECT_EQ(compareByCase("M:\\Москва", "M:\\москва"), 0);
    EXPECT_NE(compareByCase("M:\\Москва", "M:\\Москв"), 0);
    EXPECT_NE(compareByCase("M:\\Cafe\u0301", "M:\\Caf\u00E9"), 0);
    EXPECT_NE(compareByCase("M:\\Straße", "M:\\STRASSE"), 0);
    runState.caseInsensitive = 0;
    EXPECT_NE(compareByCase("M:\\SRC\\CAFÉ", "M:\\SRC\\CAFé"), 0);
    EXPECT_EQ(compareByCase("M:\\SRC\\caf\xE9", "M:\\SRC\\café"), 0);
}

// The table of case runs (case_table.cpp): every cased script folds to its
// upper case, as NT's rule has it under Wine; what has no other case, or
// only an ASCII one, or lies outside the Basic Multilingual Plane, stays.
TEST(CaseTable, FoldsEveryCasedScriptToItsUpperCase)
{
    const unsigned pairs[][2] = {
        {'a', 'A'},       {'Z', 'Z'},       {0xE9, 0xC9},     {0xFF, 0x178},   // Latin-1
        {0x101, 0x100},   {0x100, 0x100},   {0x1C6, 0x1C4},   {0x1E01, 0x1E00},  // Latin
        {0x3AC, 0x386},   {0x3B1, 0x391},   {0x3C2, 0x3C2},   {0x1F00, 0x1F08},  // Greek
        {0x430, 0x410},   {0x450, 0x400},   {0x461, 0x460},   {0xA641, 0xA640},  // Cyrillic
        // Armenian, Georgian, Cherokee; Glagolitic, circled, full width
        {0x561, 0x531},   {0x10D0, 0x1C90}, {0x13F8, 0x13F0}, {0xAB70, 0x13A0},
        {0x2C30, 0x2C00}, {0x24D0, 0x24B6}, {0xFF41, 0xFF21},
        // Only an ASCII form, or none; no case; beyond the plane.
        {0x131, 0x131},   {0x17F, 0x17F},   {0xDF, 0xDF},
        {0x65E5, 0x65E5}, {0x10428, 0x10428}, {0xD7, 0xD7},
    };
    for (const auto &pair : pairs)
        EXPECT_EQ(caseFoldOf(pair[0]), pair[1]) << std::hex << pair[0];
    // Folded once is folded for good, and no character from 128 up has an
    // ASCII form.
    for (unsigned c = 0x80; c < 0x10000; c++) {
        unsigned folded = caseFoldOf(c);
        ASSERT_GE(folded, 0x80u) << std::hex << c;
        ASSERT_EQ(caseFoldOf(folded), folded) << std::hex << c;
    }
}

} // namespace
