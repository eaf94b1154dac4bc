// The scripts for POSIX sh (dash, ksh93, mksh, yash, posh) and for ksh
// (ksh93 and mksh with their own hooks): the hop function and the hook.
#include "handoff/shell_text.h"

namespace {

// The function, as hop.sh's in POSIX syntax alone: no local (its variables
// are the shell's own, named __hop_*), command cd in place of builtin cd
// (command passes over a function named cd, this file's own included), the
// change recorded at once, since a shell without a prompt hook would
// otherwise miss it. The hook records a directory when it is not the one
// seen last, muted, and ends with 0 whatever the program did, so that it
// never fails the shell under set -e or set -u. The directory the shell
// starts in is recorded when the file is read.
//
// yash's completion, written in a here-document that only yash reads (its
// function name is no POSIX name), offers the options and what their
// arguments take.
//
// Holes: {{program}}, the program's path; {{name}} and {{hook}}, the line
// that sources the script and how the directories entered reach the hook;
// {{rules}} and {{options}}, yash's completion.
constexpr const char POSIX_SCRIPT[] = R"SH(# hop for {{name}}: put eval "$(hop -init {{name}})" into the file that $ENV
# names (or ~/.profile). It defines the function hop, which runs the program
# and changes to the directory that the program chooses, and a hook that
# records the directories entered.
hop() {
    __hop_status=0
    { __hop_dir=$(HOP_RESULT_FD=3 command {{program}} "$@" 3>&1 1>&4 4>&-) ||
      __hop_status=$?; } 4>&1
    if [ -n "$__hop_dir" ]; then
        command cd -- "$__hop_dir" || return
        __hop_record "$PWD"
    fi
    return "$__hop_status"
}
# Every directory entered counts as a visit.
__hop_record() {
    if [ "${__hop_seen-}" != "$1" ]; then
        __hop_seen=$1
        command {{program}} -m -add "$1" </dev/null >/dev/null 2>&1 || :
    fi
}
{{hook}}
__hop_record "$PWD"
if [ -n "${YASH_VERSION-}" ]; then
    # yash's completion: the options whole and what their arguments take
    # (yash keeps only candidates that begin with the typed word, so a key
    # completes to directories, not to its matches).
    eval "$(cat <<'__HOP_YASH__'
function completion/hop {
    typeset prev= prev2= word
    for word in "${WORDS[@]}"; do
        if [ "$word" = -- ]; then complete -d; return; fi
        prev2=$prev
        prev=$word
    done
{{rules}}
    case $TARGETWORD in
        (-*) complete --{{options}}; return ;;
    esac
    complete -d
}
__HOP_YASH__
)"
fi
)SH";

// POSIX sh has no hook of its own: a cd function records each change that
// cd makes (hop's own are recorded by hop).
constexpr const char CD_HOOK[] = R"SH(cd() {
    command cd "$@" || return
    __hop_record "$PWD"
}
)SH";

// ksh93 calls a discipline function on each assignment to PWD, whatever
// made it, with the new value in ${.sh.value}; mksh expands a ${ ...;}
// substitution of PS1 in the shell itself before each prompt, where the
// hook hands $? on to the rest of the prompt (and the prompt must be set
// before this file is read). Any other ksh gets the cd function.
constexpr const char KSH_HOOK[] = R"SH(case ${KSH_VERSION-} in
    *' 93'*)
        eval 'function PWD.set { __hop_record "${.sh.value}"; }' ;;
    *MIRBSD*)
        __hop_prompt() {
            __hop_status=$?
            __hop_record "$PWD"
            return "$__hop_status"
        }
        case ${PS1-} in
            *__hop_prompt*) ;;
            *) PS1='${ __hop_prompt;}'"${PS1-\$ }" ;;
        esac ;;
    *)
        cd() {
            command cd "$@" || return
            __hop_record "$PWD"
        } ;;
esac
)SH";

int writeProgram(ShellText *out) { return writeProgramWord(out, Quoting::sh); }

int writeYashRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, "    if [ \"$prev\" = ");
    failed |= writeShellWord(out, prev, Quoting::sh);
    if (prev2) {
        failed |= emitText(out, " ] && [ \"$prev2\" = ");
        failed |= writeShellWord(out, prev2, Quoting::sh);
    }
    if (!words)
        return failed | emitText(out, " ]; then complete -d; return; fi\n");
    return failed | emit(out, " ]; then complete -- %s; return; fi\n", words);  // plain words: letters only
}

int writeYashRules(ShellText *out) { return writeFollowingRules(out, writeYashRule); }

int writeYashOptions(ShellText *out)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++) {
        failed |= emitText(out, " ");
        failed |= writeShellWord(out, offeredWord(option, 0), Quoting::sh);
    }
    if (tableEndsOptions())
        return failed;
    failed |= emitText(out, " ");
    return failed | writeShellWord(out, END_OF_OPTIONS, Quoting::sh);
}

int writePosixName(ShellText *out) { return emitText(out, "posix"); }
int writeKshName(ShellText *out) { return emitText(out, "ksh"); }
int writeCdHook(ShellText *out) { return emitText(out, CD_HOOK); }
int writeKshHook(ShellText *out) { return emitText(out, KSH_HOOK); }

constexpr ShellHole POSIX_HOLES[] = {
    {"program", writeProgram},
    {"name", writePosixName},
    {"hook", writeCdHook},
    {"rules", writeYashRules},
    {"options", writeYashOptions},
};

constexpr ShellHole KSH_HOLES[] = {
    {"program", writeProgram},
    {"name", writeKshName},
    {"hook", writeKshHook},
    {"rules", writeYashRules},
    {"options", writeYashOptions},
};

} // namespace

int writePosixScript(ShellText *out) { return writeTemplate(out, POSIX_SCRIPT, POSIX_HOLES); }

int writeKshScript(ShellText *out) { return writeTemplate(out, POSIX_SCRIPT, KSH_HOLES); }
