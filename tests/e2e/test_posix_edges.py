"""build/hop at the edges a newcomer meets in the first hour, typed into
interactive bash, zsh and fish in tmux with hop's function and hook (the hook
runs at every prompt, as it does for a user): a current directory removed
under the shell, back to a directory that is gone since, and back after
stepping through the matches of a key."""

import shutil
import tempfile
import time
from pathlib import Path

import pytest

from posixbed import HOP, SHELLS, Bed
from tmuxbed import Pane

PROMPT = "PROMPT$"

# In the TreeFile (byte order): a/lib, b/lib, other/lib, proj/lib. From src
# all four lie three steps away; from proj/x, proj/lib lies two.
TREE = ["a/lib", "b/lib", "other/lib", "proj/lib", "proj/x", "src"]


class Terminal:
    """An interactive shell in tmux with hop's function and hook, on a tree of
    its own, its data files in a directory of their own."""

    def __init__(self, shell: str):
        if not HOP.exists():
            pytest.skip("build/hop not built")
        self.base = Path(tempfile.mkdtemp(prefix="hpe", dir="/tmp"))
        self.shell = shell
        bed = Bed(self.base, TREE)
        bed.env["TERM"] = "screen"
        self.root, self.data, self.env = bed.root, bed.data, bed.env
        scan = bed.hop("-q", "-r")
        assert scan.returncode == 0, scan.stderr
        if shell == "fish":
            rc = self.base / "rc.fish"
            rc.write_text(f"set -g fish_greeting ''\n"
                          f"function fish_prompt; echo -n '{PROMPT} '; end\n"
                          f"{HOP} -init fish | source\n")
            command = f"fish --no-config -C 'source {rc}'"
        else:
            rc = self.base / "rc.sh"
            rc.write_text(f"PS1='{PROMPT} '\nPROMPT_COMMAND=\nunset RPS1\n"
                          f"eval \"$({HOP} -init {shell})\"\n")
            command = "bash --norc --noprofile -i" if shell == "bash" else "zsh -f -i"
        self.pane = Pane(self.base, command, 100, 30, self.env, cwd=self.root)
        if shell != "fish":
            self.pane.wait_for(lambda rows: any(r.strip() for r in rows))
            self.pane.line(f". {rc}")
        self.pane.wait_for(PROMPT)

    def path(self, rel: str) -> str:
        return str(self.root / rel) if rel else str(self.root)

    def run(self, line: str) -> tuple[int, str]:
        """Types line, then a line that writes the status it left and the
        shell's directory into a file: returns them, once the shell has
        answered."""
        out = self.base / f"status{time.monotonic_ns()}.txt"
        status = "$status" if self.shell == "fish" else "$?"
        self.pane.line(line)
        self.pane.line(f"echo {status} \"$PWD\" > {out}")
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if out.exists() and out.read_text().endswith("\n"):
                code, pwd = out.read_text()[:-1].split(" ", 1)
                return int(code), pwd
            time.sleep(0.05)
        pytest.fail(f"the shell never answered {line!r}:\n" + self.pane.text())

    def close(self):
        self.pane.close()
        shutil.rmtree(self.base, ignore_errors=True)


@pytest.fixture(params=SHELLS)
def term(request):
    t = Terminal(request.param)
    yield t
    t.close()


def test_a_current_directory_removed_under_the_shell_is_no_error(term):
    gone = term.path("proj/x/gone")
    assert term.run(f"mkdir {gone}; cd {gone}; rmdir {gone}") == (0, gone)
    # Nearness from where the directory was (its nearest ancestor that is
    # there): the lib of proj, not the first lib of the tree.
    assert term.run("hop lib") == (0, term.path("proj/lib"))
    assert (term.data / "back.hop").read_text() == gone + "\n"  # as the shell had it
    assert "can't be found" not in term.pane.text()

    # Back to it: it is gone, and hop says so with a status of its own; the
    # shell stays where it is and goes on answering.
    assert term.run("hop -b") == (38, term.path("proj/lib"))
    term.pane.wait_for(f'hop: The directory to go back to, "{gone}", is gone.')
    assert (term.data / "back.hop").read_text() == gone + "\n"

    # In tree order, from a removed directory that the TreeFile never held:
    # the cycle starts from the top, with no rescan and no error.
    gone2 = term.path("proj/x/gone2")
    assert term.run(f"mkdir {gone2}; cd {gone2}; rmdir {gone2}") == (0, gone2)
    assert term.run("hop -t lib") == (0, term.path("a/lib"))
    assert term.run("hop -b") == (38, term.path("a/lib"))

    # A path key counts from where the shell stands, as its own cd does.
    assert term.run(f"mkdir {gone}; cd {gone}; rmdir {gone}") == (0, gone)
    assert term.run("hop ..") == (0, term.path("proj/x"))


def test_back_after_a_cycle_returns_to_where_the_cycle_began(term):
    assert term.run(f"cd {term.path('src')}") == (0, term.path("src"))
    for rel in ("a/lib", "b/lib", "other/lib"):  # each step of one cycle
        assert term.run("hop lib") == (0, term.path(rel))
    assert (term.data / "back.hop").read_text() == term.path("src") + "\n"
    assert term.run("hop -b") == (0, term.path("src"))

    # A key typed anew from a landing is a new start: back leads to the
    # landing it started from. So is the same key after a cd of the user's.
    assert term.run("hop -t lib") == (0, term.path("a/lib"))
    assert term.run("hop proj") == (0, term.path("proj"))
    assert term.run("hop -b") == (0, term.path("a/lib"))
    assert term.run(f"cd {term.path('b/lib')}") == (0, term.path("b/lib"))
    assert term.run("hop -t lib") == (0, term.path("other/lib"))
    assert term.run("hop -b") == (0, term.path("b/lib"))
