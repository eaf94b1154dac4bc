// The shell files' text: filling the families' templates, the words each
// language quotes, the completions' view of the option table, and the two
// ways out: -init and the files that install writes.
#include "handoff/shell_text.h"

#include <cstdarg>

#include "base/fatal.h"
#include "base/run_state.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

OptionLister listOptions;

const char *const END_OF_OPTIONS = "--";
const char *const END_OF_OPTIONS_TEXT = "Take the words after it as the search key";

void flushShellText(ShellText *out)
{
    if (out->length > 0)
        printOut("%.*s", out->length, out->buffer);
    out->length = 0;
}

namespace {

void sinkToShellText(void *context, const char *text, size_t length)
{
    ShellText *out = static_cast<ShellText *>(context);
    if (out->file) {
        out->failed |= printFile(out->file, "%.*s", static_cast<int>(length), text) != 0;
        return;
    }
    while (length > 0) {
        if (out->length == static_cast<int>(sizeof out->buffer))
            flushShellText(out);
        size_t room = sizeof out->buffer - static_cast<size_t>(out->length);
        size_t count = length < room ? length : room;
        for (size_t i = 0; i < count; i++)
            out->buffer[out->length + static_cast<int>(i)] = text[i];
        out->length += static_cast<int>(count);
        text += count;
        length -= count;
    }
}

int emitChars(ShellText *out, const char *text, int length)
{
    sinkToShellText(out, text, static_cast<size_t>(length));
    return out->failed;
}

bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

// Whether text begins with "{{", name and "}}".
bool isHole(const char *text, const char *name)
{
    if (text[0] != '{' || text[1] != '{')
        return false;
    text += 2;
    while (*name && *text == *name)
        text++, name++;
    return !*name && text[0] == '}' && text[1] == '}';
}

} // namespace

int emit(ShellText *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatTo(sinkToShellText, out, format, args);
    va_end(args);
    return out->failed;
}

int emitText(ShellText *out, const char *text) { return emitChars(out, text, textLength(text)); }

int writeShellWord(ShellText *out, const char *text, Quoting quoting)
{
    int failed = emitText(out, "'");
    for (const char *p = text; *p; p++) {
        const char *instead = nullptr;
        switch (quoting) {
        case Quoting::sh:
            instead = *p == '\'' ? "'\\''" : nullptr;
            break;
        case Quoting::tcsh:
            instead = *p == '\'' ? "'\\''" : *p == '!' ? "'\\!'" : *p == '\n' ? "\\\n" : nullptr;
            break;
        case Quoting::fish:
            instead = *p == '\'' ? "\\'" : *p == '\\' ? "\\\\" : nullptr;
            break;
        case Quoting::elvish:
            instead = *p == '\'' ? "''" : nullptr;
            break;
        case Quoting::xonsh:
            instead = *p == '\'' ? "\\'" : *p == '\\' ? "\\\\" : *p == '\n' ? "\\n" : nullptr;
            break;
        }
        failed |= instead ? emitText(out, instead) : emitChars(out, p, 1);
    }
    return failed | emitText(out, "'");
}

int writeTemplate(ShellText *out, const char *text, const ShellHole *holes, int holeCount)
{
    int failed = 0;
    const char *plain = text;
    for (const char *p = text; *p; p++) {
        if (p[0] != '{' || p[1] != '{')
            continue;
        for (int i = 0; i < holeCount; i++) {
            int length = textLength(holes[i].name);
            if (isHole(p, holes[i].name)) {
                failed |= emitChars(out, plain, static_cast<int>(p - plain));
                failed |= holes[i].write(out);
                bool wholeLines = (p == text || p[-1] == '\n') && p[4 + length] == '\n';
                p += wholeLines ? 4 + length : 3 + length;
                plain = p + 1;
                break;
            }
        }
    }
    return failed | emitText(out, plain);
}

int writeProgramWord(ShellText *out, Quoting quoting)
{
    return writeShellWord(out, dataFiles.programPath, quoting);
}

// ---- completions ------------------------------------------------------------

namespace {

// What an option's argument completes to, by the argument's name in the
// option table: these words, or for a name not listed here (path, name)
// the directories.
struct ArgumentWords {
    const char *argName;
    const char *words;  // separated by blanks
};
constexpr ArgumentWords ARGUMENT_WORDS[] = {
    {"shell", KNOWN_SHELLS},
    {"format", "zoxide autojump z fasd"},
};

// The long form of pattern: the switch character, the pattern without its
// brackets and without the '$' of an argument, cut into words at its
// blanks. false when it does not fit or is empty.
bool longFormOf(const ListedOption &listed, OfferedOption *out)
{
    int at = 0;
    out->text[at++] = runState.switchChar;
    out->takesArgument = false;
    for (const char *p = listed.pattern; *p; p++) {
        if (*p == '$') {
            out->takesArgument = true;
            break;
        }
        if (*p == '[' || *p == ']')
            continue;
        if (at + 1 >= static_cast<int>(sizeof out->text))
            return false;
        out->text[at++] = *p;
    }
    while (at > 1 && out->text[at - 1] == ' ')
        at--;
    out->text[at] = '\0';
    out->count = 0;
    for (int i = 0; i < at; i++) {
        if (out->text[i] == ' ') {
            out->text[i] = '\0';
            continue;
        }
        if (i == 0 || out->text[i - 1] == '\0') {
            if (out->count == OFFERED_WORDS)
                return false;
            out->start[out->count++] = i;
        }
    }
    out->description = listed.description;
    out->argumentWords = nullptr;
    for (const ArgumentWords &words : ARGUMENT_WORDS)
        if (sameText(listed.argName, words.argName))
            out->argumentWords = words.words;
    return at > 1;
}

} // namespace

