"""hopi386.exe under Wine: install (hop.cfg and hop.bat) and the hand-off
through hop.bat and dohop.bat in Wine's real cmd.exe."""

import pytest

from winebed import HOPI386_EXE

BANNER_FIRST = "hop 1.0 - "
CFG_MESSAGE = "hop: Creating new hop.cfg"
BAT_MESSAGE = "hop: Creating new hop.bat in current working directory."

# Directories with two whole-name matches for the key "proj", listed in this
# order: from M:\WORK the key leads to LIB\PROJ, then SRC\PROJ, then LIB\PROJ.
PROJ_TREE = {"WORK/": None, "LIB/PROJ/": None, "SRC/PROJ/": None}


def launcher(nt_program: str, dos_program: str, result_batch: str,
             first_line: str = "@echo off") -> bytes:
    """hop.bat with the three paths as they must stand in it: under Windows
    NT each call's own ResultBatch in %TEMP%, named anew while the program
    says (status 200 to 249) that another call has the name, and the
    program's status kept through it to end hop.bat with; under DOS the
    program and then dohop.bat."""
    parameters = " %1 %2 %3 %4 %5 %6 %7 %8 %9"
    lines = [first_line,
             'if not "Windows_NT"=="%OS%" goto DOS',
             ":Name",
             'set "HOPRESULT=%TEMP%\\hop~%RANDOM%-%ERRORLEVEL%.bat"',
             nt_program + parameters,
             "if errorlevel 200 if not errorlevel 250 goto Name",
             "set HOPSTATUS=%ERRORLEVEL%",
             'if exist "%HOPRESULT%" call "%HOPRESULT%"',
             'if exist "%HOPRESULT%" del "%HOPRESULT%"',
             "set HOPRESULT=",
             "set HOPSTATUS=& exit /b %HOPSTATUS%",
             ":DOS",
             dos_program + parameters,
             result_batch]
    return "".join(line + "\r\n" for line in lines).encode("cp1252")


TOOLS_LAUNCHER = launcher(r"M:\TOOLS\hopi386.exe", r"M:\TOOLS\hop.exe", r"M:\TOOLS\dohop.bat")


# ---- what install writes ----------------------------------------------------------

def test_install_writes_both_files_byte_for_byte(wine):
    wine.tree({"WORK/": None})
    r = wine.run("/install", "/q", "/n", cwd="WORK")
    assert r.status == 127
    assert r.out == b"" and r.err == b""
    assert r.config_file.raw == b"/q \r\n/n \r\n"
    assert r.launcher_batch.raw == TOOLS_LAUNCHER
    assert not wine.exists("TOOLS\\hop.bat")  # the current directory's, not the program's
    assert r.result_batch.raw == b""


@pytest.mark.parametrize("words, config", [
    (["/install"], b""),
    (["/install", "/q", "/n"], b"/q \r\n/n \r\n"),
    (["/q", "/install", "/n"], b"/q \r\n/n \r\n"),
    (["/q", "/n", "/install"], b"/q \r\n/n \r\n"),
    (["/install", "/define", "home", "M:\\proj", "/n"], b"/define home M:\\proj \r\n/n \r\n"),
    (["-install", "/q"], b"/q \r\n"),
    (["/INSTALL", "/q"], b"/q \r\n"),
    (["/inst", "/q"], b"/q \r\n"),
    (["/Inst", "/c", "/ex"], b"/c \r\n/ex \r\n"),
    (["/install", "/n", "-q"], b"/n \r\n-q \r\n"),  # '-' starts an option word too
])
def test_the_config_file_keeps_the_install_command_s_other_words(wine, words, config):
    # The old hop.cfg acts in this run but is not carried over.
    wine.tree({"WORK/": None, "TOOLS/hop.cfg": "/disable backlog\r\n"})
    r = wine.run(*words, cwd="WORK")
    assert r.status == 127, r.stderr
    assert r.config_file.raw == config
    assert r.launcher_batch.raw == TOOLS_LAUNCHER
    # Read back ahead of a later command line, the file must not install again.
    wine.path("WORK\\hop.bat").unlink()
    again = wine.run(cwd="WORK")
    assert again.status == 127, again.stderr
    assert again.config_file.raw == config
    assert not again.launcher_batch.exists


@pytest.mark.parametrize("words, options", [
    (["/install/q"], ["/q"]),
    (["/n", "-INSTALL-q"], ["/n", "-q"]),
    (["/install /q", "/n"], ["/q", "/n"]),  # one quoted word holding a blank
    (["/inst /q"], ["/q"]),
])
def test_options_run_on_after_the_install_option_are_kept_without_it(wine, words, options):
    # The parser reads "/install/q" as /install, then /q: hop.cfg must not
    # hold the install option, or every later run installs again.
    wine.tree({"WORK/": None})
    r = wine.run(*words, cwd="WORK")
    assert r.status == 127, r.stderr
    assert r.out == b""
    assert r.config_file.lines == [o + " " for o in options]
    wine.path("WORK\\hop.bat").unlink()
    again = wine.run(cwd="WORK")
    assert again.status == 127, again.stderr
    assert again.config_file.raw == r.config_file.raw
    assert not again.launcher_batch.exists


