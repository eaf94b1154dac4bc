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

    def __init__(self, name, argv, rc_name, prompt_lines, status, echo):
        self.name = name
        self.argv = argv              # the command, {rc} for the start-up file
        self.rc_name = rc_name        # the start-up file's name
        self.prompt_lines = prompt_lines  # lines that set the prompt "[STATUS]$ "
        self.status = status          # the last status, as the language writes it
        self.echo = echo              # a line that prints {text} as it is


SHELLS = {
    "bash": Shell("bash", "bash --noprofile --rcfile {rc} -i", "bashrc",
                  ["PS1='[$?]$ '"], "$?", "printf '%s\\n' \"{text}\""),
    "zsh": Shell("zsh", "env ZDOTDIR={dir} zsh -i", ".zshrc",
                 ["PS1='[%?]$ '", "unset RPS1"], "$?", "print -r -- \"{text}\""),
    "fish": Shell("fish", "fish --no-config -i -C 'source {rc}'", "rc.fish",
                  ["set -g fish_greeting ''",
                   "function fish_prompt; echo -n \"[$status]\\$ \"; end"], "$status",
                  "printf '%s\\n' \"{text}\""),
}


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
        self.run(self.shell.echo.format(text=f"{mark}={expression}"))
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

    def alive(self) -> bool:
        return self.pane.alive()

    def close(self):
        self.pane.close()
