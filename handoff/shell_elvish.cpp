// The script for elvish: the hop function, the hook (after-chdir) and the
// completions.
#include "handoff/shell_text.h"

namespace {

// The function hands the program a pipe as descriptor 3 and reads the
// directory from it as a value, never as code; the program's own output
// reaches the terminal as it is, and a failure of the program is raised
// again once the change is made, as elvish reports a failed command. The
// function joins the REPL's namespace (edit:add-var), since what eval
// defines stays in eval's own. The hook runs after every change of
// directory (after-chdir), whatever made it, and swallows any failure of
// the program; the directory the shell starts in is recorded when the text
// is read. Completion offers the options and what their arguments take;
// elvish keeps only candidates that begin with the typed word, so a key
// completes to directories, not to its matches.
//
// Holes: {{program}}, the program's path; {{rules}}, what follows each
// option word; {{options}}, the options.
constexpr const char ELVISH_SCRIPT[] = R"ELV(# hop for elvish: put eval (hop -init elvish | slurp) into
# ~/.config/elvish/rc.elv. It defines the function hop, which runs the
# program and changes to the directory that the program chooses, and a hook
# that records the directories entered.
use file
use path
use str
var __hop-program = {{program}}
fn hop {|@args|
    var pipe = (file:pipe)
    var failure = $nil
    try {
        tmp E:HOP_RESULT_FD = 3
        (external $__hop-program) $@args 3>$pipe
    } catch e {
        set failure = $e
    } finally {
        file:close $pipe[w]
    }
    var dir = (slurp < $pipe)
    file:close $pipe[r]
    if (!=s $dir '') {
        cd (str:trim-suffix $dir "\n")
    }
    if (not-eq $failure $nil) {
        fail $failure
    }
}
edit:add-var hop~ $hop~
# Every directory entered, by cd or otherwise, counts as a visit.
var __hop-seen = ''
fn __hop-record {
    if (!=s $pwd $__hop-seen) {
        set __hop-seen = $pwd
        try {
            (external $__hop-program) -m -add $pwd </dev/null >/dev/null 2>/dev/null
        } catch { }
    }
}
set after-chdir = [$@after-chdir {|_| __hop-record }]
__hop-record
# Completion: the options whole and what their arguments take.
fn __hop-directories {|cur|
    edit:complete-filename $cur | each {|c| if (path:is-dir $c[stem]) { put $c } }
}
set edit:completion:arg-completer[hop] = {|@words|
    var cur = $words[-1]
    var prev = ''
    var prev2 = ''
    if (> (count $words) 2) {
        set prev = $words[-2]
    }
    if (> (count $words) 3) {
        set prev2 = $words[-3]
    }
    if (not (has-value $words[1..-1] --)) {
{{rules}}
        if (str:has-prefix $cur -) {
            put{{options}}
            return
        }
    }
    __hop-directories $cur
}
)ELV";

int writeProgram(ShellText *out) { return writeProgramWord(out, Quoting::elvish); }

int writeRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, prev2 ? "        if (and (==s $prev " : "        if (==s $prev ");
    failed |= writeShellWord(out, prev, Quoting::elvish);
    if (prev2) {
        failed |= emitText(out, ") (==s $prev2 ");
        failed |= writeShellWord(out, prev2, Quoting::elvish);
        failed |= emitText(out, ")");
    }
    if (!words)
        return failed | emitText(out, ") { __hop-directories $cur; return }\n");
    return failed | emit(out, ") { put %s; return }\n", words);  // plain words: letters only
}

int writeRules(ShellText *out) { return writeFollowingRules(out, writeRule); }

int writeOptions(ShellText *out)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++) {
        failed |= emitText(out, " ");
        failed |= writeShellWord(out, offeredWord(option, 0), Quoting::elvish);
    }
    if (tableEndsOptions())
        return failed;
    failed |= emitText(out, " ");
    return failed | writeShellWord(out, END_OF_OPTIONS, Quoting::elvish);
}

constexpr ShellHole ELVISH_HOLES[] = {
    {"program", writeProgram},
    {"rules", writeRules},
    {"options", writeOptions},
};

} // namespace

int writeElvishScript(ShellText *out) { return writeTemplate(out, ELVISH_SCRIPT, ELVISH_HOLES); }
