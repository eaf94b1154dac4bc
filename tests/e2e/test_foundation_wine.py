"""hopi386.exe under Wine: the program file itself, start-up, the data file
locations, and the Windows NT layer beneath them (command line, drives,
paths, text files, listings)."""

import subprocess

import pytest

from winebed import HOPI386_EXE

BANNER_FIRST = "hop 1.0 - "


# ---- the program file ------------------------------------------------------------

def test_program_is_a_kernel32_only_pe32_i386_console_program(wine_bed):
    headers = subprocess.run(["i686-w64-mingw32-objdump", "-f", "-p", str(HOPI386_EXE)],
                             capture_output=True, text=True, check=True).stdout
    assert "file format pei-i386" in headers
    assert "architecture: i386" in headers
    assert "(PE32)" in headers and "(PE32+)" not in headers
    assert "(Windows CUI)" in headers
    dlls = [line.split(":", 1)[1].strip() for line in headers.splitlines()
            if line.strip().startswith("DLL Name:")]
    assert dlls == ["KERNEL32.dll"]


# ---- start-up without words -------------------------------------------------------

@pytest.mark.parametrize("cwd, shown", [
    ("\\", "M:\\"),
    ("SRC", "M:\\SRC"),
    ("SRC\\Deep Sub", "M:\\SRC\\Deep Sub"),
])
def test_no_words_prints_the_directory_and_empties_the_result_batch(wine, cwd, shown):
    wine.tree({"SRC/Deep Sub/": None, "TOOLS/dohop.bat": "M:\r\ncd \"M:\\OLD\"\r\n"})
    r = wine.run(cwd=cwd)
    assert r.status == 127
    assert r.err == b""
    assert r.lines[0].startswith(BANNER_FIRST)
    assert r.out.endswith(shown.encode() + b"\r\n")
    assert r.out.count(b"\n") == r.out.count(b"\r\n")
    assert r.result_batch.raw == b""


def test_a_result_batch_that_cannot_be_created_ends_with_status_5(wine):
    # (A folder that cannot be written moves dohop.bat with the data files:
    # test_conventions_wine.py.)
    wine.tree({"SRC/": None, "TOOLS/dohop.bat/": None})
    r = wine.run(cwd="SRC")
    assert r.status == 5
    assert r.err == b"hop: Unable to open M:\\TOOLS\\dohop.bat.\r\n"
    assert r.out == b""


@pytest.mark.parametrize("typed", [
    r"M:\TOOLS\hopi386.exe",
    r"M:\TOOLS\HOPI386",
    r"..\TOOLS\hopi386.exe",
    r'"M:\TOOLS\hopi386.exe"',
    r"hopi386",  # found through PATH
])
def test_the_result_batch_lies_beside_the_program_however_it_was_named(wine, typed):
    wine.tree({"SRC/": None, "TOOLS/dohop.bat": "cd \\\r\n"})
    r = wine.shell([r"set PATH=M:\TOOLS;%PATH%", typed], cwd="SRC")
    assert r.lines[-1] == "M:\\SRC"
    assert r.result_batch.raw == b""
    assert not wine.exists("SRC\\dohop.bat")


# ---- data file locations ------------------------------------------------------------

@pytest.mark.parametrize("name, value, data_dir", [
    (None, None, "M:\\TOOLS"),
    ("HOPDATADIR", "M:\\DATA", "M:\\DATA"),
    ("HOPDATADIR", "M:\\DATA\\", "M:\\DATA"),
    ("HopDataDir", "M:\\DATA", "M:\\DATA"),  # the name's case does not matter
    ("HOPDATADIR", "M:", "M:\\"),
    ("HOPDATADIR", "N:\\STORE", "N:\\STORE"),
])
def test_a_rescan_writes_the_tree_file_into_the_data_directory(wine, name, value, data_dir):
    wine.tree({"DATA/": None, "SRC/": None})
    wine.drive("N", {"STORE/": None})
    env = {name: value} if name else None
    r = wine.run("/r", cwd="SRC", env=env)
    assert r.status == 127
    tree = r.tree_file("M")
    assert tree.path == wine.path(data_dir + "\\dirtree.M")
    assert "M:\\SRC" in tree.lines and tree.crlf
    assert r.result_batch.raw == b""  # the ResultBatch stays beside the program
    if data_dir != "M:\\TOOLS":
        assert not wine.exists("TOOLS\\dirtree.M")


