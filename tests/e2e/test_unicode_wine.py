"""hopi386.exe under Wine with names in many scripts: the names it lists,
stores and hands on whole, in UTF-8 inside and UTF-16 at the system, and
the shell that hop.bat takes into each of them."""

import os

import pytest

from test_install_wine import launcher

# Directory names in many scripts; each is written on disk in UTF-8, which
# Wine lists in UTF-16.
NAMES = ["café", "Straße", "Ελληνικά", "Москва", "日本語", "emoji\U0001F600", "עברית",
         "Cafe\u0301s", "naïve&co"]


def test_the_scan_writes_every_name_whole_in_utf8(wine):
    wine.tree({f"SRC/{name}/": None for name in NAMES})
    r = wine.run("/q", "/r", cwd="SRC")
    assert r.status == 127, r.stderr
    listed = r.tree_file().raw.split(b"\r\n")
    assert listed[-1] == b""
    assert sorted(listed[:-1]) == sorted(
        [b"M:\\SRC", b"M:\\TOOLS"] + [("M:\\SRC\\" + name).encode() for name in NAMES])


def test_a_home_outside_the_ansi_code_page_is_stored_whole(wine):
    wine.tree({"SRC/Москва/": None})
    r = wine.run("/q", "/define", "home", "M:\\SRC\\Москва")
    assert r.status == 127, r.stderr
    assert r.home_file.raw == "M:\\SRC\\Москва\r\n".encode()


def test_a_key_in_the_ansi_code_page_reaches_its_directory(wine):
    wine.tree({"SRC/café/": None, "WORK/": None})
    r = wine.run("/q", "café", cwd="WORK")
    assert r.status == 0, r.stderr
    # cmd.exe reads dohop.bat in the OEM code page without a console: é is 0x82
    assert r.result_batch.raw == b'M:\r\ncd "M:\\SRC\\caf\x82"\r\n'
    assert r.back_file.raw == b"M:\\WORK\r\n"


# ---- data files of an earlier build, in the ANSI code page (1252 here) ------------

OLD_TREE = (b"M:\\SRC\r\nM:\\SRC\\caf\xe9\r\nM:\\SRC\\caf\xe9\\sub\r\nM:\\SRC\\na\xefve&co\r\n"
            b"M:\\TOOLS\r\nM:\\WORK\r\n")
# cmd.exe reads dohop.bat in the OEM code page (437) without a console.
CAFE_BATCH = b'M:\r\ncd "M:\\SRC\\caf\x82"\r\n'


def old_drive(wine, files):
    wine.tree({"SRC/café/sub/": None, "SRC/naïve&co/": None, "WORK/": None})
    wine.tree({"TOOLS/" + name: data for name, data in files.items()})


def test_an_ansi_tree_file_leads_to_its_directories_without_a_rescan(wine):
    old_drive(wine, {"dirtree.M": OLD_TREE})
    for key in ("café", "CAFÉ", "caf"):
        r = wine.run("/q", key, cwd="WORK")
        assert (r.status, r.result_batch.raw) == (0, CAFE_BATCH), (key, r.stderr)
        assert r.tree_file().raw == OLD_TREE, key  # not rebuilt
    r = wine.run("/q", "CAFÉ\\sub", cwd="WORK")  # aligned by characters
    assert (r.status, r.result_batch.raw) == (0, b'M:\r\ncd "M:\\SRC\\caf\x82\\sub"\r\n'), r.stderr
    r = wine.run("/q", "NAÏVE", cwd="WORK")
    assert (r.status, r.result_batch.raw) == (0, b'M:\r\ncd "M:\\SRC\\na\x8bve&co"\r\n')
    assert r.tree_file().raw == OLD_TREE


def test_an_ansi_current_directory_line_is_found(wine):
    old_drive(wine, {"dirtree.M": OLD_TREE})
    r = wine.run("/q", "work", cwd="SRC\\café")
    assert (r.status, r.result_batch.raw) == (0, b'M:\r\ncd "M:\\WORK"\r\n'), r.stderr
    assert r.back_file.raw == "M:\\SRC\\café\r\n".encode()
    assert r.tree_file().raw == OLD_TREE


