// The option parser: abbreviations, exclusions, occurrence limits, the
// ConfigFile's words ahead of the command line, and the capacity limits.
#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/options.h"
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

TEST_F(ParserTest, AWordQuotedRoundABlankIsRefusedBeforeAnythingActs)
{
    // Split at its blank, a home would be cut short and the rest of its path
    // taken as a key.
    struct Case {
        std::vector<std::string> words;
        std::string shown;
    };
    for (const Case &c : std::vector<Case>{
             {{"two words"}, "two words"},
             {{"tab\tkey"}, "tab\tkey"},  // a tab separates words too
             {{"/define", "home", "C:\\Program Files\\x"}, "C:\\Program Files\\x"},
             {{"/skip", "System Volume Information", "/r"}, "System Volume Information"},
             {{"/install", "/q", "/skip", "a b"}, "a b"}}) {
        SCOPED_TRACE(c.shown);
        Parsed parsed = parse(c.words, nullptr, true);
        EXPECT_EQ(parsed.status, STATUS_WORD_BLANK);
        EXPECT_EQ(parsed.err, "hop: \"" + c.shown +
                                  "\" holds a blank, and blanks separate words, even in quotes.\r\n");
    }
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
}

} // namespace
