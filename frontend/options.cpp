// The option table and the table-driven parser: ConfigFile words, then the
// command-line words, matched against patterns into the ordered RequestList.
#include "frontend/options.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "frontend/verbosity.h"
#include "handoff/install.h"
#include "platform/platform.h"
#include "treedb/skip_list.h"
#include "treedb/text.h"
#include "treedb/utf8.h"

namespace {

// The message of an option given more often than allowed; the drive-letter
// builds keep the spelling that their callers know.
constexpr const char *TOO_MANY_OCCURRENCES = HOP_UNIX_WORDS
                                                 ? "Too many occurrences of option \"%s\"."
                                                 : "Too many occurences of option \"%s\".";

// The options whose argument may be left out: forget alone forgets the
// current directory.
constexpr int ARGUMENT_OPTIONAL[] = {OPT_FORGET};

bool argumentOptional(const OptionSpec *option)
{
    for (int code : ARGUMENT_OPTIONAL)
        if (option->code == code)
            return true;
    return false;
}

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

// Apply hook of GNU's --help: only where '-' begins options (elsewhere the
// entry takes nothing, and the word is the unknown option it always was).
int longOptionHere(const OptionSpec *, const char *)
{
    return HOP_SWITCH_CHAR == '-' ? APPLY_ALL : 0;
}

// Apply hook of --version: prints it on standard output and ends the run at
// once, as GNU programs do; only where '-' begins options.
int printVersion(const OptionSpec *, const char *)
{
    if (HOP_SWITCH_CHAR != '-')
        return 0;
    printOut("hop %s\n", HOP_VERSION);
    exitProgram(HOP_NO_SEARCH_STATUS);
}

// Check hook of the search key: a key of several words is taken while the
// matches are ranked (f[requent first], in effect by the build's default or
// as asked for); in tree order a second word is the error it always was.
int checkKeyWords(Request *)
{
    // With import, the words are its file, which the driver takes.
    if (HOP_IMPORT && findRequest(OPT_IMPORT))
        return 0;
    const OptionSpec *key = &optionTable[0];
    // Where import reads standard input, a lone "-" is a word of its own
    // (its file), and otherwise still the unknown option it always was.
    for (int i = 0; HOP_STANDARD_INPUT_PATH[0] && i < requestList.count; i++) {
        const Request &word = requestList.items[i];
        if (word.option == key && word.arg[0] == '-' && !word.arg[1])
            fatalError("Unknown option \"%s\"", word.arg, STATUS_UNKNOWN_OPTION);
    }
    if (key->count > (rankingRequested() ? HOP_KEY_WORDS : 1))
        fatalError(TOO_MANY_OCCURRENCES, optionDisplayText(key, runState.switchChar),
                   STATUS_TOO_MANY_OCCURRENCES);
    return 0;
}

// Apply hook of init: only in the build that writes shell files.
int shellOptionHere(const OptionSpec *, const char *)
{
    return HOP_SHELL_SCRIPTS ? APPLY_ALL : 0;
}

// Check hook of init: prints the shell's function, hook and completions and
// ends the run, before the banner's turn (its code comes first).
int printShellInit(Request *request)
{
    printShellFunctions(request->arg, listTableOption);
    exitProgram(HOP_NO_SEARCH_STATUS);
}

} // namespace

bool rankingRequested()
{
    return findRequest(OPT_FREQUENT_FIRST) ||
           (HOP_FREQUENT_BY_DEFAULT && !findRequest(OPT_TREE_ORDER));
}