def test_a_relative_data_directory_counts_from_the_start_directory(wine):
    # The change to M:\OTHER\TARGET happens before the BackFile is written:
    # it must still go to M:\SRC\DATA.
    wine.tree({"SRC/DATA/": None, "OTHER/TARGET/": None})
    r = wine.run("target", cwd="SRC", env={"HOPDATADIR": "DATA"})
    assert r.status == 0, r.stderr
    assert r.result_batch.lines == ["M:", 'cd "M:\\OTHER\\TARGET"']
    assert wine.read("SRC\\DATA\\back.hop") == b"M:\\SRC\r\n"
    assert wine.exists("SRC\\DATA\\dirtree.M")
    assert not wine.exists("OTHER\\TARGET\\DATA")


# ---- the command line ----------------------------------------------------------------

@pytest.mark.parametrize("typed, word", [
    (r'"/q"', None),                       # quotes removed: still the option /q
    (r'/define home M:\a\"b', r'M:\a"b'),  # \" is a literal quote
    (r'/define home M:\a\\"b"', r"M:\a\b"),  # \\" is one backslash, then quoting
    (r"/define home M:\a\\b", r"M:\a\\b"),  # backslashes before no quote stay
    (r'/define home "a""b"', r'a"b'),      # "" inside quotes is a literal quote
    (r'/define home a"b', "ab"),           # an unclosed quote runs to the end
])
def test_words_are_split_by_the_c_runtime_rules(wine, typed, word):
    # Install writes the words it was given into hop.cfg.
    r = wine.shell([f"{wine.program} /inst {typed}"], cwd="TOOLS")
    assert r.status == 127, r.stderr
    words = r.config_file.text.split()
    if word is None:
        assert words == ["/q"]
    else:
        assert words == ["/define", "home", config_word(word)]


def config_word(word):
    """The word as install writes it into hop.cfg: one that holds a double
    quote in double quotes, each of its own doubled, so that it reads back
    whole."""
    return '"' + word.replace('"', '""') + '"' if '"' in word else word


def test_words_given_directly_reach_the_program_unchanged(wine):
    # Wine quotes each word for the program; splitting must give them back.
    word = 'M:\\a\\"b\\'
    r = wine.run("/inst", "/define", "home", word, cwd="TOOLS")
    assert r.status == 127, r.stderr
    assert r.config_file.text.split() == ["/define", "home", config_word(word)]


def test_install_names_the_program_by_its_full_path(wine):
    r = wine.shell([r"set PATH=M:\TOOLS;%PATH%", "hopi386 /inst"], cwd="TOOLS")
    assert r.status == 127, r.stderr
    assert "M:\\TOOLS\\hopi386.exe %1 %2 %3 %4 %5 %6 %7 %8 %9" in r.launcher_batch.lines


# ---- drives and paths ------------------------------------------------------------------

@pytest.mark.parametrize("start, word, home", [
    ("SRC\\SUB", "..", "M:\\SRC"),
    ("SRC", "", "M:\\SRC"),
    ("SRC", "M:/A/./B/../C", "M:\\A\\C"),
    ("SRC", "\\X", "M:\\X"),
    ("SRC", "n:x", "N:\\x"),       # a drive never visited: its root
    ("SRC", "N:\\y\\..", "N:\\"),
])
def test_define_home_stores_the_absolute_path(wine, start, word, home):
    wine.tree({"SRC/SUB/": None})
    wine.drive("N")
    words = ["/define", "home"] + ([word] if word else [])
    r = wine.run(*words, cwd=start)
    assert r.status == 127, r.stderr
    assert r.home_file.raw == home.encode() + b"\r\n"


def test_define_home_above_the_root_is_refused(wine):
    wine.tree({"SRC/": None})
    r = wine.run("/define", "home", "..\\..", cwd="SRC")
    assert r.status == 28
    assert r.err == b'hop: Illegal argument for option "/home".\r\n'
    assert not r.home_file.exists


def test_another_drive_counts_from_the_directory_the_shell_left_there(wine):
    wine.tree({"SRC/": None})
    wine.drive("N", {"A/Y/": None, "B/Y/": None})
    shell = wine.shell([r"cd /d N:\A", r"cd /d M:\SRC",
                        f"{wine.program} /define home N:x"], cwd="SRC")
    assert shell.home_file.lines == ["N:\\A\\x"]


@pytest.mark.parametrize("visited, found", [
    (None, "N:\\A\\Y"),        # never visited: the search starts at N:\
    ("N:\\A\\Y", "N:\\B\\Y"),  # the shell stood in N:\A\Y: the next one
])
def test_a_drive_prefixed_search_starts_in_that_drive_s_directory(wine, visited, found):
    wine.tree({"SRC/": None})
    wine.drive("N", {"A/Y/": None, "B/Y/": None})
    lines = ([f"cd /d {visited}"] if visited else []) + [r"cd /d M:\SRC", f"{wine.program} n:y"]
    r = wine.shell(lines, cwd="SRC")
    assert r.status == 0, r.stderr
    assert r.result_batch.lines == ["N:", f'cd "{found}"']


