"""Whether cmd.exe reaches hop.bat when the user types `hop`: install warns
when a program named hop (hop.exe, hop.com) would start instead, beside
hop.bat or earlier on PATH, and writes hop.bat as it always does; and set up
as README says (hop.bat in a directory of its own on PATH, the programs'
directory off it), `hop KEY` typed at Wine's cmd.exe prompt lands."""

import re

import pytest

from test_install_wine import TOOLS_LAUNCHER
from tmuxbed import Pane
from winebed import terminal_env

BESIDE = 'hop: Warning: for "hop", cmd.exe would start {}, not the hop.bat beside it.'
ON_PATH = 'hop: Warning: for "hop", cmd.exe would start {}, not hop.bat: PATH names {} {} M:\\BIN.'
ADVICE = ("hop: Run the install from a directory on PATH that holds no {} (such as C:\\Bin), "
          "and leave {} off PATH.")
EXE_ADVICE = ADVICE.format("hop.exe", "M:\\TOOLS")

# A stand-in for the DOS build: only its name matters to cmd.exe's lookup.
DOS_PROGRAM = b"\xb4\x4c\xcd\x21"


def install(wine, cwd, path=None, words="/q", pathext=None):
    """hopi386 /install in cwd from cmd.exe, with PATH (and PATHEXT) set
    first when given; the program's status is the last line."""
    lines = []
    if path is not None:
        lines.append(f"set PATH={path};%PATH%")
    if pathext is not None:
        lines.append(f"set PATHEXT={pathext}")
    lines += [rf"M:\TOOLS\hopi386.exe /install {words}", "echo %ERRORLEVEL%"]
    return wine.shell(lines, cwd=cwd)


