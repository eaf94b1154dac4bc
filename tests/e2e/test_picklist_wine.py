"""hopi386.exe's pick list (/i) in a real console: Wine's cmd.exe in tmux,
running hop.bat as a user does, typed into and read as a person would.
The list is drawn on a screen buffer of its own: when it is left, the
user's screen is back as it was, colours and all."""

import os
import re
import subprocess
import time

import pytest

from tmuxbed import Pane
from winebed import terminal_env

NEST = [f"LONG/D{i:02d}/A_RATHER_LONG_DIRECTORY_NAME/NEST" for i in range(40)]
TREE = ["SRC/HOP", "SRC/HOPPER", "SRC/TOOLS/HOP", "USERS/HOP", "RU/Москва", "RU/Московия",
        "JP/日本", "JP/日本語"] + NEST
PROMPT = re.compile(r"^([A-Z]:\\[^>]*)>")
# End and Home as an xterm sends them: Wine's console reads those, while
# tmux's send-keys End and Home send the vt220 forms, which it passes over.
END = "\033[F"
HOME = "\033[H"


class WineConsole:
    """cmd.exe (or bash with a Wine program) in a tmux window on drive M:."""

    def __init__(self, wine, tmp_path, command="wine cmd", width=100, height=30):
        self.wine = wine
        env = terminal_env(wine.bed)
        self.pane = Pane(tmp_path, command, width, height, env, cwd=wine.root)

    def wait_prompt(self, directory=None, timeout=30):
        """Waits for cmd's prompt (in directory, when given) on the last row
        that holds text; returns the rows."""
        def ready(rows):
            text = [r for r in rows if r.strip()]
            if not text:
                return False
            m = PROMPT.match(text[-1])
            return m is not None and text[-1].endswith(">") and \
                (directory is None or m.group(1) == directory)
        return self.pane.wait_for(ready, timeout)

    def close(self):
        self.pane.close()


@pytest.fixture
def console(wine, tmp_path):
    wine.tree({d + "/": None for d in TREE})
    installed = wine.run("/q", "/install", cwd="TOOLS")
    assert installed.status == 127, installed
    scanned = wine.run("/q", "/r")
    assert scanned.status == 127, scanned
    c = WineConsole(wine, tmp_path)
    c.wait_prompt("M:\\")
    yield c
    c.close()


def list_rows(rows):
    top = next(i for i, r in enumerate(rows) if r.startswith("Key: "))
    return [r.rstrip() for r in rows[top + 1:] if r.startswith(("> ", "  "))]


def start_list(console, line, header):
    console.pane.line("cls")
    console.wait_prompt()
    console.pane.line("echo the screen before the list")
    console.pane.wait_for(lambda rows: "the screen before the list" in rows)
    console.wait_prompt()
    before = console.pane.screen(colours=True)
    console.pane.type(line)
    console.pane.keys("Enter")
    # The console draws row by row: the help line comes last.
    rows = console.pane.wait_for(
        lambda rows: any(header in r for r in rows) and any(r.startswith("Up/Down") for r in rows))
    return before, rows


def expect_screen_back(console, before, directory):
    """The user's screen as it was before the list, then cmd's prompt in
    directory; no colour of the list is left on it."""
    rows = console.wait_prompt(directory)
    assert not any(r.startswith("Key: ") for r in rows)
    after = console.pane.screen(colours=True)
    kept = [r for r in before if r.strip()]
    shown = [r for r in after if r.strip()]
    assert len(kept) >= 3 and shown[:len(kept) - 1] == kept[:-1]  # the rows above the typed line
    assert shown[len(kept) - 1].startswith(kept[-1])                # the prompt, then the line typed
    assert not any("\033[7m" in r or re.search(r"\033\[[0-9;]*4[0-7][;m]", r) for r in after), after


def test_moving_and_enter_land_through_hop_bat(console):
    before, rows = start_list(console, r"M:\TOOLS\hop.bat /i hop", "Key: hop  (3 matches)")
    assert list_rows(rows) == ["> M:\\SRC\\HOP", "  M:\\SRC\\TOOLS\\HOP", "  M:\\USERS\\HOP"]
    console.pane.keys("Down", "Down")
    console.pane.wait_for(lambda rows: list_rows(rows)[2] == "> M:\\USERS\\HOP")
    console.pane.keys("Up")
    console.pane.wait_for(lambda rows: list_rows(rows)[1] == "> M:\\SRC\\TOOLS\\HOP")
    console.pane.keys("Enter")
    expect_screen_back(console, before, "M:\\SRC\\TOOLS\\HOP")


