// The option parser: abbreviations, exclusions, occurrence limits, the
// ConfigFile's words ahead of the command line, and the capacity limits.
#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/options.h"
#include "platform/platform.h"
#include "options_harness.h"

namespace {

struct AcceptedCase {
    std::vector<std::string> words;
    const char *config;
    Requests expected;
};

TEST_F(ParserTest, WordsAndTheirRequests)
{
    const AcceptedCase cases[] = {
        {{}, nullptr, {}},
        {{"/r"}, nullptr, {{OPT_RESCAN, ""}}},
        {{"/R"}, nullptr, {{OPT_RESCAN, ""}}},
        {{"-r"}, nullptr, {{OPT_RESCAN, ""}}},
        {{"/rescan"}, nullptr, {{OPT_RESCAN, ""}}},
        {{"/RESCAN"}, nullptr, {{OPT_RESCAN, ""}}},
        {{"/c"}, nullptr, {{OPT_CASE_SENSITIVE, ""}}},
        {{"/case", "sensitive"}, nullptr, {{OPT_CASE_SENSITIVE, ""}}},
        {{"/ex"}, nullptr, {{OPT_EXACT_MATCH, ""}}},
        {{"/EXACT", "MATCH"}, nullptr, {{OPT_EXACT_MATCH, ""}}},
        {{"/h"}, nullptr, {{OPT_HOME, ""}}},
        {{"/inst"}, nullptr, {{OPT_INSTALL, ""}}},
        {{"-install"}, nullptr, {{OPT_INSTALL, ""}}},
        {{"/disable", "backlog"}, nullptr, {{OPT_DISABLE_BACKLOG, ""}}},
        // Exclusions: the later of a group wins; a repeat leaves one.
        {{"/r", "/n"}, nullptr, {{OPT_NORESCAN, ""}}},
        {{"/n", "/r"}, nullptr, {{OPT_RESCAN, ""}}},
        {{"/q", "/v"}, nullptr, {{OPT_VERBOSE, ""}}},
        {{"/v", "/m", "/q"}, nullptr, {{OPT_QUIET, ""}}},
        {{"/b", "/b"}, nullptr, {{OPT_BACK, ""}}},
        {{"/c", "/c"}, nullptr, {{OPT_CASE_SENSITIVE, ""}}},
        // Requests stand in code order, whatever the order of the words.
        {{"/r", "proj"}, nullptr, {{OPT_SEARCH_KEY, "proj"}, {OPT_RESCAN, ""}}},
        {{"proj", "/r"}, nullptr, {{OPT_SEARCH_KEY, "proj"}, {OPT_RESCAN, ""}}},
        {{"/ex", "/inst", "/disable", "backlog"}, nullptr,
         {{OPT_INSTALL, ""}, {OPT_DISABLE_BACKLOG, ""}, {OPT_EXACT_MATCH, ""}}},
        // Nothing after a match has to be a blank.
        {{"/rescanfoo"}, nullptr, {{OPT_SEARCH_KEY, "foo"}, {OPT_RESCAN, ""}}},
        {{"/helpx"}, nullptr, {{OPT_SEARCH_KEY, "x"}}},
        // define home takes the next word; at the end it gets nothing.
        {{"/define", "home"}, nullptr, {{OPT_DEFINE_HOME, ""}}},
        {{"/define", "home", "C:\\x", "y"}, nullptr, {{OPT_SEARCH_KEY, "y"}, {OPT_DEFINE_HOME, "C:\\x"}}},
        {{"/define", "home", "a", "/define", "home", "b"}, nullptr, {{OPT_DEFINE_HOME, "b"}}},
        // The ConfigFile comes first, so the command line wins in a group.
        {{"/v"}, "/q\n", {{OPT_VERBOSE, ""}}},
        {{"/n"}, "/r\n", {{OPT_NORESCAN, ""}}},
        {{}, "/r /c\n", {{OPT_RESCAN, ""}, {OPT_CASE_SENSITIVE, ""}}},
        {{}, "/r\n/c\n", {{OPT_RESCAN, ""}, {OPT_CASE_SENSITIVE, ""}}},
        {{}, "  /r  \t\n\n\t/c \t", {{OPT_RESCAN, ""}, {OPT_CASE_SENSITIVE, ""}}},
        {{}, "/define home C:\\proj \n/n \n", {{OPT_DEFINE_HOME, "C:\\proj"}, {OPT_NORESCAN, ""}}},
    };
    for (const AcceptedCase &c : cases) {
        std::string label;
        for (const std::string &word : c.words)
            label += word + " ";
        SCOPED_TRACE(label + "| config: " + (c.config ? c.config : "none"));
        Parsed parsed = parse(c.words, c.config);
        EXPECT_EQ(parsed.status, RETURNED) << parsed.err;
        EXPECT_EQ(parsed.requests, c.expected);
    }
}

TEST_F(ParserTest, UnknownOptionsNameTheWordFromItsSwitch)
{
    struct Case {
        std::vector<std::string> words;
        const char *config;
        const char *shown;
    };
    const Case cases[] = {
        {{"/res"}, nullptr, "/res"},
        {{"/rx"}, nullptr, "/rx"},
        {{"/he"}, nullptr, "/he"},
        {{"/"}, nullptr, "/"},
        {{"/case"}, nullptr, "/case"},
        {{"/case", "x"}, nullptr, "/case"},
        {{"-disable"}, nullptr, "-disable"},
        {{"/r", "/xyz", "/n"}, nullptr, "/xyz"},
        {{"/m", "/bogus"}, nullptr, "/bogus"},  // read before the banner step: never muted
        {{}, "/r\t/c\n", "/r\t/c"},             // a tab does not separate words
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        Parsed parsed = parse(c.words, c.config, true);
        EXPECT_EQ(parsed.status, STATUS_UNKNOWN_OPTION);
        EXPECT_EQ(parsed.err, std::string("hop: Unknown option \"") + c.shown + "\"\r\n");
    }
}

// Where options are in a Unix tool's words, a word that cuts an option's
// long form short is named with the whole form, rather than as unknown.
TEST(CutShortOptions, LeadingWholeWordsOfTheLongFormButNotAll)
{
    struct Case {
        const char *pattern;
        const char *text;  // after the switch character, words ended by blanks
        int length;
    };
    const Case cases[] = {
        {"c[ase sensitive]", "case ", 4},
        {"c[ase sensitive]", "CASE x ", 4},
        {"c[ase sensitive]", "case", 4},            // at the end of the text
        {"c[ase sensitive]", "case sensitive ", 0},  // whole: the parser takes it
        {"c[ase sensitive]", "c ", 0},              // the abbreviation is whole
        {"c[ase sensitive]", "cas ", 0},            // no whole word
        {"c[ase sensitive]", "cases ", 0},
        {"ex[act match]", "exact ", 5},
        {"ex[act match]", "exact matc ", 5},
        {"disable backlog", "disable ", 7},
        {"disable backlog", "disable -q ", 7},
        {"define home $", "define ", 6},
        {"define home $", "define hom x ", 6},
        {"define home $", "define home ", 0},  // its argument is the parser's to judge
        {"add $", "add ", 0},
        {"r[escan]", "rescan ", 0},            // one word: never cut short
        {"inst[all]", "inst ", 0},
        {"", "x ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " | " + c.text);
        EXPECT_EQ(cutShortLength(c.pattern, c.text), c.length);
    }
}

TEST(CutShortOptions, TheLongFormNamesTheArgumentInCapitals)
{
    OptionSpec home = {"define home $", "", "path", 1, OPT_DEFINE_HOME, {0}, nullptr, nullptr, -1, 0};
    OptionSpec sensitive = {"c[ase sensitive]", "", "", 1, OPT_CASE_SENSITIVE, {0}, nullptr, nullptr,
                            -1, 0};
    OptionSpec init = {"init $", "", "shell", 1, OPT_INIT, {0}, nullptr, nullptr, -1, 0};
    auto longForm = [](const OptionSpec *option, char switchChar) {
        char *form = optionLongForm(option, switchChar);
        std::string text = form;
        freeMemory(form);
        return text;
    };
    EXPECT_EQ(longForm(&home, '-'), "-define home PATH");
    EXPECT_EQ(longForm(&sensitive, '/'), "/case sensitive");
    EXPECT_EQ(longForm(&init, '-'), "-init SHELL");
}

TEST_F(ParserTest, OccurrenceLimitsNameTheOption)
{
    Parsed keys = parse({"one", "two"}, nullptr, true);
    EXPECT_EQ(keys.status, STATUS_TOO_MANY_OCCURRENCES);
    EXPECT_EQ(keys.err, "hop: Too many occurences of option \"search key\".\r\n");


    Parsed install = parse({"/inst", "/inst"}, nullptr, true);
    EXPECT_EQ(install.status, STATUS_TOO_MANY_OCCURRENCES);
    EXPECT_EQ(install.err, "hop: Too many occurences of option \"/inst[all]\".\r\n");

    Parsed both = parse({"/install"}, "/inst\n", true);  // ConfigFile and command line together
    EXPECT_EQ(both.status, STATUS_TOO_MANY_OCCURRENCES);
}

TEST_F(ParserTest, FiftyRequestsIncludingTheBannerAreTheLimit)
{
    std::vector<std::string> words;
    for (int i = 0; i < 49; i++)
        words.push_back("k" + std::to_string(i));
    // 49 keys and the banner fill the list; the check pass then refuses
    // the repeated key.
    Parsed full = parse(words, nullptr, true);
    EXPECT_EQ(full.status, STATUS_TOO_MANY_OCCURRENCES);

    words.push_back("k49");
    Parsed over = parse(words, nullptr, true);
    EXPECT_EQ(over.status, STATUS_TOO_MANY_REQUESTS);
    EXPECT_EQ(over.err, "hop: Too many requested actions\r\n");
}

TEST_F(ParserTest, ACommandLineWordComesWholeBlanksAndQuotesAndAll)
{
    // Each word as the system's splitter (or the shell) handed it over.
    const AcceptedCase cases[] = {
        {{"two words"}, nullptr, {{OPT_SEARCH_KEY, "two words"}}},
        {{"tab\tkey"}, nullptr, {{OPT_SEARCH_KEY, "tab\tkey"}}},
        {{"/define", "home", "C:\\Program Files\\x"}, nullptr,
         {{OPT_DEFINE_HOME, "C:\\Program Files\\x"}}},
        {{"/skip", "System Volume Information", "/r"}, nullptr,
         {{OPT_SKIP, "System Volume Information"}, {OPT_RESCAN, ""}}},
        {{"/install", "/q", "/skip", "a b"}, nullptr,
         {{OPT_INSTALL, ""}, {OPT_QUIET, ""}, {OPT_SKIP, "a b"}}},
        // Double quotes in a word are its own characters, wherever they stand.
        {{"a\"b"}, nullptr, {{OPT_SEARCH_KEY, "a\"b"}}},
        {{"\"lead"}, nullptr, {{OPT_SEARCH_KEY, "\"lead"}}},
        {{"say \"hi\" now"}, nullptr, {{OPT_SEARCH_KEY, "say \"hi\" now"}}},
        {{"\"\""}, nullptr, {{OPT_SEARCH_KEY, "\"\""}}},
        {{" "}, nullptr, {{OPT_SEARCH_KEY, " "}}},
        {{""}, nullptr, {}},  // an empty word is no word
        // A word that begins with the switch character is an option word
        // wherever it stands: its blanks separate words.
        {{"/define", "home", "/x y"}, nullptr, {{OPT_SEARCH_KEY, "y"}, {OPT_DEFINE_HOME, "/x"}}},
        // The ConfigFile's line end lets the command line give the argument.
        {{"C:\\a b"}, "/define home\n", {{OPT_DEFINE_HOME, "C:\\a b"}}},
    };
    for (const AcceptedCase &c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : c.words.back());
        Parsed parsed = parse(c.words, c.config);
        EXPECT_EQ(parsed.status, RETURNED) << parsed.err;
        EXPECT_EQ(parsed.requests, c.expected);
    }
}

TEST_F(ParserTest, AConfigFileRunInDoubleQuotesIsOneWord)
{
    const AcceptedCase cases[] = {
        {{}, "/define home \"C:\\My Documents\"\n", {{OPT_DEFINE_HOME, "C:\\My Documents"}}},
        {{}, "/skip \"System Volume Information\" /r\n",
         {{OPT_SKIP, "System Volume Information"}, {OPT_RESCAN, ""}}},
        {{}, "\"my key\"\n", {{OPT_SEARCH_KEY, "my key"}}},
        // A run may be part of a word; two quotes inside one stand for one.
        {{}, "/define home C:\\\"My Documents\"\\x\n", {{OPT_DEFINE_HOME, "C:\\My Documents\\x"}}},
        {{}, "\"a \"\"b\"\"\"\n", {{OPT_SEARCH_KEY, "a \"b\""}}},
        {{}, "\"\" /r\n", {{OPT_RESCAN, ""}}},  // an empty run is no word
        // A run that its line leaves open ends with the line, blanks before
        // the line end dropped, and never takes the next line.
        {{}, "/skip \"a b  \r\n/r\n", {{OPT_SKIP, "a b"}, {OPT_RESCAN, ""}}},
        {{"/r"}, "\"x", {{OPT_SEARCH_KEY, "x"}, {OPT_RESCAN, ""}}},
    };
    for (const AcceptedCase &c : cases) {
        SCOPED_TRACE(c.config);
        Parsed parsed = parse(c.words, c.config);
        EXPECT_EQ(parsed.status, RETURNED) << parsed.err;
        EXPECT_EQ(parsed.requests, c.expected);
    }
}

TEST_F(ParserTest, AnOptionWordHoldingADoubleQuoteIsRefusedBeforeAnythingActs)
{
    // Its blanks separate words, as in the ConfigFile, so its quote could
    // be taken either as a character or as quoting.
    for (const std::string word : {"/define home \"C:\\a b\"", "-r\"x", "/skip\"a\""}) {
        SCOPED_TRACE(word);
        Parsed parsed = parse({"/q", word}, nullptr, true);
        EXPECT_EQ(parsed.status, STATUS_WORD_BLANK);
        EXPECT_EQ(parsed.err, "hop: The option word \"" + word + "\" holds a double quote.\r\n");
        EXPECT_EQ(parsed.out, "");
    }
}

TEST_F(ParserTest, InstallWritesAWordWithBlanksOrQuotesSoThatItReadsBackWhole)
{
    makeDirs({"TOOLS", "WORK"});
    ASSERT_EQ(hostSetCurrent("C:\\WORK"), 0);
    Outcome outcome = run({"/install", "/q", "/define", "home", "C:\\My Documents", "/skip",
                           "System Volume Information", "/skip", "say \"hi\"", "/skip", "plain"},
                          "C:\\TOOLS\\hopi386.exe");
    ASSERT_EQ(outcome.status, 127) << outcome.err;
    const std::string config = "/q \n/define home \"C:\\My Documents\" \n"
                               "/skip \"System Volume Information\" \n/skip \"say \"\"hi\"\"\" \n"
                               "/skip plain \n";
    EXPECT_EQ(readRawFile("TOOLS/hop.cfg"), crlf(config));
    Parsed parsed = parse({}, config.c_str());
    EXPECT_EQ(parsed.status, RETURNED) << parsed.err;
    EXPECT_EQ(parsed.requests, (Requests{{OPT_QUIET, ""},
                                         {OPT_DEFINE_HOME, "C:\\My Documents"},
                                         {OPT_SKIP, "System Volume Information"},
                                         {OPT_SKIP, "say \"hi\""},
                                         {OPT_SKIP, "plain"}}));
}

TEST_F(ParserTest, OptionArgumentsUpToTheLimitAreKeptWhole)
{
    std::string longest(HOP_ARG_MAX, 'p');
    Parsed kept = parse({"/define", "home", longest});
    EXPECT_EQ(kept.status, RETURNED);
    EXPECT_EQ(kept.requests, (Requests{{OPT_DEFINE_HOME, longest}}));

    Parsed over = parse({"/define", "home", longest + "p"});
    EXPECT_EQ(over.status, STATUS_ARG_TOO_LONG);
    EXPECT_EQ(over.err.rfind("hop: ", 0), 0u);

    // The quotes that carry a word with a blank do not count.
    std::string blank = longest;
    blank[3] = ' ';
    Parsed quoted = parse({"/define", "home", blank});
    EXPECT_EQ(quoted.status, RETURNED) << quoted.err;
    EXPECT_EQ(quoted.requests, (Requests{{OPT_DEFINE_HOME, blank}}));
    EXPECT_EQ(parse({"/define", "home", blank + "p"}).status, STATUS_ARG_TOO_LONG);
}

TEST_F(ParserTest, JoinedTextOverItsCapacityEndsTheRun)
{
    // Each word is joined with one blank; the text holds
    // HOP_OPTION_TEXT_SIZE bytes with its terminator.
    struct Case {
        const char *config;
        int wordLength;
        int status;
    };
    const Case cases[] = {
        {nullptr, HOP_OPTION_TEXT_SIZE - 2, RETURNED},
        {nullptr, HOP_OPTION_TEXT_SIZE - 1, STATUS_OPTIONS_TOO_LONG},
        {"/q\n", HOP_OPTION_TEXT_SIZE - 5, RETURNED},
        {"/q\n", HOP_OPTION_TEXT_SIZE - 4, STATUS_OPTIONS_TOO_LONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wordLength);
        Parsed parsed = parse({std::string(static_cast<size_t>(c.wordLength), 'k')}, c.config);
        EXPECT_EQ(parsed.status, c.status) << parsed.err;
        if (c.status == RETURNED) {
            ASSERT_FALSE(parsed.requests.empty());
            EXPECT_EQ(parsed.requests.back().second.size(), static_cast<size_t>(c.wordLength));
        }
    }
    // A word with a blank takes its two quotes too.
    std::string quoted(HOP_OPTION_TEXT_SIZE - 4, 'k');
    quoted[1] = ' ';
    EXPECT_EQ(parse({quoted}).status, RETURNED);
    EXPECT_EQ(parse({quoted + "k"}).status, STATUS_OPTIONS_TOO_LONG);
}

} // namespace
