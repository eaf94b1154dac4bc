"""hopi386.exe in a program folder that cannot be written, as C:\\Program
Files is for everyone but an administrator: the data files go to
%LOCALAPPDATA%\\hop, which the program makes and names once; HOPDATADIR
still wins; the data files that an earlier build kept beside the program
are still read. The folder is made immutable (chattr +i), which binds root
too. Wine sets LOCALAPPDATA itself when a process starts, so each test's
batch file points it at a folder of the test's own drive first; one test
uses Wine's own."""

import shutil

import pytest

DATA = "LOCAL\\hop"
NOTE = "hop: The program's folder cannot be written: the data files are kept in M:\\LOCAL\\hop."
NOTE_START = "hop: The program's folder cannot be written: the data files are kept in "


def lock_program_folder(wine, entries=None):
    wine.tree({"LOCAL/": None, "WORK/": None, "SRC/PROJ/": None, "X/": None, **(entries or {})})
    wine.make_read_only("TOOLS")


def shell(wine, lines, **kwargs):
    """The lines in cmd.exe, with LOCALAPPDATA on the test's drive."""
    return wine.shell([r"set LOCALAPPDATA=M:\LOCAL", *lines], **kwargs)


def test_hop_bat_works_fully_from_a_folder_that_cannot_be_written(wine):
    lock_program_folder(wine)
    s = shell(wine, [r"M:\TOOLS\hopi386.exe /install",
                     r"M:\TOOLS\hopi386.exe /install /q",
                     r"call M:\WORK\hop.bat proj", "cd",
                     r"call M:\WORK\hop.bat /r",
                     r"call M:\WORK\hop.bat /define home M:\X", "cd",
                     r"call M:\WORK\hop.bat /h", "cd",
                     r"call M:\WORK\hop.bat /b", "cd"], cwd="WORK")
    # (The batch's status is the last hop's, 127 for /b, which Wine's call
    # turns into 1: hop.bat hands the program's status on.)
    assert s.stderr == "", s.stderr
    lines = s.lines
    # Told once, by the run that made the folder, before its own messages.
    assert lines.count(NOTE) == 1
    assert lines.index(NOTE) < lines.index("hop: Creating new hop.cfg")
    assert [line for line in lines if line.startswith("M:\\")] == [
        "M:\\SRC\\PROJ", "M:\\SRC\\PROJ", "M:\\X", "M:\\SRC\\PROJ"]
    assert wine.read(DATA + "\\hop.cfg") == b"/q \r\n"
    assert wine.read(DATA + "\\home.hop") == b"M:\\X\r\n"
    assert wine.read(DATA + "\\back.hop") == b"M:\\X\r\n"
    assert b"M:\\SRC\\PROJ\r\n" in wine.read(DATA + "\\dirtree.M")
    assert wine.exists("WORK\\hop.bat")


@pytest.mark.parametrize("quiet", ["/q", "/m"])
def test_a_quieted_run_makes_the_folder_without_a_word(wine, quiet):
    lock_program_folder(wine)
    s = shell(wine, [rf"M:\TOOLS\hopi386.exe {quiet} /r", "echo %ERRORLEVEL%"])
    assert s.lines == ["127"] and s.stderr == "", s
    assert wine.exists(DATA + "\\dirtree.M")
    s = shell(wine, [r"M:\TOOLS\hopi386.exe /r", "echo %ERRORLEVEL%"])
    assert s.lines[-1] == "127" and NOTE not in s.lines  # the folder is there: nothing to tell


def test_wines_own_local_app_data_is_used(wine):
    lock_program_folder(wine)
    where = wine.shell(["echo %LOCALAPPDATA%"]).lines[0] + "\\hop"
    assert where.startswith("C:\\")
    made = (wine.bed.prefix / "dosdevices" / "c:").resolve().joinpath(*where[3:].split("\\"))
    shutil.rmtree(made, ignore_errors=True)
    try:
        s = wine.shell([r"M:\TOOLS\hopi386.exe /r"])
        assert NOTE_START + where + "." in s.lines, s
        assert (made / "dirtree.M").is_file()
    finally:
        shutil.rmtree(made, ignore_errors=True)


def test_a_run_without_hop_bat_hands_its_change_to_the_data_directory(wine):
    # dohop.bat cannot be written beside the program; a search started
    # directly writes it into the data directory.
    lock_program_folder(wine)
    s = shell(wine, [r"M:\TOOLS\hopi386.exe /q proj", "echo %ERRORLEVEL%", "cd"], cwd="WORK")
    assert s.lines == ["0", "M:\\WORK"] and s.stderr == "", s
    assert wine.read(DATA + "\\dohop.bat") == b'M:\r\ncd "M:\\SRC\\PROJ"\r\n'


