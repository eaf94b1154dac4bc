// What the program says besides its fatal messages, and which level lets
// what through: the help listing, the banner, and the refusals of home and
// back beside a search key.
#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/options.h"
#include "frontend/verbosity.h"
#include "options_harness.h"

namespace {

// Two tests compare the program's output with this text as a whole, so a new option, a reworded
// help text or a changed blank must be repeated here. Each option's help text starts after 26
// characters, and lines end in CR LF.
const char *const HELP_LISTING =
    "\r\n"
    "hop enables you to change directories quickly.\r\n"
    "\r\n"
    "hop [Options] [Drive:][Search key]\r\n"
    "\r\n"
    "    /?                    Help on using hop\r\n"
    "    /r[escan]             Force rescan of directory structure\r\n"
    "    /n[orescan]           No rescan of directory structure\r\n"
    "    /refresh              Scan again only the directories that changed\r\n"
    "    /skip name            Do not scan below directories called name\r\n"
    "    /hidden name          Scan the hidden directories called name too\r\n"
    "    /inst[all]            Create hop.bat and hop.cfg with given options\r\n"
    "    /c[ase sensitive]     Perform a case sensitive search\r\n"
    "    /ex[act match]        Accept exact matches only\r\n"
    "    /v[erbose]            Display all messages\r\n"
    "    /q[uiet]              Suppress informational messages\r\n"
    "    /m[ute]               Suppress all messages not especially asked for\r\n"
    "    /b[ack]               Return to previous directory\r\n"
    "    /disable backlog      Disable backlogging\r\n"
    "    /define home path     Define home directory\r\n"
    "    /h[ome]               Go to home directory (if defined)\r\n"
    "    /f[requent first]     Rank the matches by use and nearness\r\n"
    "    /t[ree order]         Take the matches in the order of the tree\r\n"
    "    /l[ist]               List the matches in the order hop lands on them\r\n"
    "    /i[nteractive]        Choose one of the matches from a list\r\n"
    "    /add path             Record a visit of a directory\r\n"
    "    /forget path          Forget a recorded directory\r\n"
    "    /import format        Import visits from zoxide, autojump, z or fasd [file]\r\n"
    "\r\n"
    "Coming from zoxide, autojump, z or fasd: their visits join hop's own.\r\n"
    "    zoxide query --list --score > zoxide.txt\r\n"
    "    hop /import zoxide zoxide.txt\r\n"
    "    hop /import autojump     its autojump.txt, or the file named after it\r\n"
    "    hop /import z            $_Z_DATA or ~/.z, or the file named after it\r\n"
    "    hop /import fasd         $_FASD_DATA or ~/.fasd, or the file named after it\r\n"
    "\r\n"
    "The data directory may be defined in an environment variable \"HOPDATADIR\".\r\n";

TEST_F(ParserTest, HelpListingByteForByte)
{
    // The word may start with a slash or a dash and be in upper case. The listing shows its
    // options with a slash even after -HELP.
    for (const char *word : {"/?", "/help", "-HELP"}) {
        SCOPED_TRACE(word);
        Parsed parsed = parse({word});
        // Asking for help is no fatal end: the parser comes back to its caller.
        EXPECT_EQ(parsed.status, RETURNED);
        EXPECT_EQ(parsed.out, HELP_LISTING);
        EXPECT_TRUE(parsed.requests.empty());  // help leaves the list
    }
}

TEST_F(ParserTest, HelpLinesCutLongDisplayTextsToNineteen)
{
    // Of these rows only the one with 1 in its fourth field gets a line. The hidden row has a help
    // text but a 0 there, and is left out. No count is passed, so the row with the empty name has
    // to mark the end.
    OptionSpec table[] = {
        {"$", "", "search key", 0, OPT_SEARCH_KEY, {0}, nullptr, nullptr, 1, 0},
        {"a-very-long-option-name", "Long", "", 1, OPT_EXACT_MATCH, {0}, nullptr, nullptr, -1, 0},
        {"hidden", "Not listed", "", 0, OPT_EXACT_MATCH, {0}, nullptr, nullptr, -1, 0},
        {"", "", "", 0, 0, {0}, nullptr, nullptr, 0, 0},
    };
    // Drops whatever was captured before, so that the next take holds the output of
    // printOptionList alone.
    hostTakeStdout();
    printOptionList(table, '-');
    // The nineteen characters include the dash: "-" and the 18 of "a-very-long-option". With four
    // blanks before and three after, "Long" starts after 26 characters, in line with the short
    // options.
    EXPECT_EQ(hostTakeStdout(), "    -a-very-long-option   Long\r\n");
}

TEST_F(ParserTest, BannerFollowsTheRequestedLevel)
{
    struct Case {
        std::vector<std::string> words;
        const char *config;
        bool banner;
        int verbosity;
        Requests left;  // the banner Request gone, the last level's own kept
    };
    // The last level on the command line wins: /m then /v gives level 0, and the mute Request is
    // dropped from the list. The command line also wins over the configuration, as /v against a
    // configured /m shows, while a configured /q counts when no level is typed.
    const Case cases[] = {
        {{}, nullptr, true, 0, {}},
        {{"/v"}, nullptr, true, 0, {{OPT_VERBOSE, ""}}},
        {{"/q"}, nullptr, false, 1, {{OPT_QUIET, ""}}},
        {{"/m"}, nullptr, false, 2, {{OPT_MUTE, ""}}},
        {{"/m", "/v"}, nullptr, true, 0, {{OPT_VERBOSE, ""}}},
        {{"/v"}, "/m\n", true, 0, {{OPT_VERBOSE, ""}}},
        {{}, "/q\n", false, 1, {{OPT_QUIET, ""}}},
    };
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &word : c.words)
            label += word + " ";
        SCOPED_TRACE(label + "| config: " + (c.config ? c.config : "none"));
        Parsed parsed = parse(c.words, c.config, true);
        EXPECT_EQ(parsed.status, RETURNED);
        EXPECT_EQ(runState.verbosity, c.verbosity);
        // Position 0 is asked for, not just any place, so nothing may be printed ahead of the
        // banner. Only its first words are compared.
        EXPECT_EQ(parsed.out.find("hop 1.0") == 0, c.banner) << parsed.out;
        // A missing banner alone would let other text pass, so the output must be empty.
        if (!c.banner)
            EXPECT_EQ(parsed.out, "");
        EXPECT_EQ(parsed.requests, c.left);
    }
}