def test_ansi_home_and_back_files_are_read(wine):
    old_drive(wine, {"home.hop": b"M:\\SRC\\caf\xe9\r\n", "back.hop": b"M:\\SRC\\caf\xe9\r\n"})
    r = wine.run("/q", "/b", cwd="WORK")
    assert (r.status, r.result_batch.raw) == (127, CAFE_BATCH), r.stderr
    assert r.back_file.raw == b"M:\\WORK\r\n"
    r = wine.run("/q", "/h", cwd="WORK")
    assert (r.status, r.result_batch.raw) == (127, CAFE_BATCH), r.stderr


def test_an_ansi_config_file_is_read(wine):
    old_drive(wine, {"hop.cfg": b"/q\r\n/define home M:\\SRC\\na\xefve&co\r\n"})
    r = wine.run(cwd="WORK")
    assert r.status == 127, r.stderr
    assert r.home_file.raw == "M:\\SRC\\naïve&co\r\n".encode()


# ---- through hop.bat in cmd.exe ---------------------------------------------------
# cmd.exe reads batch files in the console's code page, 437 here (Wine's cmd
# of this version reads them in the OEM code page whatever chcp says). A
# path that 437 spells is written as it is ("page"); in the others each name
# that 437 cannot spell is written as its short name, which Wine makes for
# every long name ("short"). Keys reach
# cmd.exe whole through the environment (%HOPKEY%), as typed ones do through
# the console, and `cd` under cmd /u shows where the shell stands in UTF-16.

ROUTES = [
    # name, key, route
    ("café", "CAFÉ", "page"),
    ("Straße", "STRAßE", "page"),
    ("Ελληνικά", "ελλην", "short"),
    ("Москва", "моск", "short"),
    ("日本語", "日本", "short"),
    ("emoji\U0001F600", "EMOJI\U0001F600", "short"),    # outside the BMP
    ("עברית", "עבר", "short"),                          # right to left
    ("Cafe\u0301s", "CAFE\u0301S", "short"),            # a combining mark, which 437 lacks
    ("naïve&co", "NAÏVE&CO", "page"),                   # & beside letters 437 has
]


def spelt(wine, path: str) -> str:
    """path as the ResultBatch and hop.bat must name it: each name that code
    page 437 cannot spell by its short name."""
    parts = path.split("\\")
    for i, part in enumerate(parts):
        try:
            part.encode("cp437")
        except UnicodeEncodeError:
            parts[i] = wine.short_name("\\".join(path.split("\\")[:i + 1]))
    return "\\".join(parts)


def hop_bat(wine, folder="WORK"):
    r = wine.run("/install", "/q", cwd=folder)
    assert r.status == 127, r.stderr


@pytest.mark.parametrize("name, key, route", ROUTES, ids=[r[0] for r in ROUTES])
def test_every_name_is_reached_through_hop_bat_by_a_key_in_its_script(wine, name, key, route):
    wine.tree({f"SRC/{n}/": None for n, _, _ in ROUTES} | {"WORK/": None})
    hop_bat(wine)
    target = "M:\\SRC\\" + name
    r = wine.run("/q", key, cwd="WORK")
    assert r.status == 0, r.stderr
    written = spelt(wine, target)
    assert (written != target) == (route == "short"), written
    assert r.result_batch.raw == f'M:\r\ncd "{written}"\r\n'.encode("cp437")
    s = wine.shell([r"set PATH=M:\WORK;%PATH%", 'call hop.bat "%HOPKEY%"', "cd",
                    "call hop.bat /b", "cd"], cwd="WORK", env={"HOPKEY": key}, unicode=True)
    assert s.lines == [target, "M:\\WORK"], s.stderr
    assert s.stderr == ""
    assert wine.read("TOOLS\\back.hop") == (target + "\r\n").encode()


# A home two names deep outside the code page, one of them outside the BMP.
HOME = "M:\\SRC\\emoji\U0001F600\\Москва"


