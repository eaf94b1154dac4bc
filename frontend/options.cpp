// The option table and the table-driven parser: ConfigFile words, then the
// command-line words, matched against patterns into the ordered RequestList.
#include "frontend/options.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/verbosity.h"
#include "platform/platform.h"
#include "treedb/skip_list.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

// Whether a word beginning with c is an option: the switch character, and
// also '-' where the switch character is '/'.
bool beginsOption(char c, char switchChar)
{
    return c == switchChar || (c == '-' && switchChar == '/');
}

// Apply hook of /skip: its argument must name a directory. A word that
// begins with the switch character is the next option, not a name: a
// forgotten name never swallows it.
int checkSkipName(const OptionSpec *option, const char *arg)
{
    if (beginsOption(arg[0], runState.switchChar) || !skipPatternHasName(arg, runState.separator))
        fatalError("Option \"%s\" needs the name of a directory.",
                   optionDisplayText(option, runState.switchChar), STATUS_SKIP_NAME);
    return APPLY_ALL;
}

} // namespace

// The first entry takes the non-option words (the search key); the order of
// the others decides which entry an option word matches first and the order
// of the help listing.
OptionSpec optionTable[] = {
    {"$", "", "search key", 0, OPT_SEARCH_KEY, {0}, nullptr, nullptr, 1, 0},
    {"?", "Help on using hop", "", 1, OPT_HELP, {OPT_HELP, 0}, nullptr, printHelp, -1, 0},
    {"help", "Help on using hop", "", 0, OPT_HELP, {OPT_HELP, 0}, nullptr, printHelp, -1, 0},
    {"r[escan]", "Force rescan of directory structure", "", 1, OPT_RESCAN,
     {OPT_NORESCAN, OPT_RESCAN, 0}, nullptr, nullptr, -1, 0},
    {"n[orescan]", "No rescan of directory structure", "", 1, OPT_NORESCAN,
     {OPT_RESCAN, OPT_NORESCAN, 0}, nullptr, nullptr, -1, 0},
    // The mandatory part "skip " ends in its blank, and no other entry
    // begins with 's': the entry takes no word that another would read. It
    // cancels nothing, so that each occurrence adds a name.
    {"skip $", "Do not scan below directories called name", "name", 1, OPT_SKIP,
     {0}, checkSkipName, nullptr, -1, 0},
    {"inst[all]",
     HOP_SHELL_SCRIPTS ? "Create hop.sh, hop.fish and hop.cfg with given options"
                       : "Create hop.bat and hop.cfg with given options",
     "", 1, OPT_INSTALL,
     {0}, nullptr, nullptr, 1, 0},
    {"c[ase sensitive]", "Perform a case sensitive search", "", 1, OPT_CASE_SENSITIVE,
     {OPT_CASE_SENSITIVE, 0}, nullptr, nullptr, -1, 0},
    {"ex[act match]", "Accept exact matches only", "", 1, OPT_EXACT_MATCH,
     {OPT_EXACT_MATCH, 0}, nullptr, nullptr, -1, 0},
    {"v[erbose]", "Display all messages", "", 1, OPT_VERBOSE,
     {OPT_QUIET, OPT_MUTE, OPT_VERBOSE, 0}, setVerbosity, nullptr, -1, 0},
    {"q[uiet]", "Suppress informational messages", "", 1, OPT_QUIET,
     {OPT_MUTE, OPT_VERBOSE, OPT_QUIET, 0}, setVerbosity, nullptr, -1, 0},
    {"m[ute]", "Suppress all messages not especially asked for", "", 1, OPT_MUTE,
     {OPT_QUIET, OPT_VERBOSE, OPT_MUTE, 0}, setVerbosity, nullptr, -1, 0},
    {"b[ack]", "Return to previous directory", "", 1, OPT_BACK,
     {OPT_BACK, 0}, nullptr, checkBackAlone, -1, 0},
    {"disable backlog", "Disable backlogging", "", 1, OPT_DISABLE_BACKLOG,
     {OPT_DISABLE_BACKLOG, 0}, nullptr, nullptr, -1, 0},
    {"define home $", "Define home directory", "path", 1, OPT_DEFINE_HOME,
     {OPT_DEFINE_HOME, 0}, nullptr, nullptr, -1, 0},
    {"h[ome]", "Go to home directory (if defined)", "", 1, OPT_HOME,
     {OPT_HOME, 0}, nullptr, checkHomeAlone, -1, 0},
    {"", "", "", 0, 0, {0}, nullptr, nullptr, 0, 0},
};

OptionSpec bannerOption = {"", "", "", 0, OPT_BANNER, {0}, nullptr, showBanner, -1, 0};

RequestList requestList;

void *allocOrDie(size_t size)
{
    void *block = allocMemory(size ? size : 1);
    if (!block)
        fatalError("Couldn't allocate memory", "", STATUS_MEMORY);
    static_cast<char *>(block)[0] = '\0';
    return block;
}