@pytest.mark.parametrize("old_config, words, shown", [
    (None, ["/install"], True),
    (None, ["/install", "/v"], True),
    (None, ["/install", "/q"], False),
    (None, ["/install", "/m"], False),
    ("/q\r\n", ["/install"], False),        # the old hop.cfg acts in this run
    ("/q\r\n", ["/install", "/v"], True),   # and the command line overrides it
    ("/v\r\n", ["/install", "/m"], False),
])
def test_install_announces_both_files_only_below_the_quiet_level(wine, old_config, words, shown):
    wine.tree({"WORK/": None})
    if old_config:
        wine.tree({"TOOLS/hop.cfg": old_config})
    r = wine.run(*words, cwd="WORK")
    assert r.status == 127 and r.err == b""
    assert r.launcher_batch.raw == TOOLS_LAUNCHER
    if shown:
        assert len(r.lines) == 4 and r.lines[0].startswith(BANNER_FIRST)
        assert r.lines[2:] == [CFG_MESSAGE, BAT_MESSAGE]
        assert r.out.count(b"\n") == r.out.count(b"\r\n")
    else:
        assert r.out == b""


# ---- install failures -----------------------------------------------------------------

def _read_only_work(w):
    w.make_read_only("WORK")


def _directory_named_hop_bat(w):
    w.tree({"WORK/hop.bat/": None})


def _read_only_hop_bat(w):
    w.tree({"WORK/hop.bat": "old\r\n"})
    w.make_read_only("WORK\\hop.bat")


def _read_only_data_directory(w):
    w.tree({"DATA/hop.cfg": "/v\r\n"})
    w.make_read_only("DATA")


def _directory_named_hop_cfg(w):
    w.tree({"TOOLS/hop.cfg/": None})


def _key_in_old_config(w):
    w.tree({"TOOLS/hop.cfg": "/q\r\nsrc\r\n"})


NOT_CREATED_BAT = 'hop: Attempt to create "hop.bat" failed.'
NOT_CREATED_CFG = "hop: Can't create file hop.cfg"
KEY_REFUSED = "hop: No search key may be specified when installing"


@pytest.mark.parametrize("spoil, words, env, status, message, config", [
    # hop.bat cannot be created: the new hop.cfg stays.
    (_read_only_work, ["/install", "/n"], None, 8, NOT_CREATED_BAT, b"/n \r\n"),
    (_directory_named_hop_bat, ["/install", "/n"], None, 8, NOT_CREATED_BAT, b"/n \r\n"),
    (_read_only_hop_bat, ["/install", "/n"], None, 8, NOT_CREATED_BAT, b"/n \r\n"),
    # hop.cfg cannot be created: the old one stays and no hop.bat is written.
    (_read_only_data_directory, ["/install", "/n"], {"HOPDATADIR": "M:\\DATA"}, 20,
     NOT_CREATED_CFG, b"/v\r\n"),
    (_directory_named_hop_cfg, ["/install", "/n"], None, 20, NOT_CREATED_CFG, None),
    # A search key: nothing is written, on every try.
    (None, ["/install", "src"], None, 19, KEY_REFUSED, None),
    (None, ["src", "/install", "/q"], None, 19, KEY_REFUSED, None),
    (_key_in_old_config, ["/install"], None, 19, KEY_REFUSED, b"/q\r\nsrc\r\n"),
    (_key_in_old_config, ["/install", "/v"], None, 19, KEY_REFUSED, b"/q\r\nsrc\r\n"),
])
def test_an_install_that_cannot_finish_says_why(wine, spoil, words, env, status, message,
                                                config):
    wine.tree({"WORK/": None, "DATA/": None})
    bat_before = None
    if spoil:
        spoil(wine)
        bat_before = wine.read("WORK\\hop.bat")
    for attempt in range(2):  # the same outcome again: nothing was half done
        r = wine.run(*words, cwd="WORK", env=env)
        assert r.status == status, (attempt, r)
        assert r.stderr == message + "\n"
        assert BAT_MESSAGE not in r.stdout
        assert r.config_file.raw == config
        assert wine.read("WORK\\hop.bat") == bat_before
        assert r.result_batch.raw == b""


# ---- the hand-off through cmd.exe -----------------------------------------------------