// The first entry takes the non-option words (the search key); the order of
// the others decides which entry an option word matches first and the order
// of the help listing.
OptionSpec optionTable[] = {
    {"$", "", "search key", 0, OPT_SEARCH_KEY, {0}, nullptr, checkKeyWords, -1, 0},
    {"?", "Help on using hop", "", 1, OPT_HELP, {OPT_HELP, 0}, nullptr, printHelp, -1, 0},
    {"help", "Help on using hop", "", 0, OPT_HELP, {OPT_HELP, 0}, nullptr, printHelp, -1, 0},
    {"r[escan]", "Force rescan of directory structure", "", 1, OPT_RESCAN,
     {OPT_NORESCAN, OPT_RESCAN, OPT_REFRESH, 0}, nullptr, nullptr, -1, 0},
    {"n[orescan]", "No rescan of directory structure", "", 1, OPT_NORESCAN,
     {OPT_RESCAN, OPT_NORESCAN, 0}, nullptr, nullptr, -1, 0},
    // Before refresh, which would take its first word; where nothing is
    // refreshed in the background, a copy of refresh's entry.
    {HOP_BACKGROUND_REFRESH ? "refresh age $" : "refresh", HOP_BACKGROUND_REFRESH ? "Refresh in the background once the tree is this old (0: never)" : "",
     HOP_BACKGROUND_REFRESH ? "minutes" : "", HOP_BACKGROUND_REFRESH,
     HOP_BACKGROUND_REFRESH ? OPT_REFRESH_AGE : HOP_TREE_INFO ? OPT_REFRESH : OPT_RESCAN,
     {HOP_BACKGROUND_REFRESH ? OPT_REFRESH_AGE : OPT_NORESCAN,
      HOP_BACKGROUND_REFRESH ? 0 : OPT_RESCAN, OPT_REFRESH, 0},
     nullptr, nullptr, -1, 0},
    // Listed where the tree's times are kept; hop.exe takes it as r[escan]
    // and leaves it out of its help.
    {"refresh", HOP_TREE_INFO ? "Scan again only the directories that changed" : "", "", HOP_TREE_INFO,
     HOP_TREE_INFO ? OPT_REFRESH : OPT_RESCAN,
     {OPT_NORESCAN, OPT_RESCAN, OPT_REFRESH, 0}, nullptr, nullptr, -1, 0},
    // The mandatory part "skip " ends in its blank, and no other entry
    // begins with 's': the entry takes no word that another would read. It
    // cancels nothing, so that each occurrence adds a name.
    {"skip $", "Do not scan below directories called name", "name", 1, OPT_SKIP,
     {0}, checkSkipName, nullptr, -1, 0},
    // Names of hidden directories ('.' first) are named as /skip names
    // directories. DOS names never begin with '.': not in its listing, and
    // it keeps no list of them.
    {"hidden $", HOP_DOS_BUILD ? "" : "Scan the hidden directories called name too", "name",
     !HOP_DOS_BUILD,
     OPT_HIDDEN, {0}, checkSkipName, nullptr, -1, 0},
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
    {"f[requent first]", "Rank the matches by use and nearness", "", 1, OPT_FREQUENT_FIRST,
     {OPT_TREE_ORDER, OPT_FREQUENT_FIRST, 0}, nullptr, nullptr, -1, 0},
    {"t[ree order]", "Take the matches in the order of the tree", "", 1, OPT_TREE_ORDER,
     {OPT_FREQUENT_FIRST, OPT_TREE_ORDER, 0}, nullptr, nullptr, -1, 0},
    {"l[ist]", "List the matches in the order hop lands on them", "", 1, OPT_LIST,
     {OPT_LIST, OPT_INTERACTIVE, 0}, nullptr, nullptr, -1, 0},
    {"i[nteractive]", "Choose one of the matches from a list", "", 1, OPT_INTERACTIVE,
     {OPT_INTERACTIVE, OPT_LIST, 0}, nullptr, nullptr, -1, 0},
    {"add $", "Record a visit of a directory", "path", 1, OPT_ADD,
     {OPT_ADD, 0}, nullptr, checkAddAlone, -1, 0},
    {"forget $", "Forget a recorded directory", "path", 1, OPT_FORGET,
     {OPT_FORGET, 0}, nullptr, checkForgetAlone, -1, 0},
    // The file to read, when given, is the word after the format (taken as
    // a search key word): the driver acts on import before the key's turn.
    // The DOS build has no room for the import, nor for a word of its own:
    // there the entry repeats the pattern of help, whose entry above takes
    // every word it would, so /import stays the unknown option it was.
    {HOP_IMPORT ? "import $" : "?",
     HOP_IMPORT ? "Import visits from zoxide, autojump, z or fasd [file]" : "",
     HOP_IMPORT ? "format" : "", HOP_IMPORT, OPT_IMPORT, {OPT_IMPORT, 0}, nullptr, nullptr, -1, 0},
    // The POSIX build's own options, last, so that where their hooks take
    // nothing no entry is tried after them. With the switch character '-',
    // the word --help reaches the table as "-help".
    // Elsewhere the texts are empty and init has no check hook, so that the
    // DOS build keeps neither them nor the shell files' writers.
    {"init $", HOP_SHELL_SCRIPTS ? "Print the function, hook and completions for a shell" : "",
     "shell", HOP_SHELL_SCRIPTS, OPT_INIT, {OPT_INIT, 0}, shellOptionHere,
     HOP_SHELL_SCRIPTS ? printShellInit : nullptr, -1, 0},
    {"-help", "Help on using hop", "", HOP_SWITCH_CHAR == '-', OPT_HELP, {OPT_HELP, 0},
     longOptionHere, printHelp, -1, 0},
    {"-version", HOP_SWITCH_CHAR == '-' ? "Show the version of hop" : "", "",
     HOP_SWITCH_CHAR == '-', OPT_VERSION, {0}, printVersion, nullptr, -1, 0},
    {"", "", "", 0, 0, {0}, nullptr, nullptr, 0, 0},
};