def test_typing_narrows_and_backspace_widens(console):
    before, _ = start_list(console, r"M:\TOOLS\hop.bat /i hop", "Key: hop  (3 matches)")
    console.pane.type("p")
    rows = console.pane.wait_for("Key: hopp  (1 match)")
    assert list_rows(rows) == ["> M:\\SRC\\HOPPER"]
    console.pane.keys("BSpace")
    console.pane.wait_for("Key: hop  (3 matches)")
    console.pane.type("x")
    rows = console.pane.wait_for("Key: hopx  (no match)")
    assert list_rows(rows) == []
    console.pane.keys("Enter")  # nothing to choose
    time.sleep(0.5)
    console.pane.wait_for("Key: hopx  (no match)")
    console.pane.keys("BSpace", "Down", "Enter")
    expect_screen_back(console, before, "M:\\SRC\\TOOLS\\HOP")


def test_words_after_a_blank_narrow_in_any_order_and_backspace_widens(console):
    before, _ = start_list(console, r"M:\TOOLS\hop.bat /i hop", "Key: hop  (3 matches)")
    console.pane.keys("Down", "Down")  # on USERS\HOP
    console.pane.type(" tools")  # a word anywhere in the path, without case
    rows = console.pane.wait_for("Key: hop tools  (1 match)")
    assert list_rows(rows) == ["> M:\\SRC\\TOOLS\\HOP"]
    for _ in " tools":
        console.pane.keys("BSpace")
    rows = console.pane.wait_for("Key: hop  (3 matches)")
    assert list_rows(rows) == ["  M:\\SRC\\HOP", "> M:\\SRC\\TOOLS\\HOP", "  M:\\USERS\\HOP"]
    console.pane.type(" hop src")  # in any order
    rows = console.pane.wait_for("Key: hop hop src  (2 matches)")
    assert list_rows(rows) == ["  M:\\SRC\\HOP", "> M:\\SRC\\TOOLS\\HOP"]
    console.pane.type(" ers")
    rows = console.pane.wait_for("Key: hop hop src ers  (no match)")
    console.pane.keys("BSpace", "BSpace", "BSpace", "BSpace")
    rows = console.pane.wait_for("Key: hop hop src  (2 matches)")
    # The marked path was gone from the empty list: the mark is on the first.
    assert list_rows(rows) == ["> M:\\SRC\\HOP", "  M:\\SRC\\TOOLS\\HOP"]
    console.pane.keys("Down", "Enter")
    expect_screen_back(console, before, "M:\\SRC\\TOOLS\\HOP")


def test_esc_leaves_with_status_35_and_changes_nothing(console, wine):
    before, _ = start_list(console, r"M:\TOOLS\hopi386.exe /i hop", "Key: hop  (3 matches)")
    console.pane.keys("Down", "Escape")
    expect_screen_back(console, before, "M:\\")
    console.pane.line("echo st=%ERRORLEVEL%")
    console.pane.wait_for("st=35")
    assert wine.read("M:\\TOOLS\\dohop.bat") == b""
    assert not wine.exists("M:\\TOOLS\\back.hop")


def test_names_in_cyrillic_and_cjk_are_drawn_typed_and_entered_whole(console):
    before, rows = start_list(console, r"M:\TOOLS\hop.bat /i моск", "Key: моск  (2 matches)")
    assert list_rows(rows) == ["> M:\\RU\\Москва", "  M:\\RU\\Московия"]
    console.pane.type("ов")
    rows = console.pane.wait_for("Key: москов  (1 match)")
    assert list_rows(rows) == ["> M:\\RU\\Московия"]
    console.pane.keys("Enter")
    expect_screen_back(console, before, "M:\\RU\\Московия")
    console.pane.line("cd \\")
    before, rows = start_list(console, r"M:\TOOLS\hop.bat /i 日", "Key: 日  (2 matches)")
    assert list_rows(rows) == ["> M:\\JP\\日本", "  M:\\JP\\日本語"]
    console.pane.keys("Down", "Enter")
    rows = console.wait_prompt()
    console.pane.line("cd")
    console.pane.wait_for(lambda rows: "M:\\JP\\日本語" in [r.strip() for r in rows])


