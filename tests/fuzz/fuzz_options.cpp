// Fuzzes the option parser: the input's first zero-separated piece is the
// ConfigFile, each further piece one command-line word. Checks the
// RequestList the parser leaves, or that it ended through a fatal exit of
// its own with a proper message.
#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/options.h"
#include "fuzz_common.h"
#include "platform/platform.h"
#include "platform/platform_host.h"
#include "treedb/skip_list.h"

namespace {

constexpr size_t MAX_WORDS = 64;

bool isTableEntry(const OptionSpec *candidate)
{
    for (const OptionSpec *entry = optionTable; entry->pattern[0]; entry++)
        if (entry == candidate)
            return true;
    return false;
}

void checkRequestList()
{
    FUZZ_CHECK(requestList.count >= 0 && requestList.count <= REQUEST_LIMIT);
    for (int i = 0; i < requestList.count; i++) {
        const Request &request = requestList.items[i];
        const int code = request.option->code;
        FUZZ_CHECK(isTableEntry(request.option));
        FUZZ_CHECK(code != OPT_BANNER && code != OPT_HELP);  // their hooks removed them
        FUZZ_CHECK(i == 0 || requestList.items[i - 1].option->code <= code);
        FUZZ_CHECK(request.arg != nullptr);
        // A word in double quotes may hold blanks: only its length is bounded.
        size_t length = 0;
        while (request.arg[length])
            length++;
        if (code == OPT_DEFINE_HOME)
            FUZZ_CHECK(length <= static_cast<size_t>(HOP_ARG_MAX));
        else if (code == OPT_SKIP)  // a name, never the next option
            FUZZ_CHECK(length <= static_cast<size_t>(HOP_ARG_MAX) &&
                       skipPatternHasName(request.arg, '\\') && request.arg[0] != '/');
        else if (code == OPT_SEARCH_KEY)
            FUZZ_CHECK(length > 0 && length < static_cast<size_t>(HOP_OPTION_TEXT_SIZE));
        else
            FUZZ_CHECK(length == 0);
        // Options that exclude their own code leave one Request at most.
        if (code != OPT_SEARCH_KEY && code != OPT_INSTALL && code != OPT_SKIP)
            FUZZ_CHECK(i == 0 || requestList.items[i - 1].option->code != code);
    }
    for (const OptionSpec *entry = optionTable; entry->pattern[0]; entry++)
        if (entry->maxCount >= 0)
            FUZZ_CHECK(entry->count <= entry->maxCount);
    FUZZ_CHECK(runState.verbosity >= 0 && runState.verbosity <= 2);
}

void checkFatal(int status, const std::string &err)
{
    const int allowed[] = {STATUS_MEMORY, STATUS_HOME_KEY, STATUS_BACK_KEY,
                           STATUS_TOO_MANY_REQUESTS, STATUS_UNKNOWN_OPTION,
                           STATUS_TOO_MANY_OCCURRENCES, STATUS_ARG_TOO_LONG,
                           STATUS_OPTIONS_TOO_LONG, STATUS_SKIP_NAME, STATUS_WORD_BLANK};
    bool known = false;
    for (int code : allowed)
        known |= code == status;
    FUZZ_CHECK(known);
    if (runState.verbosity == 2) {
        FUZZ_CHECK(err.empty());
        return;
    }
    FUZZ_CHECK(err.compare(0, 5, "hop: ") == 0);
    FUZZ_CHECK(err.size() >= 7 && err.compare(err.size() - 2, 2, "\r\n") == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::beginInput();
    std::vector<std::string> pieces = fuzz::splitAtZeros(data, size);
    fuzz::writeFile("hop.cfg", pieces[0]);
    std::vector<std::string> words;
    for (size_t i = 1; i < pieces.size() && words.size() < MAX_WORDS; i++)
        words.push_back(pieces[i]);
    HostCommandLine line("C:\\hopi386.exe", words);
    int argc = line.argc();
    char **args = line.argv();

    int status = runGuarded([argc, args] {
        addRequest(&bannerOption, "");
        parseOptions(optionTable, runState.switchChar, "C:\\hop.cfg", argc, args);
    });
    std::string err = hostTakeStderr();
    if (status == fuzz::RETURNED) {
        FUZZ_CHECK(err.empty());
        checkRequestList();
    } else {
        checkFatal(status, err);
    }
    fuzz::endInput();
    return 0;
}