def test_hop_bat_hands_every_kind_of_change_to_cmd(wine):
    wine.tree(PROJ_TREE)
    wine.drive("N", {"DATA/": None})
    r = wine.run("/install", "/q", "/n", cwd="WORK")
    assert r.status == 127, r.stderr
    # As the README says: hop.bat's directory on PATH, then hop from anywhere.
    s = wine.shell([r"set PATH=M:\WORK;%PATH%",
                    r"cd /d N:\DATA", r"cd /d M:\WORK",
                    "call hop.bat proj", "cd",   # found
                    "call hop.bat proj", "cd",   # the next one
                    "call hop.bat proj", "cd",   # round to the first again
                    "call hop.bat /b", "cd",    # back where the last hop started
                    "call hop.bat N:", "cd",    # the drive, in the directory cmd keeps
                    "call hop.bat M:", "cd"],
                   cwd="WORK")
    assert s.lines == ["M:\\LIB\\PROJ", "M:\\SRC\\PROJ", "M:\\LIB\\PROJ",
                       "M:\\SRC\\PROJ", "N:\\DATA", "M:\\SRC\\PROJ"], s.stderr
    assert s.stderr == ""


@pytest.mark.parametrize("folder, nt_program, dos_program, result_batch", [
    ("Program Files\\hop",
     r'"M:\Program Files\hop\hopi386.exe"', r'"M:\Program Files\hop\hop.exe"',
     r'"M:\Program Files\hop\dohop.bat"'),
    ("R&D ^ (v2) 100%OS%",
     r'"M:\R&D ^ (v2) 100%%OS%%\hopi386.exe"', r'"M:\R&D ^ (v2) 100%%OS%%\hop.exe"',
     r'"M:\R&D ^ (v2) 100%%OS%%\dohop.bat"'),
])
def test_a_program_in_a_folder_that_cmd_would_split_is_quoted_in_hop_bat(
        wine, folder, nt_program, dos_program, result_batch):
    wine.tree(PROJ_TREE)
    wine.tree({folder.replace("\\", "/") + "/hopi386.exe": HOPI386_EXE})
    program = f"M:\\{folder}\\hopi386.exe"
    r = wine.run("/install", "/q", cwd="WORK", program=program)
    assert r.status == 127, r.stderr
    assert r.launcher_batch.raw == launcher(nt_program, dos_program, result_batch)
    assert r.file(f"M:\\{folder}\\hop.cfg").raw == b"/q \r\n"
    s = wine.shell([r"set PATH=M:\WORK;%PATH%",
                    "call hop.bat proj", "cd", "call hop.bat proj", "cd"], cwd="WORK")
    assert s.lines == ["M:\\LIB\\PROJ", "M:\\SRC\\PROJ"], s.stderr
    # Each call had a ResultBatch of its own: dohop.bat stays as install left it.
    assert s.file(f"M:\\{folder}\\dohop.bat").raw == b""
    assert s.file(f"M:\\{folder}\\back.hop").lines == ["M:\\LIB\\PROJ"]


@pytest.mark.parametrize("typed", [
    "hopi386 /install /q",
    "hopi386.exe /install /q",
    "..\\TOOLS\\hopi386 /install /q",
])
def test_install_typed_elsewhere_names_where_the_program_really_is(wine, typed):
    wine.tree(PROJ_TREE)
    s = wine.shell([r"set PATH=M:\TOOLS;%PATH%", typed, "call hop.bat proj", "cd"], cwd="WORK")
    assert s.lines == ["M:\\LIB\\PROJ"], s.stderr
    assert s.file("WORK\\hop.bat").raw == TOOLS_LAUNCHER
    assert not wine.exists("TOOLS\\hop.bat")


def test_a_directory_named_like_a_command_is_entered_and_nothing_else_runs(wine):
    odd = "M:\\x & echo INJECTED ^& (y) %OS% 50%"
    wine.tree({"WORK/": None, odd[3:] + "/deep/": None})
    r = wine.run("/install", "/q", cwd="WORK")
    assert r.status == 127, r.stderr
    s = wine.shell([r"set PATH=M:\WORK;%PATH%",
                    "call hop.bat deep", "cd", "call hop.bat /b", "cd"], cwd="WORK")
    assert s.lines == [odd + "\\deep", "M:\\WORK"], s.stderr
    assert s.stderr == ""


def test_a_program_in_a_folder_with_a_non_ascii_name_is_started_through_hop_bat(wine):
    # Wine lists "café" in the ANSI code page (é = 0xE9); cmd.exe reads
    # hop.bat in the console's code page, where é has another byte.
    wine.tree(PROJ_TREE)
    wine.tree({"Outils café/hopi386.exe": HOPI386_EXE})
    r = wine.run("/install", "/q", cwd="WORK", program="M:\\Outils caf\xe9\\hopi386.exe")
    assert r.status == 127, r.stderr
    assert b"caf\xe9" not in r.launcher_batch.raw
    s = wine.shell([r"set PATH=M:\WORK;%PATH%", "call hop.bat proj", "cd"], cwd="WORK")
    assert s.lines == ["M:\\LIB\\PROJ"], s.stderr
    assert s.stderr == ""
