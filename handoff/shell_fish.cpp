// hop.fish: the hop function, the hook and the completions for fish.
#include "handoff/shell_text.h"

namespace {

// The function: as in hop.sh, through a pipe into read, since fish's
// command substitution sees no descriptor of the block around it. fish's
// own cd keeps the history of cd - (dirprev); the builtin does not, so the
// function records the directory it left as cd does.
//
// The hook runs on every change of $PWD, whatever made it (a function
// defined again when the file is sourced again replaces the first, hook
// and all), and leaves $status as the change left it. It asks whether the
// program is there first: fish reports a missing command itself, whatever
// the redirections.
//
// The completions: the same choices as hop.sh's in one function, whose
// lines fish offers in their order (--keep-order), never file names (-f);
// fish's own filter then keeps the paths that hold the key.
//
// The first line serves eval (hop -init fish), which joins the lines into
// one, where the first # makes the rest a comment: it defines a function
// that sources the text whole at the next prompt. Read whole, the text
// removes that function again at its end.
//
// Holes: {{program}}, the program's path; {{rules}}, what follows each
// option word; {{options}}, the options with their descriptions.
constexpr const char FISH_SCRIPT[] = R"FISH(function __hop_init --on-event fish_prompt; functions -e __hop_init; command {{program}} -init fish | source; end
# hop for fish: source this file from ~/.config/fish/config.fish, or put
# hop -init fish | source there. It defines the function hop, which runs
# the program and changes to the directory that the program chooses, and
# a hook that records the directories entered.
function hop --description 'Change to a directory by typing part of its name'
    set -l __hop_dir
    set -l __hop_status
    begin
        HOP_RESULT_FD=3 command {{program}} $argv 3>&1 1>&4 4>&- | read __hop_dir
        set __hop_status $pipestatus[1]
    end 4>&1
    if test -n "$__hop_dir"
        set -l __hop_previous $PWD
        builtin cd -- $__hop_dir; or return
        if test "$PWD" != "$__hop_previous"
            set -g -a dirprev $__hop_previous
            set -e dirnext
            set -g __fish_cd_direction prev
        end
    end
    return $__hop_status
end
# Every directory entered, by cd or otherwise, counts as a visit.
function __hop_hook --on-variable PWD
    test -x {{program}}; and command {{program}} -m -add $PWD </dev/null >/dev/null 2>&1
end
# Completion: the options whole, what their arguments take, and for a
# key the paths of its matches in landing order, at most a screenful.
# It records no visit and never rescans: the program lists (-l) without
# a rescan (-n), and only when the tree file is there.
function __hop_tree_file_exists
    if set -q HOPDATADIR
        test -f "$HOPDATADIR/dirtree"
    else if string match -q -- '/*' "$XDG_DATA_HOME"
        test -f "$XDG_DATA_HOME/hop/dirtree"
    else
        test -n "$HOME"; and test -f "$HOME/.local/share/hop/dirtree"
    end
end
function __hop_complete --description 'What hop takes at the cursor'
    set -l words (commandline -opc)
    set -l cur (commandline -ct)
    set -l prev $words[-1]
    set -l prev2
    set -q words[2]; and set prev2 $words[-2]
    if not contains -- -- $words
{{rules}}
        if string match -q -- '-*' $cur
            printf '%s\t%s\n'{{options}}
            return
        end
    end
    switch $cur
        case ''
            return
        case '/*' '.*' '~*'
            __fish_complete_directories $cur
            return
    end
    __hop_tree_file_exists; or return
    set -l limit 21
    if set -q LINES; and test "$LINES" -gt 3 2>/dev/null
        set limit (math $LINES - 3)
    end
    set -l past
    string match -q -- '-*' $cur; and set past --
    command {{program}} -q -n -l $past $cur </dev/null 2>/dev/null | head -n $limit
end
complete -c hop -e
complete -c hop -f -k -a '(__hop_complete)'
functions -e __hop_init
)FISH";

int writeProgram(ShellText *out) { return writeProgramWord(out, Quoting::fish); }

int writeRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, "        if test \"$prev\" = ");
    failed |= writeShellWord(out, prev, Quoting::fish);
    if (prev2) {
        failed |= emitText(out, "; and test \"$prev2\" = ");
        failed |= writeShellWord(out, prev2, Quoting::fish);
    }
    if (!words)
        failed |= emitText(out, "; __fish_complete_directories $cur");
    else
        failed |= emit(out, "; printf '%%s\\n' %s", words);
    return failed | emitText(out, "; return; end\n");
}

int writeRules(ShellText *out) { return writeFollowingRules(out, writeRule); }

// The options' first words with their descriptions: the arguments of
// printf, word and text, one pair to a line.
int writeOptions(ShellText *out)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++) {
        failed |= emitText(out, " \\\n                ");
        failed |= writeShellWord(out, offeredWord(option, 0), Quoting::fish);
        failed |= emitText(out, " ");
        failed |= writeShellWord(out, option.description, Quoting::fish);
    }
    if (tableEndsOptions())
        return failed;
    failed |= emitText(out, " \\\n                ");
    failed |= writeShellWord(out, END_OF_OPTIONS, Quoting::fish);
    failed |= emitText(out, " ");
    return failed | writeShellWord(out, END_OF_OPTIONS_TEXT, Quoting::fish);
}

constexpr ShellHole FISH_HOLES[] = {
    {"program", writeProgram},
    {"rules", writeRules},
    {"options", writeOptions},
};

} // namespace

int writeFishScript(ShellText *out) { return writeTemplate(out, FISH_SCRIPT, FISH_HOLES); }
