"""Ctrl-C while a rescan draws its progress line ends that line first, so
that what the console shows next (the shell's prompt) starts at the left
edge: build/hop in bash on a tmux terminal, hopi386.exe in Wine's cmd.exe on
one, and hop.exe in DOSBox, broken into by BREAKIN.COM (which DOS echoes no
^C for) with the cursor read back."""

import re
import shlex
import sys
import time

from dosbed import HOP_EXE, REPO, DosCase, dos_bed, ensure_built  # noqa: F401  (fixtures)
from posixbed import HOP, new_bed
from test_reliability_wine import make_big_tree
from tmuxbed import Pane
from winebed import terminal_env

BREAKIN = REPO / "build" / "breakin.com"
sys.path.insert(0, str(REPO / "bench"))
import gentree  # noqa: E402


def showing(pattern):
    """Whether the screen holds a line that pattern matches."""
    return lambda rows: re.search(pattern, "\n".join(rows), re.M) is not None


def interrupt_at_progress(pane, progress):
    """Sends Ctrl-C once the progress line shows (the screen looked at every
    hundredth of a second, before the rescan can end)."""
    pane.wait_for(showing(progress), 60, pause=0.01)
    pane.keys("C-c")


def lines_shown(pane):
    """The pane's lines that hold text, with what scrolled off above."""
    return [line for line in pane.text(history=100).splitlines() if line]


def test_bash_s_prompt_starts_at_the_left_edge_after_ctrl_c(tmp_path):
    bed = new_bed(tmp_path, tree=(), install=None)
    root, data = bed.root, bed.data
    sys.setrecursionlimit(10000)
    for path in gentree.walk(60000, seed=5):
        (root / "/".join(path)).mkdir(parents=True, exist_ok=True)
    env = {**bed.env, "TERM": "xterm", "PS1": "PROMPT> "}
    pane = Pane(tmp_path, "bash --norc --noprofile", 120, 40, env, cwd=tmp_path)
    try:
        pane.wait_for(showing("^PROMPT>"), 10)
        pane.line(f"{HOP} -r")
        interrupt_at_progress(pane, r"^hop: Directories in the tree .*: \d+")
        pane.line("echo status=$?")
        pane.wait_for(showing("^status="), 10)
        lines = lines_shown(pane)
    finally:
        pane.close()
    # The terminal echoes ^C where the cursor stands, after the count.
    at = [i for i, line in enumerate(lines) if line.startswith("hop: Directories in the tree")]
    assert len(at) == 1, lines
    assert re.fullmatch(rf"hop: Directories in the tree {root}: \d+(\^C)?", lines[at[0]]), lines
    assert lines[at[0] + 1:] == ["PROMPT> echo status=$?", "status=130", "PROMPT>"], lines
    assert not (data / "dirtree").exists()


def test_wine_s_console_shows_the_next_line_at_the_left_edge_after_ctrl_c(wine, tmp_path):
    # Wine's cmd.exe gets the Ctrl-C too and may end at once or print its
    # prompt first: either way what follows the count starts a line.
    make_big_tree(wine, counts=(10, 20, 20))
    pane = Pane(tmp_path, "bash -c " + shlex.quote("wine cmd; echo ENDED; sleep 60"), 120, 40,
                terminal_env(wine.bed, term="xterm"), cwd=wine.root)
    try:
        pane.wait_for(showing(r"^M:\\>"), 30)
        pane.line(r"M:\TOOLS\hopi386.exe /r")
        interrupt_at_progress(pane, r"^hop: Directories on M: \d+")
        pane.wait_for(showing("^ENDED|^M:\\\\>$"), 20)
        time.sleep(0.5)
        lines = lines_shown(pane)
    finally:
        pane.close()
    at = [i for i, line in enumerate(lines) if line.startswith("hop: Directories on M:")]
    assert len(at) == 1, lines
    assert re.fullmatch(r"hop: Directories on M: \d+", lines[at[0]]), lines
    # (Under load Wine's console sometimes goes down with the break, and
    # the shell around it says so, on a line of its own.)
    after = lines[at[0] + 1]
    assert after in ("ENDED", "M:\\>", "M:\\>ENDED") or (
        after.startswith("bash: ") and "Killed" in after), lines
    assert not wine.exists("TOOLS\\dirtree.M")


def test_dos_ends_the_progress_line_when_broken_into(dos_bed):
    ensure_built(BREAKIN)
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "TOOLS/BREAKIN.COM": BREAKIN})
    dos_bed.image("D", {f"D{i}/E{j}/": None for i in range(8) for j in range(8)})
    hop = r"C:\TOOLS\HOP.EXE"
    [broken, whole] = dos_bed.run([
        # The 30th find-next, inside the walk, while the line shows a count.
        DosCase(r"C:\TOOLS\BREAKIN.COM", rf"4F 0 30 {hop} /r", cwd="D:\\", console=True),
        DosCase(hop, "/r", cwd="D:\\", console=True),
    ])
    assert broken.status == 130, broken
    shown = [line for line in broken.screen if line]
    assert shown[-2] == "hop: Rescanning directory structure."
    assert re.fullmatch(r"hop: Directories on D: \d+", shown[-1]), shown
    row = broken.screen.index(shown[-1])
    assert broken.cursor == (row + 1, 0)
    # A rescan that ends by itself ends its line too.
    assert whole.status == 127
    assert whole.cursor == (whole.screen.index("hop: Directories on D: 72") + 1, 0)
