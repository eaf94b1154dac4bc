"""build/hop's pick list (-i) in real terminals: bash, zsh and fish in tmux,
with the function of `hop -init`, typed into and read as a person does.
Every way out leaves the terminal's settings (stty -a) as they were and the
prompt on the screen."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from posixbed import HOP, SHELLS, Bed, new_bed
from tmuxbed import Pane, find_process, process_running

PROMPT = "PROMPT$"

TREE = ["src/hop", "src/hopper", "tools/hop", "tmp", "users/anna/hops",
        "ru/Москва", "ru/Московия", "jp/日本", "jp/日本語/hop"]


class Terminal:
    """A shell in tmux with hop's function, on a tree of its own."""

    def __init__(self, scratch: Path, shell: str, width=80, height=24, tree=TREE):
        # A short base, so that the paths fit a window of 80 columns.
        base = Path(tempfile.mkdtemp(prefix="hp", dir="/tmp"))
        bed = Bed(base, tree)
        bed.env.update(LC_ALL="C.UTF-8", TERM="screen")
        self.base, self.root, self.data, self.env = base, bed.root, bed.data, bed.env
        self.shell = shell
        scan = bed.hop("-q", "-r")
        assert scan.returncode == 0, scan.stderr
        if shell == "fish":
            rc = base / "rc.fish"
            rc.write_text(f"set -g fish_greeting ''\n"
                          f"function fish_prompt; echo -n '{PROMPT} '; end\n"
                          f"{HOP} -init fish | source\n"
                          f"cd {self.root}\n")
            command = f"fish --no-config -C 'source {rc}'"
        else:
            rc = base / "rc.sh"
            rc.write_text(f"PS1='{PROMPT} '\nPROMPT_COMMAND=\nunset RPS1\n"
                          f"eval \"$({HOP} -init {shell})\"\ncd {self.root}\n")
            command = "bash --norc --noprofile -i" if shell == "bash" else "zsh -f -i"
        self.pane = Pane(base, command, width, height, self.env)
        if shell != "fish":
            self.pane.wait_for(lambda rows: any(r.strip() for r in rows))
            self.pane.line(f". {rc}")
        self.pane.wait_for(PROMPT)
        self.settings = self.stty()

    def run_line(self, text):
        self.pane.line(text)

    def status_and_pwd(self):
        """Runs a line that writes the last status and the directory into a
        file; returns them."""
        out = self.base / f"status{time.monotonic_ns()}.txt"
        status = "$status" if self.shell == "fish" else "$?"
        self.pane.line(f"echo {status} \"$PWD\" > {out}")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if out.exists() and out.read_text().endswith("\n"):
                code, pwd = out.read_text()[:-1].split(" ", 1)
                return int(code), pwd
            time.sleep(0.05)
        pytest.fail("the status was never written:\n" + self.pane.text())

    def stty(self):
        out = self.base / f"stty{time.monotonic_ns()}.txt"
        self.pane.line(f"stty -a > {out}")
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if out.exists() and out.stat().st_size > 0:
                time.sleep(0.1)
                return out.read_text()
            time.sleep(0.05)
        pytest.fail("stty -a wrote nothing:\n" + self.pane.text())

    def start_list(self, words, header):
        self.pane.line("clear")
        self.pane.wait_for(lambda rows: rows and rows[0].startswith(PROMPT))
        self.pane.line("hop -q -i " + words)
        return self.pane.wait_for(header)

    def expect_back(self):
        """After a way out: the prompt on the screen and the settings as
        before; returns the status and the directory the shell is in."""
        self.pane.wait_for(lambda rows: any(r.startswith(PROMPT) for r in rows))
        assert not any(r.startswith("Key: ") for r in self.pane.screen())
        result = self.status_and_pwd()
        assert self.stty() == self.settings
        return result

    def close(self):
        self.pane.close()
        shutil.rmtree(self.base, ignore_errors=True)


@pytest.fixture(params=SHELLS)
def term(request, tmp_path):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    t = Terminal(tmp_path, request.param)
    yield t
    t.close()


def list_rows(rows):
    """The rows of matches: between the key's line and the help line."""
    top = next(i for i, r in enumerate(rows) if r.startswith("Key: "))
    return [r.rstrip() for r in rows[top + 1:] if r.startswith(("> ", "  "))]


