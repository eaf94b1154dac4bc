"""An interactive shell in a tmux pane (tmuxbed.Pane), started with a
start-up file of the test's own lines, its prompt "[STATUS]$ " showing the
last command's status; for each shell, how it is started, how its prompt
shows the status and how a line of its language reads $? and $PWD.

    term = ShellTerm(bed, "zsh", ["setopt err_exit", f". '{bed.inst}/hop.sh'"], cwd=dir)
    term.run("cd /tmp")            # types the line, waits for the next prompt
    term.ask("$PWD")               # the value of an expression, read off the screen
"""

from __future__ import annotations

import itertools
import time
from pathlib import Path

import pytest

from tmuxbed import Pane

PROMPT = "$ "


class Shell:
    """How a shell is started with a start-up file and shows its status."""

    def __init__(self, name, argv, rc_name, prompt_lines, status, echo, typed_rc=False):
        self.name = name
        self.typed_rc = typed_rc      # the start-up file is sourced by a typed line
        self.argv = argv              # the command, {rc} for the start-up file
        self.rc_name = rc_name        # the start-up file's name
        self.prompt_lines = prompt_lines  # lines that set the prompt "[STATUS]$ "
        self.status = status          # the last status, as the language writes it
        self.echo = echo              # a line that prints {mark}= and the value of {expr}


SHELLS = {
    "bash": Shell("bash", "bash --noprofile --rcfile {rc} -i", "bashrc",
                  ["PS1='[$?]$ '"], "$?", "printf '%s\\n' \"{mark}={expr}\""),
    "zsh": Shell("zsh", "env ZDOTDIR={dir} zsh -i", ".zshrc",
                 ["PS1='[%?]$ '", "unset RPS1"], "$?", "print -r -- \"{mark}={expr}\""),
    "fish": Shell("fish", "fish --no-config -i -C 'source {rc}'", "rc.fish",
                  ["set -g fish_greeting ''",
                   "function fish_prompt; echo -n \"[$status]\\$ \"; end"], "$status",
                  "printf '%s\\n' \"{mark}={expr}\""),
}

# POSIX sh and ksh read the file that $ENV names.
for _name, _argv in (("dash", "dash -i"), ("ksh93", "ksh93 -i"), ("mksh", "mksh -i"), ("posh", "posh -i"),
                     ("yash", "yash --norcfile -i")):
    SHELLS[_name] = Shell(_name, f"env ENV={{rc}} {_argv}", f"{_name}rc", ["PS1='[$?]$ '"], "$?",
                          "printf '%s\\n' \"{mark}={expr}\"")
SHELLS["yash"].argv = "yash --rcfile={rc} -i"
SHELLS["posh"].argv = "posh -i"  # posh reads no $ENV file here
SHELLS["posh"].typed_rc = True
SHELLS["tcsh"] = Shell("tcsh", "env HOME={dir} tcsh -i", ".tcshrc",
                       ["set prompt = '[%?]$ '", "unset autologout"], "$status", "printf '%s\\n' \"{mark}={expr}\"")
SHELLS["elvish"] = Shell("elvish", "elvish -rc {rc}", "rc.elv",
                         ["set edit:prompt = { put '[0]$ ' }", "set edit:rprompt = { }",
                          "set notify-bg-job-success = $false"], "0", "echo {mark}={expr}")
SHELLS["xonsh"] = Shell("xonsh", "xonsh --rc {rc} -i", "rc.xsh",
                        ["$PROMPT = '[0]$ '", "$RIGHT_PROMPT = ''", "$BOTTOM_TOOLBAR = ''",
                         "$AUTO_SUGGEST = False", "$XONSH_HISTORY_BACKEND = 'dummy'",
                         "$UPDATE_COMPLETIONS_ON_KEYPRESS = False", "$COMPLETIONS_DISPLAY = 'single'",
                         "$XONSH_SHOW_TRACEBACK = True", "$COLOR_INPUT = False"],
                        "0", "print('{mark}=' + str({expr}))")