def test_a_drive_alone_hands_the_drive_to_the_shell(wine):
    wine.tree({"SRC/": None})
    wine.drive("N")
    r = wine.run("n:", cwd="SRC")
    assert r.status == 127, r.stderr
    assert r.result_batch.raw == b"N:\r\n"
    assert r.back_file.raw == b"M:\\SRC\r\n"


def test_an_unmapped_drive_cannot_be_switched_to(wine):
    wine.tree({"SRC/": None})
    r = wine.run("q:x", cwd="SRC")
    assert r.status == 11
    assert r.err == b"hop: Attempt to change to drive Q: failed.\r\n"
    assert r.result_batch.raw == b""


# ---- listings and text files ------------------------------------------------------------

def test_a_rescan_lists_every_directory_but_does_not_follow_links(wine, tmp_path):
    wine.tree({"SRC/b/": None, "SRC/A/deep/": None, "SRC/file.txt": "x",
               "SRC/Hidden/": None, "OUT/inside/": None})
    wine.hide("SRC\\Hidden")
    (wine.path("SRC") / "link").symlink_to(wine.path("OUT"))
    (wine.path("SRC") / "loop").symlink_to(".")
    r = wine.run("/r", cwd="SRC")
    assert r.status == 127, r.stderr
    assert r.tree_file().lines == [
        "M:\\OUT", "M:\\OUT\\inside",
        "M:\\SRC", "M:\\SRC\\A", "M:\\SRC\\A\\deep", "M:\\SRC\\b", "M:\\SRC\\Hidden",
        "M:\\SRC\\link", "M:\\SRC\\loop",
        "M:\\TOOLS",
    ]


def test_a_tree_file_larger_than_any_buffer_is_written_whole(wine):
    # 27 bytes a line after the 8 of "M:\\BIG": line 2427 ends in a CR at
    # byte 65535 and its LF at byte 65536, across the first 64 KiB.
    names = [f"D{i:017}" for i in range(3000)]
    wine.tree({f"BIG/{n}/": None for n in names})
    r = wine.run("/r")
    assert r.status == 127, r.stderr
    tree = r.tree_file()
    assert tree.raw[65535:65537] == b"\r\n" and tree.crlf
    assert tree.lines == ["M:\\BIG"] + [f"M:\\BIG\\{n}" for n in names] + ["M:\\TOOLS"]


@pytest.mark.parametrize("newline", [b"\r\n", b"\n"])
def test_a_search_reads_a_long_tree_file_to_its_last_line(wine, newline):
    # The target's CR LF straddles the first 64 KiB of the file.
    wine.tree({"SRC/": None, "DEEP/TARGET/": None})
    head = b"M:\\SRC" + newline
    target = b"M:\\DEEP\\TARGET"
    filler = []
    size = len(head)
    i = 0
    while size < 65536 - 200:
        line = b"M:\\FILL\\D%05d" % i + newline
        filler.append(line)
        size += len(line)
        i += 1
    pad = 65536 - size - len(target) - 1 - len(b"M:\\FILL\\" + newline)
    filler.append(b"M:\\FILL\\" + b"P" * pad + newline)
    data = head + b"".join(filler) + target + newline + b"M:\\TOOLS" + newline
    if newline == b"\r\n":
        assert data[65535:65537] == b"\r\n"
    wine.tree({"TOOLS/dirtree.M": data})
    r = wine.run("/n", "target", cwd="SRC")
    assert r.status == 0, r.stderr
    assert r.result_batch.lines == ["M:", 'cd "M:\\DEEP\\TARGET"']
    assert r.tree_file().raw == data  # not rebuilt


def test_a_replaced_file_keeps_its_old_content_when_it_cannot_be_put_in_place(wine):
    old = b"M:\\OLD\r\n"
    wine.tree({"SRC/": None, "TOOLS/dirtree.M": old})
    wine.make_read_only("TOOLS\\dirtree.M")
    r = wine.run("/r", cwd="SRC")
    assert r.status == 21
    assert r.err == b'hop: Can\'t create "M:\\TOOLS\\dirtree.M".\r\n'
    assert r.tree_file().raw == old
    assert sorted(p.name for p in wine.path("TOOLS").iterdir()) == [
        "dirtree.M", "dohop.bat", "hopi386.exe", "treelck.M"]