def test_hopdatadir_still_wins(wine):
    lock_program_folder(wine, {"DATA/": None})
    s = shell(wine, [r"M:\TOOLS\hopi386.exe /install", r"call M:\WORK\hop.bat proj", "cd"],
              cwd="WORK", env={"HOPDATADIR": "M:\\DATA"})
    assert s.status == 0 and s.stderr == "", s.stderr
    assert NOTE not in s.lines and s.lines[-1] == "M:\\SRC\\PROJ"
    assert wine.exists("DATA\\hop.cfg") and wine.exists("DATA\\dirtree.M")
    assert wine.exists("DATA\\dohop.bat")  # of the install run, started without hop.bat
    assert not wine.exists(DATA)


def test_an_earlier_builds_data_beside_the_program_is_still_read(wine):
    # The earlier TreeFile leads the key proj from M:\OLD to M:\X\PROJ, where
    # a rescan would give M:\OLD\PROJ; its hop.cfg quiets the banner.
    earlier = {
        "TOOLS/hop.cfg": "/q\r\n",
        "TOOLS/dirtree.M": "M:\\\r\nM:\\OLD\r\nM:\\X\r\nM:\\X\\PROJ\r\n",
        "TOOLS/dirtree.N": "N:\\\r\nN:\\ONLY\r\nN:\\ONLY\\GONE\r\n",
        "TOOLS/home.hop": "M:\\X\r\n",
        "TOOLS/back.hop": "M:\\OLD\r\n",
    }
    wine.tree({"OLD/PROJ/": None, "X/PROJ/": None, "WORK/": None, "ELSE/": None, **earlier})
    wine.drive("N", {"ONLY/": None})
    # The current hop.bat, written where the data files do not matter.
    assert wine.run("/install", "/q", cwd="WORK", env={"HOPDATADIR": "M:\\ELSE"}).status == 127
    lock_program_folder(wine)
    s = shell(wine, [r"call M:\WORK\hop.bat /b", "cd",
                     r"call M:\WORK\hop.bat proj", "cd",
                     r"call M:\WORK\hop.bat /h", "cd",
                     r"call M:\WORK\hop.bat n:only", "cd"], cwd="WORK")
    assert s.status == 0 and s.stderr == "", s.stderr
    # Quiet (the earlier hop.cfg): no banner, and the note left out.
    assert s.lines == ["M:\\OLD", "M:\\X\\PROJ", "M:\\X", "N:\\ONLY"]
    # Taken in whole, and every write went to the data directory.
    assert wine.read(DATA + "\\dirtree.N") == earlier["TOOLS/dirtree.N"].encode()
    assert wine.read(DATA + "\\hop.cfg") == b"/q\r\n"
    assert wine.read(DATA + "\\back.hop") == b"M:\\X\r\n"
    # A file that the data directory lacks again is read from beside the
    # program again.
    wine.path(DATA + "\\home.hop").unlink()
    s = shell(wine, [r"call M:\WORK\hop.bat /h", "cd"], cwd="WORK")
    assert s.lines == ["M:\\X"]


def test_an_earlier_format_hop_bat_leaves_the_shell_where_it_was(wine):
    # That hop.bat runs dohop.bat beside the program, which such a folder
    # cannot hold: cmd.exe says it cannot find it, and nothing moves.
    old_launcher = ("@echo off\r\nif not \"Windows_NT\"==\"%OS%\" goto DOS\r\n"
                    "M:\\TOOLS\\hopi386.exe %1 %2 %3 %4 %5 %6 %7 %8 %9\r\ngoto Do\r\n:DOS\r\n"
                    "M:\\TOOLS\\hop.exe %1 %2 %3 %4 %5 %6 %7 %8 %9\r\n:Do\r\n"
                    "M:\\TOOLS\\dohop.bat\r\n")
    lock_program_folder(wine, {"WORK/hop.bat": old_launcher})
    s = shell(wine, [r"call M:\WORK\hop.bat /q proj", "cd"], cwd="WORK")
    assert s.lines == ["M:\\WORK"]
    assert s.stderr != ""
    assert wine.read(DATA + "\\dohop.bat") == b'M:\r\ncd "M:\\SRC\\PROJ"\r\n'