const char *offeredWord(const OfferedOption &option, int i) { return option.text + option.start[i]; }

bool offeredOption(int index, OfferedOption *out)
{
    ListedOption listed;
    for (int i = 0; listOptions(i, &listed); i++) {
        if (isEmptyText(listed.description) || !longFormOf(listed, out))
            continue;
        int length = textLength(listed.pattern);
        bool longerElsewhere = false;
        ListedOption other;
        for (int j = 0; !longerElsewhere && listOptions(j, &other); j++) {
            int otherLength = textLength(other.pattern);
            longerElsewhere = j != i && other.code == listed.code && !isEmptyText(other.description) &&
                              (otherLength > length || (otherLength == length && j < i));
        }
        if (!longerElsewhere && index-- == 0)
            return longFormOf(listed, out);
    }
    return false;
}

bool tableEndsOptions()
{
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++)
        if (option.count == 1 && sameText(offeredWord(option, 0), END_OF_OPTIONS))
            return true;
    return false;
}

int writeFollowingRules(ShellText *out, RuleWriter rule)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++)
        for (int k = 0; k < option.count; k++) {
            const char *prev = offeredWord(option, k);
            const char *prev2 = k > 0 ? offeredWord(option, k - 1) : nullptr;
            if (k + 1 < option.count)
                failed |= rule(out, prev, prev2, offeredWord(option, k + 1));
            else if (option.takesArgument)
                failed |= rule(out, prev, prev2, option.argumentWords);
        }
    return failed;
}

// ---- -init and install --------------------------------------------------------

namespace {

using ScriptWriter = int (*)(ShellText *);

// The shells -init takes, each with the script it prints.
struct KnownShell {
    const char *name;
    ScriptWriter write;
};
constexpr KnownShell SHELL_SCRIPTS[] = {
    {"bash", writeShScript},
    {"zsh", writeShScript},
    {"fish", writeFishScript},
    {"posix", writePosixScript},
    {"ksh", writeKshScript},
    {"tcsh", writeTcshScript},
    {"elvish", writeElvishScript},
    {"xonsh", writeXonshScript},
};

// Whether arg is the shell's name (letters compared without case).
bool namesShell(const char *arg, const char *name)
{
    int length = textLength(name);
    return textLength(arg) == length && startsWithIgnoringCase(arg, name, length);
}

// Writes name in the current directory with writer; status 8 on failure.
void writeShellFile(const char *name, ScriptWriter writer)
{
    TextFile *file = openTextFile(name, FileMode::write);
    if (!file)
        fatalError("Attempt to create \"%s\" failed.", name, STATUS_LAUNCHER_BATCH);
    if (runState.verbosity < 1)
        printOut("hop: Creating new %s in current working directory.\n", name);
    ShellText out{};
    out.file = file;
    int failed = writer(&out);
    if (closeTextFile(file) != 0 || failed)
        fatalError("Attempt to create \"%s\" failed.", name, STATUS_LAUNCHER_BATCH);
}

// The line that sources the file name of the current directory, for a
// start-up file.
void printSourceLine(const char *startFile, const char *command, const char *name, Quoting quoting)
{
    char path[HOP_PATH_SIZE];
    if (!getWorkingDirectory(path, HOP_PATH_SIZE))
        return;
    char separator[] = {runState.separator, '\0'};
    if (path[textLength(path) - 1] != runState.separator && appendText(path, HOP_PATH_SIZE, separator) != 0)
        return;
    if (appendText(path, HOP_PATH_SIZE, name) != 0)
        return;
    printOut("    %-28s %s ", startFile, command);
    ShellText out{};
    writeShellWord(&out, path, quoting);
    flushShellText(&out);
    putLine("");
}

} // namespace

void writeShellFiles(OptionLister options)
{
    listOptions = options;
    writeShellFile("hop.sh", writeShScript);
    writeShellFile("hop.fish", writeFishScript);
    if (runState.verbosity >= 1)
        return;
    putLine("hop: To have the hop function in every shell, add this line to the start-up file:");
    printSourceLine("~/.bashrc, ~/.zshrc:", ".", "hop.sh", Quoting::sh);
    printSourceLine("~/.config/fish/config.fish:", "source", "hop.fish", Quoting::fish);
}

void printShellFunctions(const char *shell, OptionLister options)
{
    listOptions = options;
    if constexpr (!HOP_SHELL_SCRIPTS)
        return;  // no shell files here: the DOS build keeps none of their text
    ScriptWriter writer = nullptr;
    for (const KnownShell &known : SHELL_SCRIPTS)
        if (namesShell(shell, known.name))
            writer = known.write;
    if (!writer) {
        char message[160];
        if (isEmptyText(shell))
            formatText(message, static_cast<int>(sizeof message), "Option \"%cinit shell\" needs a shell: %s.",
                       runState.switchChar, KNOWN_SHELL_NAMES);
        else
            formatText(message, static_cast<int>(sizeof message), "Unknown shell \"%.40s\": hop knows %s.",
                       shell, KNOWN_SHELL_NAMES);
        fatalError("%s", message, STATUS_INIT_SHELL);
    }
    ShellText out{};
    writer(&out);
    flushShellText(&out);
}
