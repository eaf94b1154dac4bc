// The Windows command line split into the words that hopi386.exe hands to
// hopMain: the Microsoft C runtime's rules for quotes, backslashes before
// quotes, blanks and empty words, with the program's own word passed over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

// The words of line, split into buffers of exactly the size that
// command_line.h asks for, so that the sanitizer sees any write beyond them.
std::vector<std::string> wordsOf(const std::string &line)
{
    size_t length = line.size();
    std::vector<char *> words(length / 2 + 1);
    std::vector<char> text(length + 1);
    int count = splitCommandLine(line.c_str(), words.data(), text.data());
    return std::vector<std::string>(words.begin(), words.begin() + count);
}

struct Case {
    const char *line;
    std::vector<std::string> words;
};

TEST(CommandLine, SplitsAsTheCRuntimeDoes)
{
    const Case cases[] = {
        // The rows of Microsoft's table for parsing C command-line arguments.
        {R"(hop "a b c" d e)", {"a b c", "d", "e"}},
        {R"(hop "ab\"c" "\\" d)", {R"(ab"c)", R"(\)", "d"}},
        {R"(hop a\\\b d"e f"g h)", {R"(a\\\b)", "de fg", "h"}},
        {R"(hop a\\\"b c d)", {R"(a\"b)", "c", "d"}},
        {R"(hop a\\\\"b c" d e)", {R"(a\\b c)", "d", "e"}},
        {R"(hop a"b"" c d)", {R"(ab" c d)"}},
        // Blanks: spaces and tabs, in runs, before and after the words.
        {"hop", {}},
        {"hop   ", {}},
        {"hop a b", {"a", "b"}},
        {"hop \t a\t\tb  \t", {"a", "b"}},
        // Empty words, and quotes that open and close inside a word.
        {R"(hop "" b "")", {"", "b", ""}},
        {R"(hop a"" b)", {"a", "b"}},
        {R"(hop x"y z"w)", {"xy zw"}},
        {R"(hop "a""b")", {R"(a"b)"}},
        {R"(hop """a")", {R"("a)"}},
        {R"(hop "a b)", {"a b"}},  // the line ends inside quotes: so does the word
        // Backslashes are literal unless a quote follows them.
        {R"(hop C:\SRC\ b\\)", {R"(C:\SRC\)", R"(b\\)"}},
        {R"(hop \")", {R"(")"}},
        {R"(hop \\\\" x")", {R"(\\ x)"}},
        // The program's own word: quotes let it hold blanks, and a backslash
        // before its closing quote is a path's, not an escape.
        {R"("C:\Program Files\hop\hopi386.exe" src)", {"src"}},
        {R"("C:\hop dir\"hopi386.exe x)", {"x"}},
        {R"(C:\hop\hopi386.exe "x y")", {"x y"}},
        {R"("C:\hop\hopi386.exe")", {}},
        {"", {}},
        // Bytes from 128 up (UTF-8) are characters like any other.
        {"hop \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0 \"\xE6\x97\xA5 \xE6\x9C\xAC\"",
         {"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", "\xE6\x97\xA5 \xE6\x9C\xAC"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wordsOf(c.line), c.words) << "line: " << c.line;
}

// The buffers that command_line.h asks for hold the densest lines: many
// one-character words, many empty ones, and quotes that produce nothing.
TEST(CommandLine, FitsTheBuffersItAsksFor)
{
    EXPECT_EQ(wordsOf("x a b c d e f g h").size(), 8u);
    EXPECT_EQ(wordsOf(R"(x "" "" "" "")"), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(wordsOf(R"(x """""""""")"), (std::vector<std::string>{R"("""")"}));
    EXPECT_EQ(wordsOf(" a"), (std::vector<std::string>{"a"}));  // an empty program word
}

} // namespace
