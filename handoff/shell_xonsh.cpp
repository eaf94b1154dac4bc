// The script for xonsh: the hop alias, the hook (on_chdir) and the
// completions.
#include "handoff/shell_text.h"

namespace {

// The alias, in Python: the program gets a pipe as descriptor 3 and the
// alias's own streams (so that hop -l KEY | head works), the directory is
// read from the pipe as a value, never as code, and entered with xonsh's
// own cd, which keeps $OLDPWD and the directory stack and fires on_chdir;
// the alias returns the program's status. The hook runs on every change of
// directory (on_chdir), whatever made it, and swallows any failure of the
// program; the directory the shell starts in is recorded when the text is
// run. Completion offers the options, what their arguments take and a
// key's matches (xonsh sorts what it shows). xonsh expands $NAME inside
// quotes, so a key that holds a $ goes through Python: hop @('$x').
//
// Holes: {{program}}, the program's path as a Python string; {{rules}},
// what follows each option word; {{options}}, the options.
constexpr const char XONSH_SCRIPT[] = R"XSH(# hop for xonsh: put execx($(hop -init xonsh)) into ~/.xonshrc. It defines
# the alias hop, which runs the program and changes to the directory that
# the program chooses, and a hook that records the directories entered.
import os as _hop_os
import subprocess as _hop_subprocess
from xonsh.dirstack import cd as _hop_cd
_hop_program = {{program}}

def _hop_stream(stream):
    try:
        stream.fileno()
        return stream
    except (AttributeError, OSError, ValueError):
        return None

def _hop(args, stdin=None, stdout=None, stderr=None):
    read, write = _hop_os.pipe()
    env = ${...}.detype()
    env['HOP_RESULT_FD'] = str(write)
    try:
        status = _hop_subprocess.run([_hop_program, *args], env=env, pass_fds=(write,),
                                     stdin=_hop_stream(stdin), stdout=_hop_stream(stdout),
                                     stderr=_hop_stream(stderr)).returncode
    finally:
        _hop_os.close(write)
    with _hop_os.fdopen(read, 'rb') as result:
        directory = _hop_os.fsdecode(result.read()).rstrip('\n')
    if directory:
        _hop_cd([directory])
    return status

aliases['hop'] = _hop

# Every directory entered, by cd or otherwise, counts as a visit.
_hop_seen = [None]

def _hop_record(directory):
    if directory != _hop_seen[0]:
        _hop_seen[0] = directory
        try:
            _hop_subprocess.run([_hop_program, '-m', '-add', directory], stdin=_hop_subprocess.DEVNULL,
                                stdout=_hop_subprocess.DEVNULL, stderr=_hop_subprocess.DEVNULL)
        except OSError:
            pass

@events.on_chdir
def _hop_hook(olddir, newdir, **kwargs):
    _hop_record(newdir)

_hop_record(_hop_os.getcwd())

# Completion: the options whole, what their arguments take, and for a key
# the paths of its matches, at most a screenful; it records no visit and
# never rescans.
from xonsh.completers.tools import contextual_command_completer_for as _hop_completer_for
from xonsh.completers.completer import add_one_completer as _hop_add_completer
from xonsh.completers.path import complete_dir as _hop_complete_dir

def _hop_words(cur, *words):
    return {word for word in words if word.startswith(cur)}

@_hop_completer_for('hop')
def _hop_complete(context):
    words = [arg.value for arg in context.args[:context.arg_index]]
    cur = context.prefix
    prev = words[-1] if len(words) > 1 else ''
    prev2 = words[-2] if len(words) > 2 else ''
    if '--' not in words[1:]:
{{rules}}
        if cur.startswith('-'):
            return _hop_words(cur, {{options}})
    if cur == '':
        return set()
    if cur[0] in '/.~':
        return _hop_complete_dir(context)
    try:
        found = _hop_subprocess.run([_hop_program, '-q', '-n', '-l', *(['--'] if cur[0] == '-' else []), cur],
                                    stdin=_hop_subprocess.DEVNULL, stdout=_hop_subprocess.PIPE,
                                    stderr=_hop_subprocess.DEVNULL).stdout
    except OSError:
        return set()
    return set(_hop_os.fsdecode(found).splitlines()[:max(_hop_os.get_terminal_size().lines - 3, 1)])

_hop_add_completer('hop', _hop_complete, 'start')
)XSH";

int writeProgram(ShellText *out) { return writeProgramWord(out, Quoting::xonsh); }

// A word list as Python strings: 'a', 'b'.
int writeWords(ShellText *out, const char *words)
{
    int failed = emitText(out, "'");
    for (const char *p = words; *p; p++)
        failed |= *p == ' ' ? emitText(out, "', '") : emit(out, "%c", *p);
    return failed | emitText(out, "'");
}

int writeRule(ShellText *out, const char *prev, const char *prev2, const char *words)
{
    int failed = emitText(out, "        if prev == ");
    failed |= writeShellWord(out, prev, Quoting::xonsh);
    if (prev2) {
        failed |= emitText(out, " and prev2 == ");
        failed |= writeShellWord(out, prev2, Quoting::xonsh);
    }
    if (!words)
        return failed | emitText(out, ":\n            return _hop_complete_dir(context)\n");
    failed |= emitText(out, ":\n            return _hop_words(cur, ");
    failed |= writeWords(out, words);  // plain words: letters only
    return failed | emitText(out, ")\n");
}

int writeRules(ShellText *out) { return writeFollowingRules(out, writeRule); }

int writeOptions(ShellText *out)
{
    int failed = 0;
    OfferedOption option;
    for (int i = 0; offeredOption(i, &option); i++) {
        failed |= emitText(out, i ? ", " : "");
        failed |= writeShellWord(out, offeredWord(option, 0), Quoting::xonsh);
    }
    if (tableEndsOptions())
        return failed;
    failed |= emitText(out, ", ");
    return failed | writeShellWord(out, END_OF_OPTIONS, Quoting::xonsh);
}

constexpr ShellHole XONSH_HOLES[] = {
    {"program", writeProgram},
    {"rules", writeRules},
    {"options", writeOptions},
};

} // namespace

int writeXonshScript(ShellText *out) { return writeTemplate(out, XONSH_SCRIPT, XONSH_HOLES); }
