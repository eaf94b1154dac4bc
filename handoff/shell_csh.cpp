// The script for tcsh: the hop alias, the hook (cwdcmd) and the
// completions.
#include "handoff/shell_text.h"

namespace {

// tcsh has neither functions nor descriptors beyond the standard three, so
// the alias runs the program through sh, which opens descriptor 3 on a
// temporary file for the directory; the program's own output reaches the
// terminal (or a redirection) as it is. The words reach the program as
// typed: the alias turns globbing off around them (noglob). The directory
// is read back from the file as one word, never as code, entered with the
// builtin chdir, and the program's status passed on (sh -c "exit N"). A
// Ctrl-C stops tcsh's alias where it stands; precmd, unless the user has
// one, then sets globbing and the file right at the next prompt.
// cwdcmd runs after every change of directory, whatever made it; the
// directory the shell starts in is recorded when the file is read. tcsh
// completes only words that begin with what is typed, so a key completes
// to directories (never to files), not to its matches.
//
// Holes: {{program}}, the program's path; {{rules}}, what follows each
// option word; {{options}}, the options without their first -.
constexpr const char TCSH_SCRIPT[] = R"CSH(# hop for tcsh: hop -init tcsh > ~/.hop.tcsh, then put source ~/.hop.tcsh
# into ~/.tcshrc. It defines the alias hop, which runs the program and
# changes to the directory that the program chooses, and a hook (cwdcmd)
# that records the directories entered.
set __hop_program = {{program}}
alias hop 'set __hop_file = "`mktemp`"; if (! $?noglob) set __hop_glob; set noglob; env HOP_RESULT_FD=3 HOP_FILE=$__hop_file:q sh -c '\''exec 3>"$HOP_FILE"; exec "$0" "$@"'\'' $__hop_program:q \!*; set __hop_status = $status; if ($?__hop_glob) unset noglob; set __hop_dir = "`cat $__hop_file:q`"; rm -f $__hop_file:q; set __hop_file; unset __hop_glob; if ($%__hop_dir > 0) chdir $__hop_dir:q; sh -c "exit $__hop_status"'
# A Ctrl-C ends the alias halfway: the next prompt turns globbing back on
# and removes the file (unless precmd is your own).
set __hop_file
if ("`alias precmd`" == "") alias precmd 'if ($?__hop_glob) unset noglob; unset __hop_glob; if ($%__hop_file > 0) rm -f $__hop_file:q; set __hop_file'
# Every directory entered, by cd or otherwise, counts as a visit.
alias cwdcmd 'if (-x $__hop_program:q) $__hop_program:q -m -add $cwd:q < /dev/null >& /dev/null'
if (-x $__hop_program:q) $__hop_program:q -m -add $cwd:q < /dev/null >& /dev/null
# Completion: the options whole and what their arguments take.
complete hop{{rules}} 'c/-/({{options}})/' 'p/*/d/'
)CSH";

int writeProgram(ShellText *out) { return writeProgramWord(out, Quoting::tcsh); }

int writeRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    // n: the word before; N: the one before that.
    int failed = emit(out, " '%c/%s/", prev2 ? 'N' : 'n', prev2 ? prev2 : prev);
    if (!words)
        return failed | emitText(out, "d/'");
    return failed | emit(out, "(%s)/'", words);  // plain words: letters only
}

int writeRules(ShellText *out) { return writeFollowingRules(out, writeRule); }

int writeOptions(ShellText *out)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++)
        failed |= emit(out, "%s%s", i ? " " : "", offeredWord(option, 0) + 1);
    if (!tableEndsOptions())
        failed |= emit(out, " %s", END_OF_OPTIONS + 1);
    return failed;
}

constexpr ShellHole TCSH_HOLES[] = {
    {"program", writeProgram},
    {"rules", writeRules},
    {"options", writeOptions},
};

} // namespace

int writeTcshScript(ShellText *out) { return writeTemplate(out, TCSH_SCRIPT, TCSH_HOLES); }
