// hop.sh, for bash and zsh (the POSIX sh and ksh scripts are in
// shell_posix.cpp): the hop function, the hook and the completions.
#include "handoff/shell_text.h"

#include "platform/platform.h"

namespace {

// The function: the program writes the directory it chose on descriptor 3,
// which the command substitution reads, so the change is this call's result
// alone and standard output still reaches the terminal. The builtin cd is
// used whatever cd the user has defined, with an absolute path, which
// CDPATH never applies to; it sets OLDPWD for cd -. The function is defined
// with the function keyword, which no alias reaches: zsh, whose globbing a
// function cannot stop, gets the alias that runs it as noglob hop, so that
// a key with * reaches the program as typed.
//
// The hook: every directory that the user enters, by cd or any other way,
// is recorded as a visit through the program's add option, muted, its
// output and errors dropped (a program that is gone prints nothing either).
// It acts only when $PWD is not the directory it saw last, so a prompt
// without a change of directory costs no program run. It never fails the
// shell, under set -e, set -u and pipefail alike: bash runs it before each
// prompt, put first into PROMPT_COMMAND (a string, or the first element of
// the array form of bash 5.1, which an assignment without an index sets),
// keeping what was there, on the left of an &&, where set -e does not
// apply, so that it hands $? on to what follows it (bash keeps $? for PS1
// itself); zsh runs it on each change of directory (chpwd_functions) and
// before each prompt (precmd_functions, for the directory the shell starts
// in), where it must end with 0 and zsh gives each function and the prompt
// $? unchanged. Sourcing the file again adds it to neither twice.
//
// The completions: a function that both shells call, which decides what
// the word at the cursor takes, then bash's (complete -F) and zsh's
// (compdef, when its completion system is loaded) own. A key gets the paths
// of its matches in landing order, at most a screenful, from the program's
// l[ist] without a rescan (n), and only when the TreeFile is there (the
// data directory found as the program finds it): a run without one would
// build it. Completing records no visit and writes no file. bash's readline
// puts the common beginning of several paths in place of the key; the key
// is offered too, which keeps it, except for the listing of a second Tab
// and menu completion, which show the paths alone and in their order
// (compopt -o nosort, bash 5.1 and later).
//
// Holes: {{program}}, the program's path; {{rules}}, what follows each
// option word; {{options}}, the options with their descriptions.
constexpr const char SH_SCRIPT[] = R"SH(# hop for bash and zsh: source this file from ~/.bashrc or ~/.zshrc, or
# put eval "$(hop -init bash)" there (zsh: -init zsh). It defines the
# function hop, which runs the program and changes to the directory that
# the program chooses, and a hook that records the directories entered.
function hop {
    local __hop_dir __hop_status=0
    { __hop_dir=$(HOP_RESULT_FD=3 command {{program}} "$@" 3>&1 1>&4 4>&-) ||
      __hop_status=$?; } 4>&1
    if [ -n "$__hop_dir" ]; then
        builtin cd -- "$__hop_dir" || return
    fi
    return "$__hop_status"
}
if [ -n "${ZSH_VERSION-}" ]; then
    alias hop='noglob hop'
fi
# Every directory entered, by cd or otherwise, counts as a visit.
__hop_hook() {
    local __hop_status=$?
    if [ "${__hop_seen-}" != "$PWD" ]; then
        __hop_seen=$PWD
        command {{program}} -m -add "$PWD" </dev/null >/dev/null 2>&1 || :
    fi
    return "$__hop_status"
}
if [ -n "${BASH_VERSION-}" ]; then
    case ${PROMPT_COMMAND[*]-} in
        *__hop_hook*) ;;
        *) PROMPT_COMMAND="__hop_hook && :${PROMPT_COMMAND:+
$PROMPT_COMMAND}" ;;
    esac
elif [ -n "${ZSH_VERSION-}" ]; then
    __hop_zsh_hook() { __hop_hook || :; }
    case " ${chpwd_functions[*]-} " in
        *" __hop_zsh_hook "*) ;;
        *) chpwd_functions+=(__hop_zsh_hook) ;;
    esac
    case " ${precmd_functions[*]-} " in
        *" __hop_zsh_hook "*) ;;
        *) precmd_functions+=(__hop_zsh_hook) ;;
    esac
