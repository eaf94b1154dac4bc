"""hop.bat hands the program's exit status on: in Wine's cmd.exe the
errorlevel after `hop ...` is the program's own (hop.bat keeps it through
the call's file and ends with it), in DOSBox's COMMAND.COM it stays
hop.exe's through the empty dohop.bat; and hop.bat leaves no variable of its
own behind.

cmd.exe is driven as at its prompt (hop.bat named in full, since the
programs' directory is on PATH here and cmd.exe tries .EXE before .BAT;
test_launcher_lookup_wine.py types a bare `hop`): one command line (`cmd /v:on /c LINE`,
!ERRORLEVEL! read when its command runs), not a batch file, since Wine 8's
`call` turns every status but 0 into 1. Wine 8's cmd.exe also runs both
sides of `&&` and `||` whatever the status, so those lines show only that
the line goes on after hop.bat, in the directory it chose; the status they
act on in Windows' cmd.exe is the errorlevel checked here."""

import pytest

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (fixtures)
from winebed import SCRATCH_LETTER

ON_PATH = r"set PATH=M:\TOOLS;%PATH%"


def prompt(wine, line, cwd="WORK"):
    """Runs line as typed at cmd.exe's prompt, with M:\\TOOLS on PATH; the
    RunResult's status is cmd's, that is, the last command's errorlevel."""
    out, err = wine._output_files()
    argv = ["wine", "cmd", "/v:on", "/c", f"{ON_PATH}& {line}"]
    status = wine.bed.execute(argv, wine.path(cwd), None, out, err, 60)
    return wine._result(status, cwd, None, out, err)


def said(result):
    """The lines of cmd.exe's output, without the blank that echo keeps
    before each '&'."""
    return [line.rstrip() for line in result.lines]


@pytest.fixture
def installed(wine):
    wine.tree({"WORK/": None, "SRC/PROJ/": None})
    r = wine.run("/install", "/q", cwd="TOOLS")
    assert r.status == 127, r.stderr
    return wine


@pytest.mark.parametrize("words, status, where", [
    ("proj", 0, r"M:\SRC\PROJ"),   # a landing
    ("xyzzy", 3, r"M:\WORK"),      # no match
    ("/zork", 101, r"M:\WORK"),    # an unknown option
    ("/b", 26, r"M:\WORK"),        # back without a BackFile
    ("/?", 127, r"M:\WORK"),       # help: no search
])
def test_the_errorlevel_after_hop_bat_is_the_program_s_status(installed, words, status, where):
    line = (f"hop.bat {words} & echo status=!ERRORLEVEL!"
            f" & if errorlevel {status} if not errorlevel {status + 1} echo level={status}"
            " & cd")
    r = prompt(installed, line)
    assert said(r)[-3:] == [f"status={status}", f"level={status}", where], r.stdout
    # With hop.bat last on the line, cmd.exe ends with its status.
    assert prompt(installed, f"hop.bat {words}").status == status


def test_the_line_goes_on_after_hop_bat_in_the_directory_it_chose(installed):
    r = prompt(installed, "hop.bat /q proj && cd")
    assert (r.status, said(r)) == (0, [r"M:\SRC\PROJ"])
    r = prompt(installed, "hop.bat /q xyzzy || echo failed")
    assert said(r) == ["failed"] and r.stderr == 'hop: No match found for "xyzzy".\n'


def test_hop_bat_leaves_no_variable_of_its_own(installed):
    # set HOP lists every variable whose name begins with HOP: here only
    # the user's own, before and after a landing and after a failure.
    # (No blank before '&' after set: it would belong to the name.)
    r = prompt(installed, "set HOPUSER=1& set HOP& hop.bat /q proj & set HOP& hop.bat /q xyzzy"
                          " & set HOP& cd")
    assert said(r) == ["HOPUSER=1"] * 3 + [r"M:\SRC\PROJ"], r.stdout


# ---- DOS -------------------------------------------------------------------------------

# (DOSBox's CALL takes a "/?" anywhere on its line for itself and shows its
# own help, so help is not among them.)
DOS_CASES = [("BACK", "hop /b", 26), ("LAND", "hop src", 0), ("MISS", "hop xyzzy", 3),
             ("UNKNOWN", "hop /zork", 101)]
SEEN = r"C:\U\SEEN.TXT"


def levels(name, status):
    """Lines that note name and where the errorlevel stands against status."""
    return [f"if errorlevel {status} if not errorlevel {status + 1} echo {name} {status}>>{SEEN}",
            f"if not errorlevel {status} echo {name} below>>{SEEN}",
            f"if errorlevel {status + 1} echo {name} above>>{SEEN}"]


def test_under_dos_the_errorlevel_after_hop_bat_stays_hop_exe_s(dos_bed):
    typed = ["@echo off"]
    for name, words, status in DOS_CASES:
        typed += [f"call {words} >nul", *levels(name, status), f"cd>>{SEEN}"]
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, "SRC/": None,
                         "U/TYPED.BAT": "".join(line + "\r\n" for line in typed)})
    install, session = dos_bed.run([
        DosCase(r"C:\TOOLS\HOP.EXE", "/install /q", cwd=r"C:\TOOLS"),
        DosCase.shell(r"C:\U\TYPED.BAT", cwd=r"C:\WORK", setup=[r"set PATH=Z:\;C:\TOOLS"]),
    ])
    assert install.status == 127, install.stderr
    seen = dos_bed.read("C", r"U\SEEN.TXT").decode("latin-1").split("\r\n")
    assert seen == ["BACK 26", r"C:\WORK", "LAND 0", r"C:\SRC", "MISS 3", r"C:\SRC",
                    "UNKNOWN 101", r"C:\SRC", ""], session.stdout
