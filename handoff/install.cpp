// Install: the ConfigFile and the LauncherBatch.
#include "handoff/install.h"

#include "base/fatal.h"
#include "base/run_state.h"
#include "handoff/change_dir.h"
#include "handoff/launcher_lookup.h"
#include "platform/hopconf.h"
#include "platform/platform.h"
#include "treedb/data_files.h"
#include "treedb/text.h"

namespace {

bool isOptionWord(const char *word)
{
    return word[0] == runState.switchChar || (runState.switchChar == '/' && word[0] == '-');
}

// For a word that begins with the install option in a form the parser
// accepts, the rest of the word after it and any white space: empty for the
// bare option, "/q" for "/install/q" (which the parser reads as /install,
// then /q). Nothing when the word does not begin with the install option.
const char *afterInstallWord(const char *word)
{
    if (!isOptionWord(word))
        return nullptr;
    const char *rest = nullptr;
    if (startsWithIgnoringCase(word + 1, "install", 7))
        rest = word + 8;
    else if (startsWithIgnoringCase(word + 1, "inst", 4) && (!word[5] || isWhiteSpace(word[5])))
        rest = word + 5;
    while (rest && isWhiteSpace(*rest))
        rest++;
    return rest;
}

// A path that cmd.exe would split or expand is written quoted.
bool needsQuotes(const char *path)
{
    for (const char *p = path; *p; p++)
        if (*p == ' ' || *p == '&' || *p == '^' || *p == '(' || *p == ')' || *p == '%')
            return true;
    return false;
}

// The first length characters of path, then suffix, as a batch file names
// them (batchPathFor). false when they do not fit.
bool launcherPath(BatchPath *out, const char *path, int length, const char *suffix)
{
    char text[HOP_PATH_SIZE];
    return formatText(text, static_cast<int>(sizeof text), "%.*s%s", length, path, suffix) <
               static_cast<int>(sizeof text) &&
           batchPathFor(out, text);
}

// Writes the first length characters of path (then suffix) as one batch word,
// for COMMAND.COM or cmd.exe. A path that neither their code page nor a
// short name can spell is left in UTF-8: no program runs from there under
// DOS. Non-zero when it does not fit or a write failed.
int writeBatchPath(TextFile *file, const char *path, int length, const char *suffix)
{
    BatchPath word;
    if (!launcherPath(&word, path, length, suffix))
        return 1;
    return writeBatchWord(file, word.text, needsQuotes(word.text));
}

constexpr const char *PROGRAM_VARIABLE = "HOPPROGRAM";

// The Windows NT program's path, whose line a loop may run again: a path
// in UTF-8 is read once, between a switch to code page 65001 and one back,
// into PROGRAM_VARIABLE, which the program's line names instead.
int writeProgramVariable(TextFile *file, const BatchPath &program)
{
    if (!program.utf8)
        return 0;
    int failed = printFile(file, "chcp 65001 >nul\nset \"%s=", PROGRAM_VARIABLE);
    failed |= writeBatchWord(file, program.text, false);
    return failed | printFile(file, "\"\nchcp %d >nul\n", program.codePage);
}

int writeProgramWord(TextFile *file, const BatchPath &program)
{
    if (program.utf8)
        return printFile(file, "\"%%%s%%\"", PROGRAM_VARIABLE);
    return writeBatchWord(file, program.text, needsQuotes(program.text));
}

constexpr const char *BATCH_PARAMETERS = " %1 %2 %3 %4 %5 %6 %7 %8 %9\n";

// The variable in which hop.bat keeps the program's status under Windows NT
// while it runs the ResultBatch, to end with it.
constexpr const char *STATUS_VARIABLE = "HOPSTATUS";

// The suffix that turns the program's name into the other build's: upper
// when the program's own extension is in upper case (DOS gives its name so:
// C:\TOOLS\HOP.EXE names C:\TOOLS\HOPI386.EXE), else lower.
const char *siblingSuffix(const char *program, const char *lower, const char *upper)
{
    int total = textLength(program);
    if (total < 3)
        return lower;
    for (const char *c = program + total - 3; *c; c++)
        if (*c >= 'a' && *c <= 'z')
            return lower;
    return upper;
}

// ---- hop.sh and hop.fish ------------------------------------------------------

enum class Shell { posix, fish };

// Where the text of a shell file goes: into the file that install writes,
// or, with file nullptr, onto standard output (-init), gathered into buffer
// and written a piece at a time. The writers below produce the same text
// for both.
struct ShellText {
    TextFile *file;
    int failed;  // a write to the file failed
    int length;  // bytes held in buffer
    char buffer[512];
};

void flushShellText(ShellText *out)
{
    if (out->length > 0)
        printOut("%.*s", out->length, out->buffer);
    out->length = 0;
}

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

// Appends format and its arguments, as printFile does; non-zero once a
// write to the file has failed.
int emit(ShellText *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    formatTo(sinkToShellText, out, format, args);
    va_end(args);
    return out->failed;
}

int emitText(ShellText *out, const char *text) { return emit(out, "%s", text); }

// Writes text as one single-quoted word of the shell's language, which
// expands nothing inside: sh ends the quote for a ', fish escapes ' and \.
int writeShellWord(ShellText *out, const char *text, Shell shell)
{
    int failed = emitText(out, "'");
    for (const char *p = text; *p; p++) {
        if (*p == '\'')
            failed |= emitText(out, shell == Shell::fish ? "\\'" : "'\\''");
        else if (*p == '\\' && shell == Shell::fish)
            failed |= emitText(out, "\\\\");
        else
            failed |= emit(out, "%c", *p);
    }
    return failed | emitText(out, "'");
}

// ---- completions ------------------------------------------------------------

// The options that the completions offer, as the front end lists them.
OptionLister listOptions;

// What an option's argument completes to, by the argument's name in the
// option table: these words, or for a name not listed here (path, name)
// the directories.
struct ArgumentWords {
    const char *argName;
    const char *words;  // separated by blanks
};
constexpr ArgumentWords ARGUMENT_WORDS[] = {
    {"shell", "bash zsh fish"},
};

// The end of options, offered among them unless the table lists it.
constexpr const char *END_OF_OPTIONS = "--";
constexpr const char *END_OF_OPTIONS_TEXT = "Take the words after it as the search key";

constexpr int OFFERED_WORDS = 4;

// An option as the completions offer it: its long form, one shell word
// after another ("-define", "home"), and what its argument takes.
struct OfferedOption {
    char text[48];                 // the words, each terminated
    int start[OFFERED_WORDS];      // where each word begins in text
    int count;                     // words
    const char *description;
    bool takesArgument;
    const char *argumentWords;     // nullptr: a directory
};

bool sameText(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

const char *offeredWord(const OfferedOption &option, int i) { return option.text + option.start[i]; }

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

// The option at index among those the completions offer: one for each
// action code, in its longest form (the first of equal length), leaving
// out the entries this build hides. false past the last.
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

// Whether the table lists the end of options itself.
bool tableEndsOptions()
{
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++)
        if (option.count == 1 && sameText(offeredWord(option, 0), END_OF_OPTIONS))
            return true;
    return false;
}

// What follows a word of an option: the next word of its long form, or its
// argument. Calls rule for each with the word before the completed one
// (prev), the one before that (prev2, nullptr when it does not matter),
// and the words to offer (nullptr: directories).
using RuleWriter = int (*)(ShellText *out, const char *prev, const char *prev2, const char *words);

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

// Writes word and description as one single-quoted shell word, joined by
// a colon (as zsh's _describe takes them; bash keeps what comes before it).
int writeDescribedWord(ShellText *out, const char *word, const char *description)
{
    char text[160];
    if (formatText(text, static_cast<int>(sizeof text), "%s:%s", word, description) >=
        static_cast<int>(sizeof text))
        return writeShellWord(out, word, Shell::posix);
    return writeShellWord(out, text, Shell::posix);
}

int writeShRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, "        if [ \"$__hop_prev\" = ");
    failed |= writeShellWord(out, prev, Shell::posix);
    if (prev2) {
        failed |= emitText(out, " ] && [ \"$__hop_prev2\" = ");
        failed |= writeShellWord(out, prev2, Shell::posix);
    }
    if (!words)
        return failed | emitText(out, " ]; then __hop_kind=directories; return; fi\n");
    failed |= emitText(out, " ]; then __hop_words=(");
    failed |= emitText(out, words);  // plain words: letters only
    return failed | emitText(out, "); return; fi\n");
}

int writeFishRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, "        if test \"$prev\" = ");
    failed |= writeShellWord(out, prev, Shell::fish);
    if (prev2) {
        failed |= emitText(out, "; and test \"$prev2\" = ");
        failed |= writeShellWord(out, prev2, Shell::fish);
    }
    if (!words)
        failed |= emitText(out, "; __fish_complete_directories $cur");
    else
        failed |= emit(out, "; printf '%%s\\n' %s", words);
    return failed | emitText(out, "; return; end\n");
}

// The options' first words with their descriptions: for sh one per line of
// an array's elements, for fish the arguments of printf, word and text.
int writeOptionList(ShellText *out, Shell shell)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++) {
        failed |= emitText(out, shell == Shell::fish ? " \\\n                " : "\n                ");
        if (shell == Shell::fish) {
            failed |= writeShellWord(out, offeredWord(option, 0), Shell::fish);
            failed |= emitText(out, " ");
            failed |= writeShellWord(out, option.description, Shell::fish);
        } else {
            failed |= writeDescribedWord(out, offeredWord(option, 0), option.description);
        }
    }
    if (tableEndsOptions())
        return failed;
    failed |= emitText(out, shell == Shell::fish ? " \\\n                " : "\n                ");
    if (shell == Shell::posix)
        return failed | writeDescribedWord(out, END_OF_OPTIONS, END_OF_OPTIONS_TEXT);
    failed |= writeShellWord(out, END_OF_OPTIONS, Shell::fish);
    failed |= emitText(out, " ");
    return failed | writeShellWord(out, END_OF_OPTIONS_TEXT, Shell::fish);
}