OptionSpec bannerOption = {"", "", "", 0, OPT_BANNER, {0}, nullptr, showBanner, -1, 0};

RequestList requestList;

bool listTableOption(int index, ListedOption *listed)
{
    for (const OptionSpec *option = optionTable + 1; option->pattern[0]; option++)
        if (index-- == 0) {
            *listed = ListedOption{option->pattern, option->description, option->argName,
                                   option->code};
            return true;
        }
    return false;
}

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

char *optionLongForm(const OptionSpec *option, char switchChar)
{
    int size = textLength(option->pattern) + textLength(option->argName) + 4;
    char *text = static_cast<char *>(allocOrDie(static_cast<size_t>(size)));
    int at = 0;
    text[at++] = switchChar;
    for (const char *p = option->pattern; *p; p++) {
        if (*p == '$') {
            for (const char *a = option->argName; *a; a++)
                text[at++] = upperAscii(*a);
        } else if (*p != '[' && *p != ']') {
            text[at++] = *p;
        }
    }
    text[at] = '\0';
    return text;
}

int cutShortLength(const char *pattern, const char *text)
{
    const char *p = pattern;  // the next word of the long form
    int whole = 0;            // the length of the text's whole leading words
    for (;;) {
        while (*p == ' ' || *p == '[' || *p == ']')
            p++;
        if (!*p || *p == '$')
            return 0;  // the text holds every word
        if (whole > 0 && text[whole] != ' ')
            return whole;
        int at = whole > 0 ? whole + 1 : 0;
        bool same = true;
        for (; *p && *p != ' ' && *p != '$'; p++) {
            if (*p == '[' || *p == ']')
                continue;
            if (same && upperAscii(text[at]) == upperAscii(*p))
                at++;
            else
                same = false;
        }
        if (!same || (text[at] && text[at] != ' '))
            return whole;
        whole = at;
    }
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

// Whether text ends inside a quoted run: a double quote opens one and the
// next closes it, but for two in a row inside one, which stand for a double
// quote (readWord's rule).
bool endsInQuotedRun(const char *text)
{
    bool quoted = false;
    for (const char *c = text; *c; c++) {
        if (*c != '"')
            continue;
        if (quoted && c[1] == '"')
            c++;
        else
            quoted = !quoted;
    }
    return quoted;
}

// Ends a ConfigFile line, whose text starts at lineStart in the joined text:
// its trailing white space gives way to one blank, and a quoted run that it
// leaves open is closed there, so that no run reaches into the next line.
void endConfigLine(char *joined, int lineStart)
{
    int length = textLength(joined);
    while (length > 0 && isWhiteSpace(joined[length - 1]))
        joined[--length] = '\0';
    if (endsInQuotedRun(joined + lineStart))
        appendWord(joined, "\"", false);
    appendWord(joined, "");
}

// Appends a command-line word that is not an option word to the joined text
// as one word: as it is, or, when it holds a blank, a tab or a double quote,
// or begins as an option word would (a key after "--"), as a quoted run with
// each double quote doubled, which readWord reads back as the word itself.
void appendCommandWord(char *joined, const char *word, char switchChar)
{
    bool plain = HOP_SWITCH_CHAR != '-' || !beginsOption(word[0], switchChar);
    int need = 3;  // the two quotes and the blank after the word
    for (const char *c = word; *c; c++) {
        plain = plain && *c != ' ' && *c != '\t' && *c != '"';
        need += *c == '"' ? 2 : 1;
    }
    if (plain) {
        appendWord(joined, word);
        return;
    }
    int length = textLength(joined);
    if (length + need + 1 > HOP_OPTION_TEXT_SIZE)
        fatalError("The options of hop.cfg and the command line are too long.", "",
                   STATUS_OPTIONS_TOO_LONG);
    joined[length++] = '"';
    for (const char *c = word; *c; c++) {
        if (*c == '"')
            joined[length++] = '"';
        joined[length++] = *c;
    }
    joined[length++] = '"';
    joined[length++] = ' ';
    joined[length] = '\0';
}

// Reads the word that starts at text[at]: its characters up to the first
// blank outside a quoted run. A double quote opens a quoted run and the next
// one closes it, and neither is part of the word; inside a run, two double
// quotes stand for one. The word goes to out, at most capacity - 1
// characters of it, terminated; out may be text + at itself, as the word
// never grows (the terminator may then take the blank after it). *length
// receives the word's full length. Returns where the text goes on after it.
int readWord(char *text, int at, char *out, int capacity, int *length)
{
    bool quoted = false;
    int count = 0;
    int i = at;
    for (; text[i] && (quoted || text[i] != ' '); i++) {
        char c = text[i];
        if (c == '"') {
            if (!quoted || text[i + 1] != '"') {
                quoted = !quoted;
                continue;
            }
            i++;
        }
        if (count < capacity - 1)
            out[count] = c;
        count++;
    }
    bool atEnd = !text[i];
    out[count < capacity - 1 ? count : capacity - 1] = '\0';
    *length = count;
    return atEnd ? i : i + 1;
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
            endConfigLine(joined, lineStart);
        }
    }
    if (lineOpen) {
        readAnsiLine(joined, lineStart);
        endConfigLine(joined, lineStart);
    }
    closeTextFile(file);
}

