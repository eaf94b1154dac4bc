"""hop in the other shells Debian ships, each started interactively in tmux
with its start-up file holding the line README gives, and typed into as a
person does: POSIX sh (dash, ksh93, mksh, yash, posh) through -init posix,
ksh93 and mksh through -init ksh, tcsh, elvish and xonsh. In each: lands,
cycles, goes back and home, passes a failure's status on, records each
directory entered once (the one it starts in too) and nothing on a prompt
without a change, even with a program whose add fails noisily, survives the
shell's strict modes, and enters names that a shell would read as code
exactly; where the shell completes programmably, options complete."""

import shutil

import pytest

from posixbed import HOP, new_bed
from shellterm import ShellTerm
from test_posix_conventions import adds, logging_program

# Names that a shell which ran any part of them as code would show (the
# file PWNED appears, or the name changes); each begins with a word of its
# own, so that the key "zNN*" reaches it alone.
ODD_NAMES = [
    "z02'quote",
    "z04$HOME",
    "z05`touch PWNED`",
    "z06$(touch PWNED)",
    "z07;touch PWNED",
    "z10\\back\\slash",
    "z11café",
    "z12日本語",
    "z13 trailing ",
    "z14*?[glob]",
    "z15-- -dash",
]

POSIX_STRICT = ["set -eu"]

# shell: (the program that runs it, -init's word, the start-up lines after
# the prompt's, how a failed hop's status is kept in a variable, that
# variable, the current directory)
CASES = {
    "dash": ("dash", "posix"),
    "ksh93-posix": ("ksh93", "posix"),
    "ksh93": ("ksh93", "ksh"),
    "mksh-posix": ("mksh", "posix"),
    "mksh": ("mksh", "ksh"),
    "yash": ("yash", "posix"),
    "posh": ("posh", "posix"),
    "tcsh": ("tcsh", "tcsh"),
    "elvish": ("elvish", "elvish"),
    "xonsh": ("xonsh", "xonsh"),
    "fish-eval": ("fish", "fish-eval"),  # the older form, which joins the lines into one
}


def start_lines(shell, init, bed):
    if init in ("posix", "ksh"):
        return POSIX_STRICT + [f'eval "$(hop -init {init})"']
    if init == "tcsh":
        saved = bed.base / "hop.tcsh"
        return [f"hop -init tcsh > '{saved}'", f"source '{saved}'"]
    if init == "elvish":
        return ["eval (hop -init elvish | slurp)"]
    if init == "fish-eval":
        return ["eval (hop -init fish)"]
    return ["$RAISE_SUBPROC_ERROR = False", "execx($(hop -init xonsh))"]


def failed_status(term, init):
    """Runs a hop that finds nothing; the status it passed on."""
    if init in ("posix", "ksh"):
        term.run("hop -q nosuchdir || __st=$?")
        return term.ask("$__st")
    if init in ("tcsh", "fish-eval"):
        return term.run("hop -q nosuchdir")
    if init == "elvish":
        term.run("var st = (try { hop -q nosuchdir; put 0 } catch e { put $e[reason][exit-status] })")
        return term.ask("$st")
    term.run("_st = !(hop -q nosuchdir).returncode")
    return term.ask("_st")


def pwd_of(init):
    return {"tcsh": "$cwd", "elvish": "$pwd", "xonsh": "$PWD"}.get(init, "$PWD")


def terminal_settings(init):
    """An expression for what stty -g prints."""
    return {"tcsh": "`stty -g`", "elvish": "(stty -g)", "xonsh": "$(stty -g).strip()"}.get(init, "$(stty -g)")


@pytest.mark.parametrize("case", list(CASES))
def test_hop_lands_cycles_records_and_keeps_the_shell_in(tmp_path, case):
    program, init = CASES[case]
    if not shutil.which(program):
        pytest.skip(f"{program} is not installed")
    bed = new_bed(tmp_path)
    r = bed.root
    for name in ODD_NAMES:
        (r / "odd" / name).mkdir(parents=True)
    assert bed.hop("-q", "-r").returncode == 0
    _, log = logging_program(bed)
    start = r / "users"
    term = ShellTerm(bed, program, start_lines(program, init, bed), cwd=start)
    pwd = pwd_of(init)
    try:
        first, second = bed.whole_name_matches("hop")
        for _ in range(2):
            term.run("")  # prompts without a change: nothing recorded
        term.run(f"cd '{r}'")
        assert term.ask(pwd) == str(r)
        term.run("hop -q -t hop")
        assert term.ask(pwd) == first
        term.run("hop -q -t hop")
        assert term.ask(pwd) == second
        term.run("hop -q -b")  # back where the cycle began
        assert term.ask(pwd) == str(r)
        term.run(f"hop -q -define home '{r}/src'")
        term.run("hop -q -h")
        assert term.ask(pwd) == f"{r}/src"
        assert failed_status(term, init) == "3"
        assert term.ask(pwd) == f"{r}/src"
        if init in ("posix", "ksh"):  # what set -e lets pass leaves the shell in
            # posh's prompt shows no status, and a Ctrl-C at its prompt ends
            # it under set -e whether hop is there or not.
            shown = {"1"} if program != "posh" else {"$?"}
            if program != "posh":
                term.interrupt()
            assert term.run("! true") in shown
            assert term.run("test -d /nonexistent && cd /nonexistent") in shown
        entered = []
        for name in ODD_NAMES:
            term.run(f"hop -q '{name[:3]}*'")
            entered.append(f"{r}/odd/{name}")
            assert term.ask(pwd) == entered[-1].rstrip(), name
        # The pick list: drawn, Enter lands on its first line, and the
        # terminal is left as it was.
        listed = bed.hop("-q", "-l", "hop", cwd=entered[-1]).stdout.decode().splitlines()
        term.ask(terminal_settings(init))  # xonsh's first capture differs from every later one
        settings = term.ask(terminal_settings(init))
        term.pane.line("hop -q -i hop")
        term.wait(lambda rows: any("Key: hop" in row for row in rows))
        term.pane.keys("Enter")
        term.run("")
        entered.append(listed[0])
        assert term.ask(pwd) == listed[0]
        assert term.ask(terminal_settings(init)) == settings
        if program in ("yash", "tcsh", "elvish", "xonsh"):  # programmable completion
            menu = program == "elvish"
            term.complete("hop -res", "-rescan", escape=menu)
            term.complete("hop -init x", "xonsh", escape=menu)
            if program == "xonsh":  # a key's matches
                term.complete("hop hoppe", f"{r}/src/hopper", escape=menu)
            term.run("")
        if init == "tcsh":  # the alias turns globbing off: a key unquoted
            term.run("hop -q z05*")
            assert term.ask(pwd) == f"{r}/odd/z05`touch PWNED`"
        assert term.alive()
    finally:
        term.close()
    assert not list(bed.base.rglob("PWNED"))
    want = [str(start)] if init != "fish-eval" else []  # fish records changes only
    want += [str(r), first, second, str(r), f"{r}/src"] + entered
    if init == "tcsh":
        want.append(f"{r}/odd/z05`touch PWNED`")
    assert adds(log) == want