@pytest.mark.parametrize("entries, cwd, path, pathext, warning", [
    # hop.bat beside the DOS build: cmd.exe takes .EXE before .BAT.
    ({"TOOLS/hop.exe": DOS_PROGRAM}, "TOOLS", None, None,
     [BESIDE.format("M:\\TOOLS\\hop.exe"), EXE_ADVICE]),
    ({"TOOLS/HOP.COM": DOS_PROGRAM}, "TOOLS", None, None,
     [BESIDE.format("M:\\TOOLS\\hop.com"), ADVICE.format("hop.com", "M:\\TOOLS")]),
    # The programs' directory on PATH before hop.bat's, however PATH spells it.
    ({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", r"M:\TOOLS;M:\BIN", None,
     [ON_PATH.format("M:\\TOOLS\\hop.exe", "M:\\TOOLS", "before"), EXE_ADVICE]),
    # (named as PATH spells it, the drive letter in upper case)
    ({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", '"m:\\tools\\";m:\\bin\\', None,
     [ON_PATH.format("M:\\tools\\hop.exe", "M:\\tools", "before"),
      ADVICE.format("hop.exe", "M:\\tools")]),
    ({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", r"M:\TOOLS", None,
     [ON_PATH.format("M:\\TOOLS\\hop.exe", "M:\\TOOLS", "and not"), EXE_ADVICE]),
    # A quoted entry may hold a ';'; empty and relative entries (which count
    # from wherever hop is typed) are passed over.
    ({"A;B/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", r';"M:\A;B";;M:\BIN', None,
     [ON_PATH.format("M:\\A;B\\hop.exe", "M:\\A;B", "before"),
      ADVICE.format("hop.exe", "M:\\A;B")]),
    ({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", r"TOOLS;..\TOOLS;M:\BIN", None, []),
    # As README sets it up: nothing to say.
    ({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", r"M:\BIN", None, []),
    ({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None}, "BIN", r"M:\BIN;M:\TOOLS", None, []),
    ({"BIN/": None}, "BIN", r"M:\TOOLS;M:\BIN", None, []),          # no hop.exe there
    ({"TOOLS/hop.exe": DOS_PROGRAM}, "TOOLS", None, ".BAT;.EXE", []),  # .BAT tried first
])
def test_install_warns_when_a_program_comes_before_hop_bat(wine, entries, cwd, path, pathext,
                                                            warning):
    wine.tree(entries)
    s = install(wine, cwd, path, pathext=pathext)
    assert s.lines == ["127"], s
    assert s.stderr.splitlines() == warning
    # hop.bat is the one it always was.
    assert s.launcher_batch.raw == TOOLS_LAUNCHER


def test_the_warning_goes_to_standard_error_unless_mute(wine):
    wine.tree({"TOOLS/hop.exe": DOS_PROGRAM})
    told = install(wine, "TOOLS", words="")
    assert told.lines[-3:] == ["hop: Creating new hop.cfg",
                               "hop: Creating new hop.bat in current working directory.", "127"]
    assert told.stderr.splitlines() == [BESIDE.format("M:\\TOOLS\\hop.exe"), EXE_ADVICE]
    muted = install(wine, "TOOLS", words="/m")
    assert muted.lines == ["127"] and muted.stderr == "", muted
    assert muted.launcher_batch.raw == told.launcher_batch.raw == TOOLS_LAUNCHER


# ---- hop KEY typed at the prompt ----------------------------------------------------

PROMPT = re.compile(r"^([A-Z]:\\[^>]*)>")


class Prompt:
    """Wine's cmd.exe in tmux on drive M:, typed into as a user does."""

    def __init__(self, wine, tmp_path):
        env = terminal_env(wine.bed)
        self.pane = Pane(tmp_path, "wine cmd", 100, 30, env, cwd=wine.root)

    def last(self, rows):
        text = [r for r in rows if r.strip()]
        return text[-1] if text else ""

    def wait_prompt(self, directory, timeout=30):
        def ready(rows):
            m = PROMPT.match(self.last(rows))
            return m is not None and self.last(rows).endswith(">") and m.group(1) == directory
        return self.pane.wait_for(ready, timeout)

    def typed(self, line, directory):
        """On a cleared screen, types line and Enter and waits until cmd has
        run it and shows its prompt in directory; returns the rows."""
        self.pane.line("cls")
        self.pane.wait_for(lambda rows: len([r for r in rows if r.strip()]) == 1 and
                           PROMPT.match(self.last(rows)) is not None)
        self.pane.line(line)

        def done(rows):
            text = [r for r in rows if r.strip()]
            m = PROMPT.match(text[-1]) if text else None
            return (len(text) >= 2 and text[0].endswith(">" + line) and m is not None and
                    text[-1].endswith(">") and m.group(1) == directory)
        return self.pane.wait_for(done)

    def run(self, line, directory):
        """Types line at the prompt; once cmd stands in directory, the status
        that echo %ERRORLEVEL% prints there. What the line showed is kept
        in shown."""
        self.shown = self.typed(line, directory)
        rows = self.typed("echo status=%ERRORLEVEL%", directory)
        return int(next(r for r in rows if r.startswith("status=")).split("=")[1])


@pytest.fixture
def prompt(wine, tmp_path):
    p = Prompt(wine, tmp_path)
    p.wait_prompt("M:\\")
    yield p
    p.pane.close()


def test_hop_key_typed_at_the_prompt_lands_as_readme_sets_it_up(wine, prompt):
    # README: the programs in C:\Tools, hop.bat installed into C:\Bin, which
    # alone goes on PATH; the program run by its full path.
    wine.tree({"TOOLS/hop.exe": DOS_PROGRAM, "BIN/": None, "SRC/API/": None, "SRC/SERVER/": None,
               "WORK/": None})
    prompt.pane.line(r"cd /d M:\BIN")
    prompt.wait_prompt("M:\\BIN")
    assert prompt.run(r"M:\TOOLS\hopi386 /install /q /f", "M:\\BIN") == 127
    assert not any(row.startswith("hop:") for row in prompt.shown)  # nothing to warn of
    assert wine.read("BIN\\hop.bat") == TOOLS_LAUNCHER
    prompt.pane.line(r"set PATH=M:\BIN;%PATH%")
    prompt.wait_prompt("M:\\BIN")
    prompt.pane.line(r"cd \WORK")
    prompt.wait_prompt("M:\\WORK")
    assert prompt.run("hop api", "M:\\SRC\\API") == 0
    # A typo lands nowhere and keeps its own status, typed at the prompt.
    assert prompt.run("hop sevrer", "M:\\SRC\\API") == 3
    rows = prompt.typed("hop /v sevrer", "M:\\SRC\\API")
    assert "hop: Did you mean SERVER?" in rows
    assert prompt.run("hop /b", "M:\\WORK") == 127