class ShellTerm:
    _marks = itertools.count()

    def __init__(self, bed, shell: str, rc_lines: list[str], cwd: Path | None = None,
                 width: int = 200, height: int = 50, env: dict | None = None):
        self.shell = SHELLS[shell]
        self.bed = bed
        conf = bed.base / f"conf-{shell}"
        conf.mkdir(exist_ok=True)
        rc = conf / self.shell.rc_name
        rc.write_text("\n".join(self.shell.prompt_lines + rc_lines) + "\n")
        command = self.shell.argv.format(rc=rc, dir=conf)
        self.pane = Pane(bed.base, command, width, height, {**bed.env, "TERM": "screen", **(env or {})},
                         cwd=cwd or bed.root)
        if self.shell.typed_rc:
            self.wait(lambda rows: any(row.strip() for row in rows))
            self.pane.line(f". '{rc}'")
        self.wait(lambda rows: self._prompts(rows) > 0)

    def rows(self) -> list[str]:
        """Every row the pane has shown, those scrolled off included."""
        out = self.pane._tmux("capture-pane", "-p", "-J", "-S", "-", "-t", self.pane.name, check=False).stdout
        return out.decode("utf-8", "replace").split("\n")[:-1]

    def wait(self, want, timeout: float = 20.0) -> list[str]:
        """The rows once want(rows) holds; fails the test after timeout."""
        deadline = time.monotonic() + timeout
        while True:
            rows = self.rows()
            if want(rows):
                return rows
            if time.monotonic() > deadline:
                pytest.fail(f"{self.shell.name}: the screen never showed what was awaited:\n" +
                            "\n".join(rows[-40:]))
            time.sleep(0.05)

    def _prompts(self, rows):
        return sum(1 for row in rows if row.startswith("[") and "]$ " in row)

    def last_prompt(self, rows):
        """The status shown by the last prompt on the screen."""
        for row in reversed(rows):
            if row.startswith("[") and "]$ " in row:
                return row[1:row.index("]$ ")]
        return None

    def run(self, line: str, timeout: float = 20.0) -> str:
        """Types line and Enter; waits for the prompt after it; returns the
        status that prompt shows."""
        before = self._prompts(self.rows())
        self.pane.line(line)
        rows = self.wait(lambda rows: self._prompts(rows) > before, timeout)
        return self.last_prompt(rows)

    def ask(self, expression: str) -> str:
        """The text of expression (in the shell's language) as the shell
        prints it."""
        mark = f"hopmark{next(self._marks)}"
        self.run(self.shell.echo.format(mark=mark, expr=expression))
        rows = self.wait(lambda rows: any(row.startswith(f"{mark}=") for row in rows))
        return [row for row in rows if row.startswith(f"{mark}=")][-1][len(mark) + 1:].rstrip()

    def interrupt(self, typed: str = "echo never") -> str:
        """Types a line without Enter, then Ctrl-C; the status the next
        prompt shows."""
        before = self._prompts(self.rows())
        self.pane.type(typed)
        self.pane.keys("C-c")
        rows = self.wait(lambda rows: self._prompts(rows) > before)
        return self.last_prompt(rows)

    def complete(self, typed: str, want: str, escape: bool = False) -> list[str]:
        """Types typed and Tab; waits until want shows; then drops the line
        (Escape first where Tab opened a menu, then Ctrl-U) and returns the
        rows as they were."""
        self.pane.type(typed)
        self.wait(lambda rows: any(typed.rstrip() in row for row in rows))
        self.pane.keys("Tab")
        rows = self.wait(lambda rows: any(want in row for row in rows), timeout=10)
        if escape:
            self.pane.keys("Escape")
        self.pane.keys("C-u")
        time.sleep(0.2)
        return rows

    def alive(self) -> bool:
        return self.pane.alive()

    def close(self):
        self.pane.close()