void addRequest(OptionSpec *option, const char *arg)
{
    if (requestList.count >= REQUEST_LIMIT)
        fatalError("Too many requested actions", "", STATUS_TOO_MANY_REQUESTS);
    int at = 0;
    while (at < requestList.count && requestList.items[at].option->code <= option->code)
        at++;
    for (int i = requestList.count; i > at; i--)
        requestList.items[i] = requestList.items[i - 1];
    int length = textLength(arg);
    char *copy = static_cast<char *>(allocOrDie(static_cast<size_t>(length) + 1));
    copyText(copy, length + 1, arg);
    requestList.items[at] = Request{option, copy};
    requestList.count++;
}

void removeRequests(int code)
{
    int kept = 0;
    for (int i = 0; i < requestList.count; i++) {
        Request &request = requestList.items[i];
        if (request.option->code == code)
            freeMemory(request.arg);
        else
            requestList.items[kept++] = request;
    }
    requestList.count = kept;
}

Request *findRequest(int code)
{
    for (int i = 0; i < requestList.count; i++)
        if (requestList.items[i].option->code == code)
            return &requestList.items[i];
    return nullptr;
}

Request *nextRequest()
{
    if (requestList.cursor >= requestList.count)
        return nullptr;
    return &requestList.items[requestList.cursor++];
}

void resetRequestList()
{
    for (int i = 0; i < requestList.count; i++)
        freeMemory(requestList.items[i].arg);
    requestList.count = 0;
    requestList.cursor = 0;
}

int applyOption(OptionSpec *option, const char *arg)
{
    int result = option->onApply ? option->onApply(option, arg) : APPLY_ALL;
    if (result & APPLY_EXCLUDE)
        for (int i = 0; i < EXCLUDE_SLOTS && option->excludes[i] != 0; i++)
            removeRequests(option->excludes[i]);
    if (result & APPLY_ADD)
        addRequest(option, arg);
    if (result & APPLY_COUNT)
        option->count++;
    return result & APPLY_DONE;
}

char *optionDisplayText(const OptionSpec *option, char switchChar)
{
    int patternLength = textLength(option->pattern);
    int size = textLength(option->argName) + patternLength + 20;
    char *text = static_cast<char *>(allocOrDie(static_cast<size_t>(size)));
    if (option->pattern[0] == '$')
        copyText(text, size, option->pattern);
    else
        formatText(text, size, "%c%s", switchChar, option->pattern);
    int length = textLength(text);
    if (length > 0 && text[length - 1] == '$') {
        text[length - 1] = '\0';
        appendText(text, size, option->argName);
    }
    return text;
}

