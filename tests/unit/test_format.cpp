// The formatter behind every formatted write: conversions, field widths,
// precisions, and cutting to the buffer.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(FormatText, Conversions)
{
    struct Case {
        // Owns its text, because the buffer it was formatted into is gone once fmt returns.
        std::string got;
        const char *expected;
    };
    // Each result here is shorter than 128 bytes, so cutting plays no part in these cases;
    // building the string from the buffer relies on formatText ending it with a NUL.
    auto fmt = [](auto... args) {
        char buffer[128];
        formatText(buffer, sizeof buffer, args...);
        return std::string(buffer);
    };
    // Precision cuts before width pads: %-21.19s keeps 19 letters of the alphabet, then adds two
    // spaces on the right to reach 21.
    const Case cases[] = {
        {fmt("cd %s\n", "C:\\SRC"), "cd C:\\SRC\n"},
        {fmt("%s", static_cast<const char *>(nullptr)), ""},
        {fmt("Attempt to open %cdirtree.hop failed.", '\\'), "Attempt to open \\dirtree.hop failed."},
        {fmt("%d|%d|%d", 0, -42, 1300), "0|-42|1300"},
        {fmt("%d", INT_MIN), "-2147483648"},
        {fmt("%d", INT_MAX), "2147483647"},
        {fmt("%.*si386.exe", 11, "C:\\UTIL\\HOP.EXE"), "C:\\UTIL\\HOPi386.exe"},
        {fmt("%.*s.exe", 0, "abc"), ".exe"},
        {fmt("[%-21.19s]", "/r[escan]"), "[/r[escan]            ]"},
        {fmt("[%-21.19s]", "abcdefghijklmnopqrstuvwxyz"), "[abcdefghijklmnopqrs  ]"},
        {fmt("[%5s|%-3c|%4d]", "ab", 'x', -7), "[   ab|x  |  -7]"},
        {fmt("[%*s]", -4, "a"), "[a   ]"},  // a negative '*' width aligns left
        {fmt("100%% %s", "done"), "100% done"},
        {fmt("%%s"), "%s"},
        {fmt("%q%"), "%q"},  // unknown conversion as it stands; a lone '%' at the end is dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(FormatText, CutsToTheBufferAndReportsTheLengthNeeded)
{
    char buffer[8];
    // The result counts the uncut text without its NUL: 6 + 1 + 5 = 12, though only seven
    // characters fit in the eight bytes.
    EXPECT_EQ(formatText(buffer, sizeof buffer, "%s-%d", "abcdef", 12345), 12);
    EXPECT_STREQ(buffer, "abcdef-");
    // A size of 1 has room for the NUL alone, which must replace the text left by the call before.
    EXPECT_EQ(formatText(buffer, 1, "%s", "abc"), 3);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(formatText(buffer, sizeof buffer, "%s", "1234567"), 7);  // exactly fits
    EXPECT_STREQ(buffer, "1234567");
}

TEST(FormatText, PaddingLongerThanOnePieceIsWhole)
{
    // Large enough for the 41 characters and the NUL, so a shortfall can only come from the
    // padding.
    char buffer[64];
    formatText(buffer, sizeof buffer, "%40s|", "x");
    EXPECT_EQ(std::string(buffer), std::string(39, ' ') + "x|");
}

} // namespace