def test_moving_and_enter_land_on_the_marked_match(term):
    rows = term.start_list("hop", "Key: hop  (5 matches)")
    root = str(term.root)
    # The landing order from the root: the whole names, the nearer two
    # first, by path; then the names that begin with the key.
    matches = [f"{root}/src/hop", f"{root}/tools/hop", f"{root}/jp/日本語/hop",
               f"{root}/src/hopper", f"{root}/users/anna/hops"]
    assert list_rows(rows) == ["> " + matches[0]] + ["  " + m for m in matches[1:]]
    term.pane.keys("Down", "Down")
    term.pane.wait_for(lambda rows: list_rows(rows)[2] == "> " + matches[2])
    term.pane.keys("Up")
    term.pane.wait_for(lambda rows: list_rows(rows)[1] == "> " + matches[1])
    term.pane.keys("Enter")
    assert term.expect_back() == (0, matches[1])


def test_typing_narrows_and_backspace_widens(term):
    term.start_list("hop", "Key: hop  (5 matches)")
    term.pane.type("p")
    rows = term.pane.wait_for("Key: hopp  (1 match)")
    assert list_rows(rows) == [f"> {term.root}/src/hopper"]
    term.pane.keys("BSpace")
    term.pane.wait_for("Key: hop  (5 matches)")
    term.pane.type("x")
    rows = term.pane.wait_for("Key: hopx  (no match)")
    assert list_rows(rows) == []
    term.pane.keys("Enter")  # nothing to choose: the list stays
    time.sleep(0.3)
    term.pane.wait_for("Key: hopx  (no match)")
    term.pane.keys("BSpace", "BSpace", "BSpace")
    term.pane.wait_for("Key: h  (")
    term.pane.type("opp")
    term.pane.wait_for("Key: hopp  (1 match)")
    term.pane.keys("Enter")
    assert term.expect_back() == (0, f"{term.root}/src/hopper")


def test_words_after_a_blank_narrow_in_any_order_and_backspace_widens(term):
    root = str(term.root)
    # Every class of match: the whole names, then the names that begin with hop.
    matches = [f"{root}/src/hop", f"{root}/tools/hop", f"{root}/jp/日本語/hop",
               f"{root}/src/hopper", f"{root}/users/anna/hops"]
    term.start_list("hop", "Key: hop  (5 matches)")
    term.pane.keys("Down")  # on tools/hop
    term.pane.type(" TOO")  # a word anywhere in the path, without case
    rows = term.pane.wait_for("Key: hop TOO  (1 match)")
    assert list_rows(rows) == ["> " + matches[1]]
    term.pane.keys("BSpace", "BSpace", "BSpace", "BSpace")
    rows = term.pane.wait_for("Key: hop  (5 matches)")
    assert list_rows(rows) == ["  " + m if i != 1 else "> " + m for i, m in enumerate(matches)]
    term.pane.type(" 日本")
    rows = term.pane.wait_for("Key: hop 日本  (1 match)")
    assert list_rows(rows) == ["> " + matches[2]]
    term.pane.keys("BSpace", "BSpace", "BSpace")  # whole characters, then the blank
    rows = term.pane.wait_for("Key: hop  (5 matches)")
    assert list_rows(rows) == ["  " + m if i != 2 else "> " + m for i, m in enumerate(matches)]
    term.pane.type(" hop SRC")  # two words, in any order
    rows = term.pane.wait_for("Key: hop hop SRC  (2 matches)")
    assert list_rows(rows) == ["> " + matches[0], "  " + matches[3]]
    term.pane.type(" ж")  # in no path (the temporary names are ASCII)
    term.pane.wait_for("Key: hop hop SRC ж  (no match)")
    term.pane.keys("BSpace", "Enter")
    assert term.expect_back() == (0, matches[0])


@pytest.mark.parametrize("key", ["Escape", "C-c"])
def test_esc_and_ctrl_c_leave_with_status_35_and_change_nothing(term, key):
    term.start_list("hop", "Key: hop  (5 matches)")
    term.pane.keys("Down", key)
    assert term.expect_back() == (35, str(term.root))
    assert not (term.data / "back.hop").exists()