namespace {

// How a pattern is written: the mandatory part, an optional tail, and
// whether it takes an argument.
struct PatternParts {
    const char *mandatory;
    int mandatoryLength;
    const char *tail;
    int tailLength;
    bool takesArg;
};

PatternParts splitPattern(const char *pattern)
{
    PatternParts parts{pattern, 0, "", 0, false};
    int length = textLength(pattern);
    for (int i = 0; i < length; i++)
        if (pattern[i] == '$')
            parts.takesArg = true;
    int bracket = -1;
    for (int i = 0; i < length && bracket < 0; i++)
        if (pattern[i] == '[')
            bracket = i;
    if (bracket >= 0) {
        parts.mandatoryLength = bracket;
        parts.tail = pattern + bracket + 1;
        while (parts.tail[parts.tailLength] && parts.tail[parts.tailLength] != ']')
            parts.tailLength++;
    } else {
        parts.mandatoryLength = parts.takesArg ? length - 1 : length;
    }
    return parts;
}


// Appends text to the joined option text, and one blank after it when it
// ends a word; a joined text over its capacity ends the run rather than
// losing words.
void appendWord(char *joined, const char *text, bool endsWord = true)
{
    if (appendText(joined, HOP_OPTION_TEXT_SIZE, text) != 0 ||
        (endsWord && appendText(joined, HOP_OPTION_TEXT_SIZE, " ") != 0))
        fatalError("The options of hop.cfg and the command line are too long.", "",
                   STATUS_OPTIONS_TOO_LONG);
}

// Ends a ConfigFile line in the joined text: its trailing white space gives
// way to one blank.
void endConfigLine(char *joined)
{
    int length = textLength(joined);
    while (length > 0 && isWhiteSpace(joined[length - 1]))
        joined[--length] = '\0';
    appendWord(joined, "");
}

// A ConfigFile line that is not valid UTF-8 was written by an earlier build
// in the ANSI code page: its text in joined, from lineStart on, is put in
// its UTF-8 form.
void readAnsiLine(char *joined, int lineStart)
{
    if (!HOP_UTF8_NAMES)
        return;
    char *line = joined + lineStart;
    if (isValidUtf8(line, textLength(line)))
        return;
    char converted[ANSI_UTF8_GROWTH * HOP_OPTION_TEXT_SIZE];
    if (!textFromAnsi(converted, static_cast<int>(sizeof converted), line))
        fatalError("The options of hop.cfg and the command line are too long.", "",
                   STATUS_OPTIONS_TOO_LONG);
    line[0] = '\0';
    appendWord(joined, converted, false);
}

// A line longer than the line buffer comes in chunks, which are joined
// again, so that no word is split where a chunk ends.
void readConfigFile(char *joined, const char *configPath)
{
    TextFile *file = isEmptyText(configPath) ? nullptr : openTextFile(configPath, FileMode::read);
    if (!file)
        return;
    char line[HOP_CONFIG_LINE_SIZE];
    int length;
    bool lineOpen = false;  // the last chunk did not end its line
    int lineStart = 0;      // where the line's text starts in joined
    while (readTextLine(file, line, HOP_CONFIG_LINE_SIZE, &length)) {
        if (textLength(line) != length) {  // the text would end early: never used cut
            closeTextFile(file);
            fatalError("A line of \"%s\" holds a NUL byte.", configPath, STATUS_BAD_DATA_FILE);
        }
        if (!lineOpen)
            lineStart = textLength(joined);
        appendWord(joined, line, false);
        lineOpen = line[length - 1] != '\n';
        if (!lineOpen) {
            readAnsiLine(joined, lineStart);
            endConfigLine(joined);
        }
    }
    if (lineOpen) {
        readAnsiLine(joined, lineStart);
        endConfigLine(joined);
    }
    closeTextFile(file);
}

// Matches the option word after its switch character at text[*at] against
// the table; applies what matches and moves *at past it.
void parseOptionWord(OptionSpec *table, char *text, int *at, int switchAt)
{
    int cursor = *at;
    for (OptionSpec *option = table + 1; option->pattern[0]; option++) {
        PatternParts parts = splitPattern(option->pattern);
        if (!startsWithIgnoringCase(text + cursor, parts.mandatory, parts.mandatoryLength))
            continue;
        int next = cursor + parts.mandatoryLength;
        if (parts.tailLength > 0) {
            if (startsWithIgnoringCase(text + next, parts.tail, parts.tailLength))
                next += parts.tailLength;
            else if (!parts.takesArg && text[next] != ' ')
                continue;
        }
        char arg[HOP_ARG_MAX + 1];
        arg[0] = '\0';
        if (parts.takesArg) {
            int length = 0;
            while (text[next + length] && text[next + length] != ' ')
                length++;
            if (length > HOP_ARG_MAX) {
                char *shown = optionDisplayText(option, text[switchAt]);
                fatalError("The argument of option \"%s\" is too long.", shown,
                           STATUS_ARG_TOO_LONG);
            }
            for (int i = 0; i < length; i++)
                arg[i] = text[next + i];
            arg[length] = '\0';
            next += length;
        }
        cursor = next;
        if (applyOption(option, arg)) {
            *at = cursor;
            return;
        }
    }
    int end = switchAt;
    while (text[end] && text[end] != ' ')
        end++;
    text[end] = '\0';
    fatalError("Unknown option \"%s\"", text + switchAt, STATUS_UNKNOWN_OPTION);
}

void runCheckPass()
{
    int index = 0;
    while (index < requestList.count) {
        Request *request = &requestList.items[index];
        OptionSpec *option = request->option;
        if (option->onCheck) {
            if (option->onCheck(request)) {
                removeRequests(option->code);
                continue;
            }
        } else if (option->maxCount >= 0 && option->count > option->maxCount) {
            char *shown = optionDisplayText(option, runState.switchChar);
            fatalError("Too many occurences of option \"%s\".", shown,
                       STATUS_TOO_MANY_OCCURRENCES);
        }
        index++;
    }
}

} // namespace

void parseOptions(OptionSpec *table, char switchChar, const char *configPath,
                  int argc, char **argv)
{
    char *joined = static_cast<char *>(allocOrDie(HOP_OPTION_TEXT_SIZE));
    readConfigFile(joined, configPath);
    for (int i = 1; i < argc; i++) {
        // Blanks separate the words of the joined text. An option word may
        // hold them ("/case sensitive" is read as its two words), but a key
        // or an option's argument quoted round a blank would come apart
        // there: part of a path read as a key, a home cut short. Such a word
        // is refused before anything acts.
        for (const char *c = argv[i]; *c && !beginsOption(argv[i][0], switchChar); c++)
            if (*c == ' ' || *c == '\t')
                fatalError("\"%s\" holds a blank, and blanks separate words, even in quotes.",
                           argv[i], STATUS_WORD_BLANK);
        appendWord(joined, argv[i]);
    }
    for (OptionSpec *option = table; option->pattern[0]; option++)
        option->count = 0;

    int at = 0;
    for (;;) {
        while (joined[at] && isWhiteSpace(joined[at]))
            at++;
        if (!joined[at])
            break;
        char c = joined[at];
        if (beginsOption(c, switchChar)) {
            int switchAt = at;
            at++;
            parseOptionWord(table, joined, &at, switchAt);
        } else {
            int end = at;
            while (joined[end] && joined[end] != ' ')
                end++;
            char saved = joined[end];
            joined[end] = '\0';
            applyOption(&table[0], joined + at);
            joined[end] = saved;
            at = end;
        }
    }
    runCheckPass();
    freeMemory(joined);
}