def test_a_home_outside_the_code_page_is_defined_and_reached_through_hop_bat(wine):
    wine.tree({"SRC/emoji\U0001F600/Москва/": None, "WORK/": None})
    hop_bat(wine)
    s = wine.shell([r"set PATH=M:\WORK;%PATH%", 'call hop.bat /q /define home "%HOPHOME%"',
                    "call hop.bat /h", "cd", "type nul > landed.txt", "call hop.bat /b", "cd"],
                   cwd="WORK", env={"HOPHOME": HOME}, unicode=True)
    # Wine's cmd.exe shows the folders above as the change named them.
    shown = spelt(wine, HOME.rsplit("\\", 1)[0]) + "\\Москва"
    assert s.lines == [shown, "M:\\WORK"], s.stderr
    assert wine.exists(HOME + "\\landed.txt")
    # The shell stood in it by a short name; hop reads it in its long form.
    assert wine.read("TOOLS\\back.hop") == (HOME + "\r\n").encode()
    assert wine.read("TOOLS\\home.hop") == (HOME + "\r\n").encode()
    r = wine.run("/q", "/h", cwd="WORK")
    assert r.status == 127, r.stderr
    assert r.result_batch.raw == f'M:\r\ncd "{spelt(wine, HOME)}"\r\n'.encode()


def test_hop_bat_in_a_folder_outside_the_code_page_starts_a_program_there(wine):
    tools, work = "M:\\Инструменты", "M:\\Работа"
    wine.tree({"Инструменты/hopi386.exe": wine.path("TOOLS\\hopi386.exe"),
               "Работа/": None, "SRC/Москва/": None})
    r = wine.run("/install", "/q", cwd="Работа", program=tools + "\\hopi386.exe")
    assert r.status == 127, r.stderr
    # Every path in it by the short name of its folder.
    short = spelt(wine, tools)
    assert r.launcher_batch.raw == launcher(short + "\\hopi386.exe", short + "\\hop.exe",
                                            short + "\\dohop.bat")
    s = wine.shell(["set PATH=%HOPBAT%;%PATH%", "call hop.bat %HOPKEY%", "cd"], cwd="Работа",
                   env={"HOPBAT": work, "HOPKEY": "моск"}, unicode=True)
    assert s.lines == ["M:\\SRC\\Москва"], s.stderr
    assert wine.read("Инструменты\\back.hop") == (work + "\r\n").encode()


def test_the_console_keeps_its_code_page_and_the_prompt_shows_the_long_name(wine):
    # What a person sees: the prompt after a change by the short name.
    wine.tree({"SRC/Москва/": None, "WORK/": None})
    hop_bat(wine)
    c = wine.console_shell([r"set PATH=M:\WORK;%PATH%", "chcp", "call hop.bat %HOPKEY%", "chcp",
                            "echo on", "rem"], cwd="WORK", env={"HOPKEY": "моск"})
    assert c.status == 0, c.text
    screen = [line for line in c.screen if line.strip()]
    assert screen == ["Active code page: 437", "Active code page: 437", "M:\\SRC\\Москва>rem"]


def test_a_temp_folder_outside_the_code_page_holds_each_call_s_file(wine):
    # As under a user name in another script: hop.bat names the call's file
    # by %TEMP%, which cmd.exe and the program both hold whole.
    wine.tree({"SRC/Москва/": None, "WORK/": None, "Ζωή/Temp/": None})
    hop_bat(wine)
    temp = wine.path("Ζωή\\Temp")
    os.utime(temp, ns=(0, 0))
    s = wine.shell([r"set PATH=M:\WORK;%PATH%", "set TEMP=%HOPTEMP%", "call hop.bat %HOPKEY%",
                    "cd"], cwd="WORK", env={"HOPKEY": "моск", "HOPTEMP": "M:\\Ζωή\\Temp"},
                   unicode=True)
    assert s.lines == ["M:\\SRC\\Москва"], s.stderr
    assert temp.stat().st_mtime_ns != 0 and list(temp.iterdir()) == []  # made there, then gone
