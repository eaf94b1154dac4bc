"""README's Linux quick start, tried as written on a fresh account: its make
line run in the repository with an empty home, its lines for a shell typed
into that shell in tmux, then a new shell of the same kind, in which
`hop --version` reaches the installed program and `hop src` lands."""

import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from posixbed import HOP, REPO, Bed
from tmuxbed import Pane

SHELLS = {"bash": "bash -i", "zsh": "zsh -i", "fish": "fish -i"}


def quick_start():
    """The make line and each shell's lines of README's Linux quick start."""
    text = (REPO / "README.md").read_text()
    part = text.split("**Linux**", 1)[1].split("\n## ", 1)[0]
    blocks, lines, before = [], [], ""
    for line in part.splitlines():
        if line.startswith("    "):
            lines.append(line[4:])
            continue
        if lines:
            blocks.append((before, lines))
            lines = []
        if line.strip():
            before = line
    if lines:
        blocks.append((before, lines))
    make = [line for _, block in blocks for line in block if line.startswith("make ")]
    per_shell = {}
    for shell in SHELLS:
        found = [block for lead, block in blocks if re.search(rf"\bIn {shell}\b", lead)]
        assert len(found) == 1, (shell, blocks)
        per_shell[shell] = found[0]
    assert len(make) == 1, blocks
    return make[0], per_shell


class Account:
    """An empty home, a small tree for HOPROOT (the first scan of all of /
    would take the test's time), and PATH as a fresh login has it."""

    def __init__(self):
        self.base = Path(tempfile.mkdtemp(prefix="hpq", dir="/tmp"))
        bed = Bed(self.base, ("src", "docs"))
        bed.env.pop("HOPDATADIR")  # the data files where hop keeps them unless told
        bed.env.update(TERM="screen", USER="root")
        self.home, self.tree, self.env = bed.home, bed.root, bed.env
        self.count = 0

    def shell(self, command: str, shell: str) -> Pane:
        pane = Pane(self.base, command, 100, 30, self.env, cwd=self.home)
        if shell == "zsh":  # a fresh account: zsh offers to write ~/.zshrc; leave it
            time.sleep(1.0)
            if any("zsh-newuser-install" in row or "(q)" in row for row in pane.screen()):
                pane.type("q")
        return pane

    def type_line(self, pane: Pane, line: str, shell: str) -> str:
        """Types line as it stands, then a line that writes the shell's
        directory into a file; returns that directory once written."""
        self.count += 1
        out = self.base / f"pwd{self.count}.txt"
        pane.line(line)
        pane.line(f"echo \"$PWD\" > {out}.part; mv {out}.part {out}")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if out.exists():
                return out.read_text().strip()
            time.sleep(0.05)
        pytest.fail(f"{shell} never answered {line!r}:\n" + pane.text())

    def close(self):
        shutil.rmtree(self.base, ignore_errors=True)


@pytest.mark.parametrize("shell", list(SHELLS))
def test_the_linux_quick_start_works_as_written(shell):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    if not shutil.which(shell) or not shutil.which("tmux"):
        pytest.skip(f"{shell} or tmux missing")
    make, lines = quick_start()
    account = Account()
    try:
        # -o: the program is built already; the test installs it and never
        # builds it itself.
        install = subprocess.run(["bash", "-c", make.replace("make ", "make -s -o build/hop ", 1)],
                                 cwd=REPO, env={**account.env, "PATH": "/usr/bin:/bin"},
                                 capture_output=True, timeout=120)
        assert install.returncode == 0, install.stderr
        assert (account.home / ".local/bin/hop").read_bytes() == HOP.read_bytes()

        first = account.shell(SHELLS[shell], shell)
        for line in lines[shell]:
            account.type_line(first, line, shell)
        first.close()

        again = account.shell(SHELLS[shell], shell)
        version = account.base / "version.txt"
        account.type_line(again, f"hop --version > {version} 2>&1", shell)
        assert version.read_text() == "hop 1.0\n", again.text()
        assert "not found" not in again.text()
        assert account.type_line(again, f"cd {account.tree}; hop src", shell) == f"{account.tree}/src", \
            again.text()
        again.close()
    finally:
        account.close()
