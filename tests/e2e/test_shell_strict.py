"""The shell files in an interactive shell under its strict modes (bash:
set -e, set -u and pipefail; zsh: err_exit, no_unset and pipe_fail), typed
in tmux as a person does: a command that fails in a way those modes let
pass (Ctrl-C at the prompt, `! true`, `test -d /x && cd /x`) leaves the
shell answering and its prompt showing that status; the hook records the
directory the shell starts in and each one entered; a key with * reaches
the program as typed (zsh: unquoted)."""

import pytest

from posixbed import new_bed
from shellterm import ShellTerm
from usefile import UseFile

STRICT = {
    "bash": ["set -euo pipefail", "PROMPT_COMMAND='__user_saw=$?'"],
    "zsh": ["setopt err_exit no_unset pipe_fail"],
    "fish": [],
}

SOURCE = {
    "bash": ". '{inst}/hop.sh'",
    "zsh": ". '{inst}/hop.sh'",
    "fish": "source '{inst}/hop.fish'",
}


@pytest.mark.parametrize("shell", ["bash", "zsh", "fish"])
def test_failures_that_strict_modes_let_pass_leave_the_shell_answering(tmp_path, shell):
    bed = new_bed(tmp_path)
    assert bed.hop("-q", "-r").returncode == 0
    r = bed.root
    (r / "tools" / "hopp-note").write_text("a file that a glob of hopp* would give\n")
    start = r / "users"
    rc = STRICT[shell] + [SOURCE[shell].format(inst=bed.inst)]
    term = ShellTerm(bed, shell, rc, cwd=start)
    try:
        assert term.interrupt() in ("130", "1", "0")
        assert term.run("! true") == "1"
        assert term.run("test -d /nonexistent && cd /nonexistent") == "1"
        if shell == "bash":  # the user's PROMPT_COMMAND, after the hook, saw the status
            assert term.ask("${__user_saw}") == "1"
        assert term.run(f"cd '{r}/tools'") == "0"
        key = "hopp*" if shell == "zsh" else "'hopp*'"  # zsh: hop is noglob hop
        assert term.run(f"hop -q {key}") == "0"
        assert term.ask("$PWD") == f"{r}/src/hopper"
        assert term.run("hop -q nosuchdir || echo missed") == "0"
        assert term.ask("$PWD") == f"{r}/src/hopper"
        assert term.run("false || cd ..") == "0"
        assert term.ask("$PWD") == f"{r}/src"
        assert term.alive()
    finally:
        term.close()
    visited = UseFile.at(bed.data / "use.hop").paths()
    want = [f"{r}/tools", f"{r}/src/hopper", f"{r}/src"]
    if shell != "fish":  # the directory the shell started in, at its first prompt
        want.append(str(start))
    assert sorted(visited) == sorted(want)
