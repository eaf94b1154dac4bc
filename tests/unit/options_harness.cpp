// The parser fixture: writes the ConfigFile, runs parseOptions guarded.
#include "options_harness.h"

#include <filesystem>

#include "base/run_state.h"
#include "frontend/options.h"

// Runs parseOptions on the given words and copies the RequestList into plain values for
// comparison. The core is reset and any earlier hop.cfg removed first, so neither requests nor
// settings carry over between calls.
Parsed ParserTest::parse(const std::vector<std::string> &words, const char *config, bool banner)
{
    resetCore();
    hostTakeStdout();
    hostTakeStderr();
    std::filesystem::remove(unix("hop.cfg"));
    if (config)
        writeDosFile("hop.cfg", config);
    HostCommandLine line("C:\\hopi386.exe", words);
    int argc = line.argc();
    char **args = line.argv();
    int status = runGuarded([argc, args, banner] {
        if (banner)
            addRequest(&bannerOption, "");
        parseOptions(optionTable, runState.switchChar, "C:\\hop.cfg", argc, args);
    });
    Parsed parsed{status, {}, hostTakeStdout(), hostTakeStderr()};
    // Also read after a fatal exit, so requests still listed then are reported.
    for (int i = 0; i < requestList.count; i++)
        parsed.requests.emplace_back(requestList.items[i].option->code, requestList.items[i].arg);
    return parsed;
}