def test_a_list_longer_than_the_window_scrolls_with_the_mark(console):
    before, rows = start_list(console, r"M:\TOOLS\hop.bat /i nest", "Key: nest  (40 matches)")
    assert len(list_rows(rows)) == 28  # 30 rows less the key's and the help's
    console.pane.type(END)
    rows = console.pane.wait_for(lambda rows: list_rows(rows)[-1].startswith("> "))
    assert list_rows(rows)[-1] == "> M:\\" + NEST[39].replace("/", "\\")
    assert list_rows(rows)[0] == "  M:\\" + NEST[12].replace("/", "\\")
    console.pane.keys("PPage")
    rows = console.pane.wait_for(lambda rows: list_rows(rows)[0].startswith("> "))
    assert list_rows(rows)[0] == "> M:\\" + NEST[11].replace("/", "\\")
    console.pane.type(HOME)
    console.pane.keys("NPage", "Down")
    last = "> M:\\" + NEST[29].replace("/", "\\")
    rows = console.pane.wait_for(lambda rows: list_rows(rows)[-1] == last)
    assert list_rows(rows)[0] == "  M:\\" + NEST[2].replace("/", "\\")
    console.pane.keys("Enter")
    expect_screen_back(console, before, "M:\\" + NEST[29].replace("/", "\\"))


def test_a_window_narrower_than_a_path_shows_it_shortened(wine, tmp_path):
    wine.tree({d + "/": None for d in TREE})
    assert wine.run("/q", "/install", cwd="TOOLS").status == 127
    assert wine.run("/q", "/r").status == 127
    c = WineConsole(wine, tmp_path, width=30, height=12)
    try:
        c.wait_prompt()
        c.pane.line(r"M:\TOOLS\hop.bat /i nest")
        rows = c.pane.wait_for(
            lambda rows: any(r.startswith("Key: nest") for r in rows) and
            any(r.startswith("Up/Down") for r in rows))
        shown = list_rows(rows)
        assert len(shown) == 10
        assert all(len(r) <= 29 for r in rows), rows
        # 27 columns for the path: a third before the dots, the rest after.
        assert shown[0] == "> M:\\LONG\\...ECTORY_NAME\\NEST"
        c.pane.keys("Escape")
        c.wait_prompt()
    finally:
        c.close()


def test_ctrl_c_leaves_with_status_35_and_the_terminal_as_it_was(wine, tmp_path):
    # cmd.exe under Wine ends itself on Ctrl-C, so the program runs from bash
    # in the terminal that Wine turns into its console.
    wine.tree({d + "/": None for d in TREE})
    assert wine.run("/q", "/r").status == 127
    c = WineConsole(wine, tmp_path, command="bash --norc --noprofile -i")
    try:
        c.pane.wait_for(lambda rows: any(r.strip() for r in rows))
        settings = tmp_path / "before.txt"
        c.pane.line(f"PS1='P$ '; stty -a > {settings}")
        c.pane.wait_for("P$")
        c.pane.line("wine 'M:\\TOOLS\\hopi386.exe' /q /i hop")
        c.pane.wait_for("Key: hop  (3 matches)", timeout=30)
        c.pane.keys("Down", "C-c")
        # Back at bash's prompt, the list gone, before anything is typed.
        c.pane.wait_for(lambda rows: not any(r.startswith("Key: ") for r in rows) and
                        any(r.startswith("P$") for r in rows), timeout=30)
        after = tmp_path / "after.txt"
        status = tmp_path / "status.txt"
        c.pane.line(f"echo $? > {status}; stty -a > {after}")
        deadline = time.monotonic() + 20
        while not (after.exists() and after.stat().st_size) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.2)
        assert status.read_text().strip() == "35"
        assert after.read_text() == settings.read_text()
        assert wine.read("M:\\TOOLS\\dohop.bat") == b""
    finally:
        c.close()


def test_without_a_console_the_list_says_so_and_changes_nothing(wine):
    wine.tree({d + "/": None for d in TREE})
    r = wine.run("/i", "hop")  # standard streams on files, no console
    assert r.status == 36
    assert r.stderr == "hop: There is no console to show the list of matches in.\n"
    assert r.result_batch.text == ""
    assert not r.back_file.exists