// A run of l[ist] or i[nteractive] writes what it is for alone on standard
// output (hop /l src > list.txt): the banner only when v[erbose] asks.
TEST_F(ParserTest, ListsAndPickListsGoWithoutTheBanner)
{
    struct Case {
        std::vector<std::string> words;
        const char *config;
        bool banner;
    };
    // The configuration counts here like the command line: a configured /l drops the banner and a
    // configured /v brings it back for a typed /i. Help beside /l has the banner too.
    const Case cases[] = {
        {{"/l", "src"}, nullptr, false},
        {{"/i", "src"}, nullptr, false},
        {{"/f", "/l"}, nullptr, false},
        {{"src"}, "/l\n", false},
        {{"/v", "/l", "src"}, nullptr, true},
        {{"/i", "src"}, "/v\n", true},
        {{"/l", "/?"}, nullptr, true},
        {{"src"}, nullptr, true},
    };
    for (const Case &c : cases) {
        std::string label;
        for (const std::string &word : c.words)
            label += word + " ";
        SCOPED_TRACE(label + "| config: " + (c.config ? c.config : "none"));
        Parsed parsed = parse(c.words, c.config, true);
        EXPECT_EQ(parsed.out.find("hop 1.0") == 0, c.banner) << parsed.out;
        if (!c.banner)
            EXPECT_EQ(parsed.out, "");
    }
}

TEST_F(ParserTest, BannerComesBeforeTheHelpListing)
{
    Parsed parsed = parse({"/?"}, nullptr, true);
    // The listing is searched for as one piece, so it must come unbroken after the banner. A
    // position above 0 shows that something precedes it, and the check for position 0 below that
    // this is the banner.
    size_t help = parsed.out.find(HELP_LISTING);
    ASSERT_NE(help, std::string::npos);
    EXPECT_GT(help, 0u);
    EXPECT_EQ(parsed.out.find("hop 1.0"), 0u);
    // Equality with the bare listing shows both that the banner is gone and that the help is still
    // printed. The level may stand before or after the help word.
    EXPECT_EQ(parse({"/q", "/?"}, nullptr, true).out, HELP_LISTING);  // asked for: printed at quiet
    EXPECT_EQ(parse({"/?", "/m"}, nullptr, true).out, HELP_LISTING);
}

TEST_F(ParserTest, RefusalsBesideASearchKeyAndTheMuteLevel)
{
    struct Case {
        std::vector<std::string> words;
        int status;
        const char *err;  // what standard error holds
    };
    // A key is refused whether it stands before or after the option. Quiet keeps the refusal's
    // text, and mute drops it but leaves the status as it was, so a caller can still tell the
    // cases apart.
    const Case cases[] = {
        {{"/b", "key"}, STATUS_BACK_KEY, "hop: No search key may be specified with \"/b[ack]\".\r\n"},
        {{"key", "-h"}, STATUS_HOME_KEY, "hop: No search key may be specified with \"/g[o home]\".\r\n"},
        {{"/m", "/b", "key"}, STATUS_BACK_KEY, ""},  // after the banner step: muted
        {{"/m", "one", "two"}, STATUS_TOO_MANY_OCCURRENCES, ""},
        {{"/q", "/h", "key"}, STATUS_HOME_KEY, "hop: No search key may be specified with \"/g[o home]\".\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        Parsed parsed = parse(c.words, nullptr, true);
        EXPECT_EQ(parsed.status, c.status);
        EXPECT_EQ(parsed.err, c.err);
    }
    // Printed after the banner.
    Parsed shown = parse({"/b", "key"}, nullptr, true);
    // The refusal itself goes to standard error, so standard output starts with the banner even in
    // a run that fails.
    EXPECT_EQ(shown.out.find("hop 1.0"), 0u);

    // Without a key, back and home are not refused beside each other: both Requests stay, in the
    // order typed.
    Parsed alone = parse({"/b", "/h"}, nullptr, true);
    EXPECT_EQ(alone.status, RETURNED);
    EXPECT_EQ(alone.requests, (Requests{{OPT_BACK, ""}, {OPT_HOME, ""}}));
}

} // namespace