fi
# Completion: the options whole, what their arguments take, and for a
# key the paths of its matches in landing order, at most a screenful.
# It records no visit and never rescans: the program lists (-l) without
# a rescan (-n), and only when the tree file is there.
__hop_tree_file_exists() {
    if [ -n "${HOPDATADIR+set}" ]; then
        [ -f "$HOPDATADIR/dirtree" ]
    else
        case ${XDG_DATA_HOME-} in
            /*) [ -f "$XDG_DATA_HOME/hop/dirtree" ] ;;
            *) [ -n "${HOME-}" ] && [ -f "$HOME/.local/share/hop/dirtree" ] ;;
        esac
    fi
}
# Sets __hop_kind (words, options, directories or matches) and
# __hop_words for the word $1 after the words $2 ... (command name first).
__hop_candidates() {
    local __hop_cur="$1" __hop_prev= __hop_prev2= __hop_past= __hop_word __hop_limit
    shift
    for __hop_word in "$@"; do
        if [ "$__hop_word" = -- ]; then __hop_past=1; fi
        __hop_prev2=$__hop_prev
        __hop_prev=$__hop_word
    done
    __hop_kind=words
    __hop_words=()
    if [ -z "$__hop_past" ]; then
{{rules}}
        case $__hop_cur in
            -*) __hop_kind=options
                __hop_words=({{options}})
                return ;;
        esac
    fi
    case $__hop_cur in
        '') return ;;
        /*|.*|\~*) __hop_kind=directories; return ;;
    esac
    __hop_kind=matches
    __hop_tree_file_exists || return 0
    __hop_limit=$(( ${LINES:-24} - 3 ))
    [ "$__hop_limit" -gt 0 ] 2>/dev/null || __hop_limit=1
    case $__hop_cur in -*) __hop_past=-- ;; *) __hop_past= ;; esac
    while [ "${#__hop_words[@]}" -lt "$__hop_limit" ] && IFS= read -r __hop_word; do
        __hop_words+=("$__hop_word")
    done < <(command {{program}} -q -n -l $__hop_past "$__hop_cur" </dev/null 2>/dev/null)
}
if [ -n "${BASH_VERSION-}" ]; then
    __hop_complete_bash() {
        local __hop_kind __hop_words __hop_word __hop_cur="${COMP_WORDS[COMP_CWORD]}"
        __hop_candidates "$__hop_cur" "${COMP_WORDS[@]:0:COMP_CWORD}"
        COMPREPLY=()
        case $__hop_kind in
        directories)
            compopt -o filenames 2>/dev/null
            while IFS= read -r __hop_word; do
                COMPREPLY+=("$__hop_word")
            done < <(compgen -d -- "$__hop_cur") ;;
        matches)
            compopt -o nosort 2>/dev/null
            for __hop_word in "${__hop_words[@]}"; do
                printf -v __hop_word '%q' "$__hop_word"
                COMPREPLY+=("$__hop_word")
            done
            if [ "${#COMPREPLY[@]}" -gt 1 ] && [ "${COMP_TYPE-}" != 63 ] && [ "${COMP_TYPE-}" != 37 ]; then
                COMPREPLY+=("$__hop_cur")
            fi ;;
        *)
            for __hop_word in "${__hop_words[@]}"; do
                __hop_word=${__hop_word%%:*}
                case $__hop_word in "$__hop_cur"*) COMPREPLY+=("$__hop_word") ;; esac
            done ;;
        esac
    }
    complete -F __hop_complete_bash hop
elif [ -n "${ZSH_VERSION-}" ] && (( ${+functions[compdef]} )); then
    _hop() {
        local __hop_kind
        local -a __hop_words
        __hop_candidates "$PREFIX$SUFFIX" "${(@)words[1,CURRENT-1]}"
        case $__hop_kind in
        directories) _path_files -/ ;;
        options) _describe -t options 'hop option' __hop_words ;;
        matches)
            (( ${#__hop_words} )) || return 1
            compadd -U -V hop-matches -- "${__hop_words[@]}"
            (( ${#__hop_words} == 1 )) || compstate[insert]=menu ;;
        *) compadd -- "${__hop_words[@]}" ;;
        esac
    }
    compdef _hop hop
fi
)SH";

int writeProgram(ShellText *out) { return writeProgramWord(out, Quoting::sh); }

int writeRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, "        if [ \"$__hop_prev\" = ");
    failed |= writeShellWord(out, prev, Quoting::sh);
    if (prev2) {
        failed |= emitText(out, " ] && [ \"$__hop_prev2\" = ");
        failed |= writeShellWord(out, prev2, Quoting::sh);
    }
    if (!words)
        return failed | emitText(out, " ]; then __hop_kind=directories; return; fi\n");
    failed |= emitText(out, " ]; then __hop_words=(");
    failed |= emitText(out, words);  // plain words: letters only
    return failed | emitText(out, "); return; fi\n");
}

int writeRules(ShellText *out) { return writeFollowingRules(out, writeRule); }

// Writes word and description as one single-quoted shell word, joined by
// a colon (as zsh's _describe takes them; bash keeps what comes before it).
int writeDescribedWord(ShellText *out, const char *word, const char *description)
{
    char text[160];
    if (formatText(text, static_cast<int>(sizeof text), "%s:%s", word, description) >=
        static_cast<int>(sizeof text))
        return writeShellWord(out, word, Quoting::sh);
    return writeShellWord(out, text, Quoting::sh);
}

// The options' first words with their descriptions, one to a line of an
// array's elements.
int writeOptions(ShellText *out)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++) {
        failed |= emitText(out, "\n                ");
        failed |= writeDescribedWord(out, offeredWord(option, 0), option.description);
    }
    if (tableEndsOptions())
        return failed;
    failed |= emitText(out, "\n                ");
    return failed | writeDescribedWord(out, END_OF_OPTIONS, END_OF_OPTIONS_TEXT);
}

constexpr ShellHole SH_HOLES[] = {
    {"program", writeProgram},
    {"rules", writeRules},
    {"options", writeOptions},
};

} // namespace

int writeShScript(ShellText *out) { return writeTemplate(out, SH_SCRIPT, SH_HOLES); }
