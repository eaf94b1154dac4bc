// The shell scripts' templates: named holes, holes that stand for whole
// lines, other braces as they stand; and how each shell family quotes a
// word that nothing inside may expand.
#include <string>

#include "handoff/shell_text.h"
#include "harness.h"
#include "platform/platform_host.h"

namespace {

// What was written, as the POSIX build writes it (the host build's standard
// output ends its lines as DOS and Windows do).
std::string taken()
{
    std::string text = hostTakeStdout(), plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    return plain;
}

int writeOne(ShellText *out) { return emitText(out, "ONE"); }
int writeLines(ShellText *out) { return emitText(out, "first\nsecond\n"); }

constexpr ShellHole HOLES[] = {
    {"one", writeOne},
    {"lines", writeLines},
};

std::string filled(const char *text)
{
    hostTakeStdout();
    ShellText out{};
    writeTemplate(&out, text, HOLES);
    flushShellText(&out);
    return taken();
}

std::string quoted(const char *text, Quoting quoting)
{
    hostTakeStdout();
    ShellText out{};
    writeShellWord(&out, text, quoting);
    flushShellText(&out);
    return taken();
}

TEST_F(HopTest, HolesAreFilledAndEveryOtherTextStandsAsItIs)
{
    const struct {
        const char *text;
        std::string want;
    } cases[] = {
        {"a {{one}} b {{one}}", "a ONE b ONE"},
        {"${{one}}{x} {{{one}}}", "$ONE{x} {ONE}"},
        {"{{two}} {{ one}} {{one} {{", "{{two}} {{ one}} {{one} {{"},  // no such hole
        {"before\n{{lines}}\nafter\n", "before\nfirst\nsecond\nafter\n"},  // whole lines
        {"{{lines}}\nafter", "first\nsecond\nafter"},
        {"x {{lines}}\nafter", "x first\nsecond\n\nafter"},  // within a line: its end stays
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filled(c.text), c.want) << c.text;
}

TEST_F(HopTest, EachFamilyQuotesAWordSoThatNothingInsideExpands)
{
    const char *word = "it's $HOME \\ !x\n";
    EXPECT_EQ(quoted(word, Quoting::sh), "'it'\\''s $HOME \\ !x\n'");
    EXPECT_EQ(quoted(word, Quoting::tcsh), "'it'\\''s $HOME \\ '\\!'x\\\n'");
    EXPECT_EQ(quoted(word, Quoting::fish), "'it\\'s $HOME \\\\ !x\n'");
    EXPECT_EQ(quoted(word, Quoting::elvish), "'it''s $HOME \\ !x\n'");
    EXPECT_EQ(quoted(word, Quoting::xonsh), "'it\\'s $HOME \\\\ !x\\n'");
}

} // namespace