def test_names_in_cyrillic_and_cjk_are_drawn_and_typed_whole(term):
    rows = term.start_list("Моск", "Key: Моск  (2 matches)")
    assert list_rows(rows) == [f"> {term.root}/ru/Москва", f"  {term.root}/ru/Московия"]
    term.pane.type("ов")
    rows = term.pane.wait_for("Key: Москов  (1 match)")
    assert list_rows(rows) == [f"> {term.root}/ru/Московия"]
    term.pane.keys("Escape")
    term.expect_back()
    rows = term.start_list("日", "Key: 日  (2 matches)")
    assert list_rows(rows) == [f"> {term.root}/jp/日本", f"  {term.root}/jp/日本語"]
    term.pane.type("本語")
    term.pane.wait_for("Key: 日本語  (1 match)")
    term.pane.keys("BSpace")
    # The whole name first; the mark stays on the path it was on.
    rows = term.pane.wait_for("Key: 日本  (2 matches)")
    assert list_rows(rows) == [f"  {term.root}/jp/日本", f"> {term.root}/jp/日本語"]
    term.pane.keys("BSpace")
    term.pane.wait_for("Key: 日  (2 matches)")
    term.pane.keys("Down", "Enter")
    assert term.expect_back() == (0, f"{term.root}/jp/日本語")


# ---- one shell is enough for what the shell takes no part in --------------------------------

@pytest.fixture
def bash_term(tmp_path, request):
    if not HOP.exists():
        pytest.skip("build/hop not built")
    size = getattr(request, "param", (80, 24))
    tree = TREE + [f"long/d{i:02d}/a_rather_long_directory_name/nest" for i in range(30)]
    t = Terminal(tmp_path, "bash", width=size[0], height=size[1], tree=tree)
    yield t
    t.close()


@pytest.mark.parametrize("bash_term", [(80, 10)], indirect=True)
def test_a_list_longer_than_the_window_scrolls_with_the_mark(bash_term):
    term = bash_term
    rows = term.start_list("nest", "Key: nest  (30 matches)")
    assert len(rows) == 10 and len(list_rows(rows)) == 8
    assert list_rows(rows)[0] == f"> {term.root}/long/d00/a_rather_long_directory_name/nest"
    term.pane.keys("End")
    rows = term.pane.wait_for(lambda rows: list_rows(rows)[-1].startswith("> "))
    assert list_rows(rows)[-1].endswith("/long/d29/a_rather_long_directory_name/nest")
    assert list_rows(rows)[0].endswith("/long/d22/a_rather_long_directory_name/nest")
    term.pane.keys("PPage")
    rows = term.pane.wait_for(lambda rows: list_rows(rows)[0].startswith("> "))
    assert list_rows(rows)[0].endswith("/d21/a_rather_long_directory_name/nest")
    term.pane.keys("Home", "NPage", "Up")
    rows = term.pane.wait_for(lambda rows: list_rows(rows)[6].startswith("> "))
    assert list_rows(rows)[6].endswith("/d07/a_rather_long_directory_name/nest")
    term.pane.keys("Enter")
    assert term.expect_back() == (0, f"{term.root}/long/d07/a_rather_long_directory_name/nest")


@pytest.mark.parametrize("bash_term", [(40, 12)], indirect=True)
def test_a_window_narrower_than_a_path_shows_it_shortened_in_the_middle(bash_term):
    term = bash_term
    rows = term.start_list("nest", "Key: nest")
    shown = list_rows(rows)
    assert len(shown) == 10
    for row in rows:
        assert len(row) <= 39, row  # never into the last column, never wrapped
    first = shown[0]
    assert first.startswith("> " + str(term.root)[:5]) and "..." in first
    assert first.endswith("name/nest")
    term.pane.keys("Escape")
    term.expect_back()


def test_sigterm_and_sighup_from_outside_put_the_terminal_back(bash_term):
    term = bash_term
    for sig, status in ((signal.SIGTERM, 143), (signal.SIGHUP, 129), (signal.SIGINT, 130)):
        term.start_list("hop", "Key: hop  (5 matches)")
        pid = find_process(term.pane.pid(), HOP)
        os.kill(pid, sig)
        assert term.expect_back() == (status, str(term.root))


def test_a_window_that_closes_ends_the_list(bash_term):
    term = bash_term
    term.start_list("hop", "Key: hop  (5 matches)")
    pid = find_process(term.pane.pid(), HOP)
    term.pane.kill_window()
    deadline = time.monotonic() + 10
    while process_running(pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not process_running(pid)
    assert not (term.data / "back.hop").exists()


def test_without_a_terminal_the_list_says_so_and_changes_nothing(tmp_path):
    bed = new_bed(tmp_path, TREE, install=None)
    assert bed.hop("-q", "-r").returncode == 0
    # setsid: a process of a session of its own has no controlling terminal.
    r = subprocess.run(["setsid", "-w", str(HOP), "-q", "-i", "hop"], env=bed.env, cwd=bed.root,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    assert r.returncode == 36
    assert r.stderr == b"hop: There is no console to show the list of matches in.\n"
    assert r.stdout == b""
    assert not (bed.data / "back.hop").exists()