// Ends the run for option, given as text[0, length) without a word of its
// long form or without its argument: the message names the whole form.
[[noreturn]] void failIncompleteOption(const OptionSpec *option, const char *text, int length,
                                       char switchChar)
{
    while (length > 0 && text[length - 1] == ' ')
        length--;
    char *form = optionLongForm(option, switchChar);
    int size = length + textLength(form) + 60;
    char *message = static_cast<char *>(allocOrDie(static_cast<size_t>(size)));
    formatText(message, size, "Option \"%.*s\" is incomplete; write \"%s\".", length, text, form);
    fatalError("%s", message, STATUS_OPTION_INCOMPLETE);
}

// Matches the option word after its switch character at text[*at] against
// the table; applies what matches and moves *at past it. Where options are
// in a Unix tool's words, a word that begins the long form of an entry but
// leaves out some of its words, or an entry whose argument is missing (no
// word, or the next option word in its place), ends the run naming the
// whole form, rather than as an unknown option or with a wrong argument.
void parseOptionWord(OptionSpec *table, char *text, int *at, int switchAt)
{
    int cursor = *at;
    const OptionSpec *cutShort = nullptr;  // the first entry whose long form the word cuts short
    int cutShortEnd = 0;
    for (OptionSpec *option = table + 1; option->pattern[0]; option++) {
        PatternParts parts = splitPattern(option->pattern);
        bool matched = startsWithIgnoringCase(text + cursor, parts.mandatory, parts.mandatoryLength);
        int next = cursor + parts.mandatoryLength;
        if (matched && parts.tailLength > 0) {
            if (startsWithIgnoringCase(text + next, parts.tail, parts.tailLength))
                next += parts.tailLength;
            else if (!parts.takesArg && text[next] != ' ')
                matched = false;
        }
        if (!matched) {
            if (HOP_UNIX_WORDS && !cutShort)
                if (int length = cutShortLength(option->pattern, text + cursor)) {
                    cutShort = option;
                    cutShortEnd = cursor + length;
                }
            continue;
        }
        char arg[HOP_ARG_MAX + 1];
        arg[0] = '\0';
        if (parts.takesArg) {
            int length = 0;
            if (!HOP_UNIX_WORDS || !beginsOption(text[next], runState.switchChar))
                next = readWord(text, next, arg, HOP_ARG_MAX + 1, &length);
            if (length > HOP_ARG_MAX) {
                char *shown = optionDisplayText(option, text[switchAt]);
                fatalError("The argument of option \"%s\" is too long.", shown,
                           STATUS_ARG_TOO_LONG);
            }
            if (HOP_UNIX_WORDS && length == 0 && !argumentOptional(option))
                failIncompleteOption(option, text + switchAt, next - switchAt, text[switchAt]);
        }
        cursor = next;
        if (applyOption(option, arg)) {
            *at = cursor;
            return;
        }
    }
    if (cutShort)
        failIncompleteOption(cutShort, text + switchAt, cutShortEnd - switchAt, text[switchAt]);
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
            fatalError(TOO_MANY_OCCURRENCES, shown, STATUS_TOO_MANY_OCCURRENCES);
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
    bool optionsEnded = false;
    for (int i = 1; i < argc; i++) {
        // Where '-' begins options, "--" ends them, as in every GNU and
        // POSIX tool: each word after it is a key, whatever it begins with.
        if (HOP_SWITCH_CHAR == '-' && switchChar == '-' && !optionsEnded && argv[i][0] == '-' &&
            argv[i][1] == '-' && !argv[i][2]) {
            optionsEnded = true;
            continue;
        }
        // Every other word comes whole, blanks and double quotes and all
        // (appendCommandWord). An option word is read as a ConfigFile line
        // is, its blanks separating words ("/case sensitive", "/define home
        // C:\x"): a double quote in it could be read either as a character
        // or as quoting, so such a word is refused before anything acts.
        if (optionsEnded || !beginsOption(argv[i][0], switchChar) ||
            (HOP_STANDARD_INPUT_PATH[0] && argv[i][0] == '-' && !argv[i][1])) {
            appendCommandWord(joined, argv[i], switchChar);
            continue;
        }
        for (const char *c = argv[i]; *c; c++)
            if (*c == '"')
                fatalError("The option word \"%s\" holds a double quote.", argv[i],
                           STATUS_WORD_BLANK);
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
            // The word is read in place; an empty one ("") is no word.
            int length;
            int next = readWord(joined, at, joined + at, HOP_OPTION_TEXT_SIZE, &length);
            if (length > 0)
                applyOption(&table[0], joined + at);
            at = next;
        }
    }
    runCheckPass();
    freeMemory(joined);
}