// The completions of hop.sh: a function that both shells call, which
// decides what the word at the cursor takes, then bash's (complete -F) and
// zsh's (compdef, when its completion system is loaded) own. A key gets
// the paths of its matches in landing order, at most a screenful, from the
// program's l[ist] without a rescan (n), and only when the TreeFile is
// there (the data directory found as the program finds it): a run without
// one would build it. Completing records no visit and writes no file.
// bash's readline puts the common beginning of several paths in place of
// the key; the key is offered too, which keeps it, except for the listing
// of a second Tab and menu completion, which show the paths alone and in
// their order (compopt -o nosort, bash 5.1 and later).
int writeShCompletions(ShellText *out)
{
    int failed = emitText(out,
        "# Completion: the options whole, what their arguments take, and for a\n"
        "# key the paths of its matches in landing order, at most a screenful.\n"
        "# It records no visit and never rescans: the program lists (-l) without\n"
        "# a rescan (-n), and only when the tree file is there.\n"
        "__hop_tree_file_exists() {\n"
        "    if [ -n \"${HOPDATADIR+set}\" ]; then\n"
        "        [ -f \"$HOPDATADIR/dirtree\" ]\n"
        "    else\n"
        "        case ${XDG_DATA_HOME-} in\n"
        "            /*) [ -f \"$XDG_DATA_HOME/hop/dirtree\" ] ;;\n"
        "            *) [ -n \"${HOME-}\" ] && [ -f \"$HOME/.local/share/hop/dirtree\" ] ;;\n"
        "        esac\n"
        "    fi\n"
        "}\n"
        "# Sets __hop_kind (words, options, directories or matches) and\n"
        "# __hop_words for the word $1 after the words $2 ... (command name first).\n"
        "__hop_candidates() {\n"
        "    local __hop_cur=\"$1\" __hop_prev= __hop_prev2= __hop_past= __hop_word __hop_limit\n"
        "    shift\n"
        "    for __hop_word in \"$@\"; do\n"
        "        if [ \"$__hop_word\" = -- ]; then __hop_past=1; fi\n"
        "        __hop_prev2=$__hop_prev\n"
        "        __hop_prev=$__hop_word\n"
        "    done\n"
        "    __hop_kind=words\n"
        "    __hop_words=()\n"
        "    if [ -z \"$__hop_past\" ]; then\n");
    failed |= writeFollowingRules(out, writeShRule);
    failed |= emitText(out,
        "        case $__hop_cur in\n"
        "            -*) __hop_kind=options\n"
        "                __hop_words=(");
    failed |= writeOptionList(out, Shell::posix);
    failed |= emitText(out,
        ")\n"
        "                return ;;\n"
        "        esac\n"
        "    fi\n"
        "    case $__hop_cur in\n"
        "        '') return ;;\n"
        "        /*|.*|\\~*) __hop_kind=directories; return ;;\n"
        "    esac\n"
        "    __hop_kind=matches\n"
        "    __hop_tree_file_exists || return 0\n"
        "    __hop_limit=$(( ${LINES:-24} - 3 ))\n"
        "    [ \"$__hop_limit\" -gt 0 ] 2>/dev/null || __hop_limit=1\n"
        "    case $__hop_cur in -*) __hop_past=-- ;; *) __hop_past= ;; esac\n"
        "    while [ \"${#__hop_words[@]}\" -lt \"$__hop_limit\" ] && IFS= read -r __hop_word; do\n"
        "        __hop_words+=(\"$__hop_word\")\n"
        "    done < <(command ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::posix);
    failed |= emit(out,
        " %cq %cn %cl $__hop_past \"$__hop_cur\" </dev/null 2>/dev/null)\n"
        "}\n",
        runState.switchChar, runState.switchChar, runState.switchChar);
    return failed | emitText(out,
        "if [ -n \"${BASH_VERSION-}\" ]; then\n"
        "    __hop_complete_bash() {\n"
        "        local __hop_kind __hop_words __hop_word __hop_cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
        "        __hop_candidates \"$__hop_cur\" \"${COMP_WORDS[@]:0:COMP_CWORD}\"\n"
        "        COMPREPLY=()\n"
        "        case $__hop_kind in\n"
        "        directories)\n"
        "            compopt -o filenames 2>/dev/null\n"
        "            while IFS= read -r __hop_word; do\n"
        "                COMPREPLY+=(\"$__hop_word\")\n"
        "            done < <(compgen -d -- \"$__hop_cur\") ;;\n"
        "        matches)\n"
        "            compopt -o nosort 2>/dev/null\n"
        "            for __hop_word in \"${__hop_words[@]}\"; do\n"
        "                printf -v __hop_word '%q' \"$__hop_word\"\n"
        "                COMPREPLY+=(\"$__hop_word\")\n"
        "            done\n"
        "            if [ \"${#COMPREPLY[@]}\" -gt 1 ] && [ \"${COMP_TYPE-}\" != 63 ] && [ \"${COMP_TYPE-}\" != 37 ]; then\n"
        "                COMPREPLY+=(\"$__hop_cur\")\n"
        "            fi ;;\n"
        "        *)\n"
        "            for __hop_word in \"${__hop_words[@]}\"; do\n"
        "                __hop_word=${__hop_word%%:*}\n"
        "                case $__hop_word in \"$__hop_cur\"*) COMPREPLY+=(\"$__hop_word\") ;; esac\n"
        "            done ;;\n"
        "        esac\n"
        "    }\n"
        "    complete -F __hop_complete_bash hop\n"
        "elif [ -n \"${ZSH_VERSION-}\" ] && (( ${+functions[compdef]} )); then\n"
        "    _hop() {\n"
        "        local __hop_kind\n"
        "        local -a __hop_words\n"
        "        __hop_candidates \"$PREFIX$SUFFIX\" \"${(@)words[1,CURRENT-1]}\"\n"
        "        case $__hop_kind in\n"
        "        directories) _path_files -/ ;;\n"
        "        options) _describe -t options 'hop option' __hop_words ;;\n"
        "        matches)\n"
        "            (( ${#__hop_words} )) || return 1\n"
        "            compadd -U -V hop-matches -- \"${__hop_words[@]}\"\n"
        "            (( ${#__hop_words} == 1 )) || compstate[insert]=menu ;;\n"
        "        *) compadd -- \"${__hop_words[@]}\" ;;\n"
        "        esac\n"
        "    }\n"
        "    compdef _hop hop\n"
        "fi\n");
}

// The completions of hop.fish: the same choices in one function, whose
// lines fish offers in their order (--keep-order); fish's own filter then
// keeps the paths that hold the key.
int writeFishCompletions(ShellText *out)
{
    int failed = emitText(out,
        "# Completion: the options whole, what their arguments take, and for a\n"
        "# key the paths of its matches in landing order, at most a screenful.\n"
        "# It records no visit and never rescans: the program lists (-l) without\n"
        "# a rescan (-n), and only when the tree file is there.\n"
        "function __hop_tree_file_exists\n"
        "    if set -q HOPDATADIR\n"
        "        test -f \"$HOPDATADIR/dirtree\"\n"
        "    else if string match -q -- '/*' \"$XDG_DATA_HOME\"\n"
        "        test -f \"$XDG_DATA_HOME/hop/dirtree\"\n"
        "    else\n"
        "        test -n \"$HOME\"; and test -f \"$HOME/.local/share/hop/dirtree\"\n"
        "    end\n"
        "end\n"
        "function __hop_complete --description 'What hop takes at the cursor'\n"
        "    set -l words (commandline -opc)\n"
        "    set -l cur (commandline -ct)\n"
        "    set -l prev $words[-1]\n"
        "    set -l prev2\n"
        "    set -q words[2]; and set prev2 $words[-2]\n"
        "    if not contains -- -- $words\n");
    failed |= writeFollowingRules(out, writeFishRule);
    failed |= emitText(out,
        "        if string match -q -- '-*' $cur\n"
        "            printf '%s\\t%s\\n'");
    failed |= writeOptionList(out, Shell::fish);
    failed |= emitText(out,
        "\n"
        "            return\n"
        "        end\n"
        "    end\n"
        "    switch $cur\n"
        "        case ''\n"
        "            return\n"
        "        case '/*' '.*' '~*'\n"
        "            __fish_complete_directories $cur\n"
        "            return\n"
        "    end\n"
        "    __hop_tree_file_exists; or return\n"
        "    set -l limit 21\n"
        "    if set -q LINES; and test \"$LINES\" -gt 3 2>/dev/null\n"
        "        set limit (math $LINES - 3)\n"
        "    end\n"
        "    set -l past\n"
        "    string match -q -- '-*' $cur; and set past --\n"
        "    command ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::fish);
    return failed | emit(out,
        " %cq %cn %cl $past $cur </dev/null 2>/dev/null | head -n $limit\n"
        "end\n"
        "complete -c hop -e\n"
        "complete -c hop -f -k -a '(__hop_complete)'\n",
        runState.switchChar, runState.switchChar, runState.switchChar);
}

// The hook of hop.sh: every directory that the user enters, by cd or any
// other way, is recorded as a visit through the program's add option,
// muted, its output and errors dropped (a program that is gone prints
// nothing either), and $? kept for the prompt and what runs after. It acts
// only when $PWD is not the directory it saw last, so a prompt without a
// change of directory costs no program run. bash runs it before each
// prompt, put first into PROMPT_COMMAND (a string, or the first element of
// the array form of bash 5.1, which an assignment without an index sets),
// keeping what was there; zsh runs it on each change of directory
// (chpwd_functions). Sourcing the file again adds it to neither twice.
int writeShHook(ShellText *out)
{
    int failed = emitText(out,
        "# Every directory entered, by cd or otherwise, counts as a visit.\n"
        "__hop_hook() {\n"
        "    local __hop_status=$?\n"
        "    if [ \"${__hop_seen-}\" != \"$PWD\" ]; then\n"
        "        __hop_seen=$PWD\n"
        "        command ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::posix);
    return failed | emit(out,
        " %cm %cadd \"$PWD\" </dev/null >/dev/null 2>&1\n"
        "    fi\n"
        "    return \"$__hop_status\"\n"
        "}\n"
        "if [ -n \"${BASH_VERSION-}\" ]; then\n"
        "    case ${PROMPT_COMMAND[*]-} in\n"
        "        *__hop_hook*) ;;\n"
        "        *) PROMPT_COMMAND=\"__hop_hook${PROMPT_COMMAND:+\n"
        "$PROMPT_COMMAND}\" ;;\n"
        "    esac\n"
        "elif [ -n \"${ZSH_VERSION-}\" ]; then\n"
        "    case \" ${chpwd_functions[*]-} \" in\n"
        "        *\" __hop_hook \"*) ;;\n"
        "        *) chpwd_functions+=(__hop_hook) ;;\n"
        "    esac\n"
        "fi\n",
        runState.switchChar, runState.switchChar);
}

// hop.sh for bash and zsh. The program writes the directory it chose on
// descriptor 3, which the command substitution reads: the change is this
// call's result alone, and standard output still reaches the terminal.
// The builtin cd is used whatever cd the user has defined, with an absolute
// path, which CDPATH never applies to; it sets OLDPWD for cd -.
int writeShFunction(ShellText *out)
{
    int failed = emitText(out,
        "# hop for bash and zsh: source this file from ~/.bashrc or ~/.zshrc, or\n"
        "# put eval \"$(hop -init bash)\" there (zsh: -init zsh). It defines the\n"
        "# function hop, which runs the program and changes to the directory that\n"
        "# the program chooses, and a hook that records the directories entered.\n"
        "hop() {\n"
        "    local __hop_dir __hop_status\n"
        "    { __hop_dir=$(HOP_RESULT_FD=3 command ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::posix);
    failed |= emitText(out,
        " \"$@\" 3>&1 1>&4 4>&-)\n"
        "      __hop_status=$?; } 4>&1\n"
        "    if [ -n \"$__hop_dir\" ]; then\n"
        "        builtin cd -- \"$__hop_dir\" || return\n"
        "    fi\n"
        "    return \"$__hop_status\"\n"
        "}\n");
    failed |= writeShHook(out);
    return failed | writeShCompletions(out);
}

// hop.fish: the same through a pipe into read, since fish's command
// substitution sees no descriptor of the block around it. fish's own cd
// keeps the history of cd - (dirprev); the builtin does not, so the
// function records the directory it left as cd does. The hook runs on
// every change of $PWD, whatever made it (a function defined again when
// the file is sourced again replaces the first, hook and all), and leaves
// $status as the change left it. It asks whether the program is there
// first: fish reports a missing command itself, whatever the redirections.
int writeFishFunction(ShellText *out)
{
    int failed = emitText(out,
        "# hop for fish: source this file from ~/.config/fish/config.fish, or put\n"
        "# hop -init fish | source there. It defines the function hop, which runs\n"
        "# the program and changes to the directory that the program chooses, and\n"
        "# a hook that records the directories entered.\n"
        "function hop --description 'Change to a directory by typing part of its name'\n"
        "    set -l __hop_dir\n"
        "    set -l __hop_status\n"
        "    begin\n"
        "        HOP_RESULT_FD=3 command ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::fish);
    failed |= emitText(out,
        " $argv 3>&1 1>&4 4>&- | read __hop_dir\n"
        "        set __hop_status $pipestatus[1]\n"
        "    end 4>&1\n"
        "    if test -n \"$__hop_dir\"\n"
        "        set -l __hop_previous $PWD\n"
        "        builtin cd -- $__hop_dir; or return\n"
        "        if test \"$PWD\" != \"$__hop_previous\"\n"
        "            set -g -a dirprev $__hop_previous\n"
        "            set -e dirnext\n"
        "            set -g __fish_cd_direction prev\n"
        "        end\n"
        "    end\n"
        "    return $__hop_status\n"
        "end\n"
        "# Every directory entered, by cd or otherwise, counts as a visit.\n"
        "function __hop_hook --on-variable PWD\n"
        "    test -x ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::fish);
    failed |= emitText(out, "; and command ");
    failed |= writeShellWord(out, dataFiles.programPath, Shell::fish);
    failed |= emit(out,
        " %cm %cadd $PWD </dev/null >/dev/null 2>&1\n"
        "end\n",
        runState.switchChar, runState.switchChar);
    return failed | writeFishCompletions(out);
}

using ShellWriter = int (*)(ShellText *);

// Writes name in the current directory with writer; status 8 on failure.
void writeShellFile(const char *name, ShellWriter writer)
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
void printSourceLine(const char *startFile, const char *command, const char *name, Shell shell)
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
    // Quoted as the shell reads it: the same rules as in the files.
    char quoted[HOP_PATH_SIZE * 4 + 3];
    int at = 0;
    quoted[at++] = '\'';
    for (const char *p = path; *p && at < static_cast<int>(sizeof quoted) - 6; p++) {
        if (*p == '\'' && shell == Shell::posix) {
            for (const char *q = "'\\''"; *q; q++)
                quoted[at++] = *q;
        } else {
            if ((*p == '\'' || *p == '\\') && shell == Shell::fish)
                quoted[at++] = '\\';
            quoted[at++] = *p;
        }
    }
    quoted[at++] = '\'';
    quoted[at] = '\0';
    putLine(quoted);
}

void writeShellFunctions()
{
    writeShellFile("hop.sh", writeShFunction);
    writeShellFile("hop.fish", writeFishFunction);
    if (runState.verbosity >= 1)
        return;
    putLine("hop: To have the hop function in every shell, add this line to the start-up file:");
    printSourceLine("~/.bashrc, ~/.zshrc:", ".", "hop.sh", Shell::posix);
    printSourceLine("~/.config/fish/config.fish:", "source", "hop.fish", Shell::fish);
}

} // namespace

void writeConfigFile(int argc, char **argv, bool searchKeyGiven)
{
    if (searchKeyGiven)
        fatalError("No search key may be specified when installing", "", STATUS_INSTALL_KEY);
    TextFile *file = openTextFile(dataFiles.configFilePath, FileMode::replace);
    if (!file)
        fatalError("Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
    if (runState.verbosity < 1)
        putLine("hop: Creating new hop.cfg");
    int failed = 0;
    int written = 0;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        bool ofOptionWord = isOptionWord(word);
        if (const char *rest = afterInstallWord(word)) {
            if (!*rest)
                continue;
            word = rest;  // options run on after the install option
        }
        if (isOptionWord(word) && written)
            failed |= writeText(file, "\n");
        // A key or an option's argument that holds a blank, a tab or a
        // double quote is written as the parser reads it back whole: in
        // double quotes, each of its own doubled. An option word, and what
        // follows the install option in one, goes as it is: its blanks
        // separate words (the parser refuses one that holds a double quote).
        bool quoted = false;
        for (const char *c = word; *c && !ofOptionWord; c++)
            quoted = quoted || *c == ' ' || *c == '\t' || *c == '"';
        if (quoted) {
            failed |= writeText(file, "\"");
            for (const char *c = word; *c; c++) {
                const char one[] = {*c, '\0'};
                failed |= writeText(file, *c == '"' ? "\"\"" : one);
            }
            failed |= writeText(file, "\" ");
        } else {
            failed |= printFile(file, "%s ", word);
        }
        written = 1;
    }
    if (argc > 2)
        failed |= writeText(file, "\n");
    finishDataFile(file, failed, "Can't create file hop.cfg", "", STATUS_CONFIG_FILE);
}

void writeLauncherBatch(OptionLister options)
{
    listOptions = options;
    if (HOP_SHELL_SCRIPTS) {
        writeShellFunctions();
        return;
    }
    TextFile *file = openTextFile("hop.bat", FileMode::write);
    if (!file)
        fatalError("Attempt to create \"hop.bat\" failed.", "", STATUS_LAUNCHER_BATCH);
    if (runState.verbosity < 1)
        putLine("hop: Creating new hop.bat in current working directory.");
    const char *program = dataFiles.programPath;
    int length = textLength(program);
    int failed = 0;
    if (HOP_DOS_BUILD) {
        int version = getDosVersion();
        failed |= writeText(file, version < 303 ? "echo off\n" : "@echo off\n");
    } else {
        failed |= writeText(file, "@echo off\n");
    }
    failed |= writeText(file, "if not \"Windows_NT\"==\"%OS%\" goto DOS\n");
    BatchPath ntProgram{};
    if (HOP_DOS_BUILD ? !launcherPath(&ntProgram, program, length >= 4 ? length - 4 : 0,
                                      siblingSuffix(program, "i386.exe", "I386.EXE"))
                      : !launcherPath(&ntProgram, program, length, ""))
        failed = 1;
    else
        failed |= writeProgramVariable(file, ntProgram);
    // Windows NT: each call gets a ResultBatch of its own in %TEMP%, which
    // the program creates new; when another call has that name, the program
    // ends at once with a status that sends hop.bat round again, and the
    // status goes into the next name. No setlocal: its endlocal would take
    // the change of directory back. The program's status is kept while the
    // ResultBatch runs and ends hop.bat (exit /b), so that %ERRORLEVEL%,
    // "if errorlevel", && and || see it; its variable is cleared on that
    // last line, which cmd.exe expands before it runs.
    failed |= printFile(file, ":Name\nset \"%s=%%TEMP%%\\%s%%RANDOM%%-%%ERRORLEVEL%%.bat\"\n",
                        RUN_BATCH_VARIABLE, RUN_BATCH_PREFIX);
    failed |= writeProgramWord(file, ntProgram);
    failed |= writeText(file, BATCH_PARAMETERS);
    failed |= printFile(file, "if errorlevel %d if not errorlevel %d goto Name\n", EXIT_NAME_TAKEN,
                        EXIT_NAME_TAKEN + EXIT_NAME_TAKEN_COUNT);
    failed |= printFile(file, "set %s=%%ERRORLEVEL%%\n", STATUS_VARIABLE);
    failed |= printFile(file, "if exist \"%%%s%%\" call \"%%%s%%\"\n", RUN_BATCH_VARIABLE,
                        RUN_BATCH_VARIABLE);
    failed |= printFile(file, "if exist \"%%%s%%\" del \"%%%s%%\"\n", RUN_BATCH_VARIABLE,
                        RUN_BATCH_VARIABLE);
    failed |= printFile(file, "set %s=\n", RUN_BATCH_VARIABLE);
    if (ntProgram.utf8)
        failed |= printFile(file, "set %s=\n", PROGRAM_VARIABLE);
    failed |= printFile(file, "set %s=& exit /b %%%s%%\n", STATUS_VARIABLE, STATUS_VARIABLE);
    // DOS (COMMAND.COM of DOS 2 and later): hop.exe changes directory
    // itself and leaves dohop.bat empty; COMMAND.COM goes on to it without
    // coming back, and the errorlevel stays hop.exe's.
    failed |= writeText(file, ":DOS\n");
    if (HOP_DOS_BUILD)
        failed |= writeBatchPath(file, program, length, "");
    else
        failed |= writeBatchPath(file, program, length >= 8 ? length - 8 : 0,
                                 siblingSuffix(program, ".exe", ".EXE"));
    failed |= writeText(file, BATCH_PARAMETERS);
    failed |= writeBatchPath(file, dataFiles.resultBatchPath, textLength(dataFiles.resultBatchPath), "");
    failed |= writeText(file, "\n");
    if (closeTextFile(file) != 0 || failed)
        fatalError("Attempt to create \"hop.bat\" failed.", "", STATUS_LAUNCHER_BATCH);
    char here[HOP_PATH_SIZE];
    if (!HOP_DOS_BUILD && getWorkingDirectory(here, HOP_PATH_SIZE))
        warnIfLauncherShadowed(here);  // COMMAND.COM starting hop.exe is no harm
}

namespace {

// Whether arg is the shell's name (letters compared without case).
bool namesShell(const char *arg, const char *name)
{
    int length = textLength(name);
    return textLength(arg) == length && startsWithIgnoringCase(arg, name, length);
}

} // namespace

void printShellFunctions(const char *shell, OptionLister options)
{
    listOptions = options;
    if constexpr (!HOP_SHELL_SCRIPTS)
        return;  // no shell files here: the DOS build keeps none of their text
    ShellWriter writer = nullptr;
    if (namesShell(shell, "bash") || namesShell(shell, "zsh"))
        writer = writeShFunction;
    else if (namesShell(shell, "fish"))
        writer = writeFishFunction;
    else if (isEmptyText(shell))
        fatalErrorChar("Option \"%cinit shell\" needs a shell: bash, zsh or fish.",
                       runState.switchChar, STATUS_INIT_SHELL);
    else
        fatalError("Unknown shell \"%s\": hop knows bash, zsh and fish.", shell, STATUS_INIT_SHELL);
    ShellText out{};
    writer(&out);
    flushShellText(&out);
}
