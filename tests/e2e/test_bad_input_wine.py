"""hopi386.exe under Wine, fed bad input: damaged data files, inputs beyond
the buffers, directory names that cmd.exe would read as commands, a data
directory that cannot be used, a drive or a directory that goes away.

Every case runs the program as typed at the prompt and then the ResultBatch
through Wine's real cmd.exe, as hop.bat does, and looks at where the shell
stands afterwards: the program must end with the status and message the
README gives, and the shell must run nothing but the drive and cd lines.
"""

from pathlib import Path

import pytest

TIMEOUT = 30  # no case may hang

NUL_IN_FIRST_LINE = 'The first line of "M:\\TOOLS\\{}" holds a NUL byte.'
TOO_LONG_FIRST_LINE = 'The first line of "M:\\TOOLS\\{}" is too long.'
NUL_IN_CONFIG = 'A line of "M:\\TOOLS\\hop.cfg" holds a NUL byte.'
NO_MATCH = 'No match found for "{}".'
LOST_CWD = "The current working directory can't be found."


def snapshot(root: Path) -> dict:
    """Every entry below root with its content (None for a directory)."""
    return {str(p.relative_to(root)): None if p.is_dir() else p.read_bytes()
            for p in sorted(root.rglob("*"))}


def hop_in_shell(wine, words, cwd="WORK", env=None):
    """Types `hopi386 words` at cmd.exe's prompt, then runs the ResultBatch
    and cd as hop.bat does. Returns (status, directory the shell stands in,
    the shell's RunResult); the program's stdout is expected empty (/q)."""
    s = wine.shell([f"{wine.program} {words}", "echo status=%errorlevel%",
                    r"call M:\TOOLS\dohop.bat", "cd"], cwd=cwd, env=env, timeout=TIMEOUT)
    assert len(s.lines) == 2 and s.lines[0].startswith("status="), s.out
    return int(s.lines[0][len("status="):]), s.lines[1], s


def message(text):
    """The line on standard error; text holds the program's bytes as code
    points 0 to 255."""
    return f"hop: {text}\r\n".encode("latin-1") if text else b""


def assert_nothing_else_ran(before: dict, after: dict, may_change=()):
    """Nothing on the drive differs but the ResultBatch and the data files in
    may_change (paths below the drive)."""
    changed = {k for k in before.keys() | after.keys() if before.get(k, 0) != after.get(k, 0)}
    # A TreeFile is written with its side file, under the tree's lock.
    pair = {"TOOLS/dirinfo.M", "TOOLS/treelck.M"} if "TOOLS/dirtree.M" in may_change else set()
    assert changed <= {"TOOLS/dohop.bat", *may_change, *pair}, sorted(changed)


# ---- damaged TreeFiles ----------------------------------------------------------------------

TREE_HEAD = b"M:\\WORK\r\n"

# TreeFile bytes, words, status, where the shell lands, message, and whether
# the TreeFile is rebuilt (the old one kept otherwise).
TREE_TABLE = [
    (b"", "/n hop", 6, "WORK", LOST_CWD, False),
    (b"", "hop", 0, "OTHER\\HOP", None, True),
    (bytes(range(256)) * 3, "/n hop", 6, "WORK", LOST_CWD, False),
    (bytes(range(256)) * 3, "hop", 0, "OTHER\\HOP", None, True),
    (TREE_HEAD + b"M:\\SRC\\HOP", "/n hop", 0, "SRC\\HOP", None, False),
    # judged in pieces, the tail of the long line would be a whole-name match
    (TREE_HEAD + b"M:\\" + b"A" * 300 + b"\\HOP\r\nM:\\SRC\\HOP\r\n", "/n hop", 0,
     "SRC\\HOP", None, False),
    (b"M:\\WORK\rM:\\SRC\\HOP\r", "/n hop", 0, "SRC\\HOP", None, False),
    (b"M:\\WORK\nM:\\SRC\\HOP\n", "/n hop", 0, "SRC\\HOP", None, False),
    # a line holding NUL is skipped whole: never cut to M:\SRC\HOP, and the
    # line after it still counts
    (TREE_HEAD + b"M:\\SRC\\HOP\x00junk\r\nM:\\OTHER\\HOP\r\n", "/n hop", 0,
     "OTHER\\HOP", None, False),
    (TREE_HEAD + b"M:\\SRC\\HOP\x00", "/n hop", 3, "WORK", NO_MATCH.format("hop"), False),
    (TREE_HEAD + b"M:\\SRC\\HOP\x00\r\n", "hop", 0, "OTHER\\HOP", None, True),
]


@pytest.mark.parametrize("content, words, status, lands, text, rebuilt", TREE_TABLE,
                         ids=["empty", "empty rebuilt", "binary", "binary rebuilt",
                              "no final newline", "line over the buffer", "CR only",
                              "LF only", "NUL inside", "NUL in the unended last line",
                              "NUL rebuilt"])
def test_a_damaged_tree_file(wine, content, words, status, lands, text, rebuilt):
    wine.tree({"WORK/": None, "SRC/HOP/": None, "OTHER/HOP/": None,
               "TOOLS/dirtree.M": content})
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, "/q " + words)
    assert (got, where) == (status, "M:\\" + lands)
    assert s.err == message(text)
    tree = s.tree_file()
    if rebuilt:
        assert tree.lines == ["M:\\OTHER", "M:\\OTHER\\HOP", "M:\\SRC", "M:\\SRC\\HOP",
                              "M:\\TOOLS", "M:\\WORK"]
    else:
        assert tree.raw == content
    assert s.back_file.exists == (status == 0)
    assert_nothing_else_ran(before, snapshot(wine.root),
                            ["TOOLS/back.hop", "TOOLS/dirtree.M"])


# ---- damaged ConfigFiles and lines over its buffer ------------------------------------------

CONFIG_CHUNK = 519  # a hop.cfg line is read in pieces of this many characters
ARG_MAX = 520


def long_line_with(tail: str) -> str:
    """A hop.cfg line longer than one piece: "/q /ex " words (one of them
    cut by the piece's end, 519 = 7 * 74 + 1), then tail."""
    line = "/q /ex " * 100 + tail
    assert len(line) > CONFIG_CHUNK and line[CONFIG_CHUNK - 1] == "/"
    return line


# hop.cfg bytes, status, message. The TreeFile is stale (it lacks SRC\HOP):
# /n in hop.cfg shows as "No match", its absence as a rebuild that finds it.
CONFIG_TABLE = [
    (b"", 0, None),
    (b"/n", 3, NO_MATCH.format("hop")),
    (b"/ex\r/n\r", 3, NO_MATCH.format("hop")),
    (b"/ex\n/n\n", 3, NO_MATCH.format("hop")),
    (b"/ex\x00/n\r\n", 107, NUL_IN_CONFIG),
    (bytes(range(256)), 107, NUL_IN_CONFIG),
    # binary without NUL: read as words, three of them search keys
    (bytes(range(1, 256)), 102, 'Too many occurences of option "search key".'),
    (long_line_with("/n\r\n").encode(), 3, NO_MATCH.format("hop")),
    (long_line_with("/define home M:\\" + "h" * (ARG_MAX - 3)).encode(), 28,
     'Illegal argument for option "/home".'),  # fits the argument, not a path
    (long_line_with("/define home M:\\" + "h" * (ARG_MAX - 2)).encode(), 103,
     'The argument of option "/define home path" is too long.'),
    (("/n " * 434).encode(), 104, "The options of hop.cfg and the command line are too long."),
]


@pytest.mark.parametrize("config, status, text", CONFIG_TABLE,
                         ids=["empty", "no final newline", "CR only", "LF only", "NUL",
                              "binary", "binary without NUL", "line over the buffer",
                              "argument at the limit in a long line",
                              "argument over the limit in a long line", "joined over 1300"])
def test_a_damaged_config_file(wine, config, status, text):
    wine.tree({"WORK/": None, "SRC/HOP/": None, "TOOLS/dirtree.M": TREE_HEAD,
               "TOOLS/hop.cfg": config})
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, "/q hop")
    assert got == status
    assert s.err == message(text)
    assert where == ("M:\\SRC\\HOP" if status == 0 else "M:\\WORK")
    assert s.config_file.raw == config
    assert s.back_file.exists == (status == 0)
    assert not s.home_file.exists
    may_change = ["TOOLS/back.hop", "TOOLS/dirtree.M"] if status == 0 else []
    assert_nothing_else_ran(before, snapshot(wine.root), may_change)


# ---- damaged BackFiles and HomeFiles --------------------------------------------------------

# file content, status, where the shell lands, message ({} is the file's name)
LINE_TABLE = [
    (b"", 127, "WORK", None),
    (b"M:\\SRC\\HOP", 127, "SRC\\HOP", None),
    (b"M:\\SRC\\HOP\rM:\\OTHER\r", 127, "SRC\\HOP", None),
    (b"M:\\SRC\\HOP\nM:\\OTHER\n", 127, "SRC\\HOP", None),
    (b"M:\\" + b"x" * 300 + b"\r\n", 107, "WORK", TOO_LONG_FIRST_LINE),
    # used cut, the line would lead to M:\SRC\HOP
    (b"M:\\SRC\\HOP\x00\\GONE\r\n", 107, "WORK", NUL_IN_FIRST_LINE),
    (bytes(range(256)), 107, "WORK", NUL_IN_FIRST_LINE),
    (bytes(range(1, 256)), 9, "WORK", 'Unable to change to "' + bytes(range(1, 10)).decode() + '".'),
]


@pytest.mark.parametrize("word, name", [("/b", "back.hop"), ("/h", "home.hop")])
@pytest.mark.parametrize("content, status, lands, text", LINE_TABLE,
                         ids=["empty", "no final newline", "CR only", "LF only",
                              "line over the buffer", "NUL", "binary", "binary without NUL"])
def test_a_damaged_back_or_home_file(wine, word, name, content, status, lands, text):
    wine.tree({"WORK/": None, "SRC/HOP/": None, "OTHER/": None, f"TOOLS/{name}": content})
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, "/q " + word)
    assert (got, where) == (status, "M:\\" + lands)
    assert s.err == message(text and text.format(name))
    assert s.file(f"TOOLS\\{name}").raw == (b"M:\\WORK\r\n" if name == "back.hop" and lands != "WORK"
                                           else content)
    assert_nothing_else_ran(before, snapshot(wine.root),
                            ["TOOLS/back.hop"] if lands != "WORK" else [])


# ---- directory names ----------------------------------------------------------------------

# 258 characters with "M:\", the longest path a TreeFile line holds
LONGEST = "d" * 200 + "\\" + ("p%x & md PWNED " + "z" * 40)[:54]


# directory (below M:\), the key as typed at the prompt, status, where the
# shell lands (None: it stays in M:\WORK), message
NAME_TABLE = [
    ("SRC\\two  blanks", "two", 0, "SRC\\two  blanks", None),
    ("SRC\\x & md PWNED", "x", 0, "SRC\\x & md PWNED", None),
    ("SRC\\a^b^^c & md PWNED", "a^^b", 0, "SRC\\a^b^^c & md PWNED", None),
    ("SRC\\100% & md PWNED", "100", 0, "SRC\\100% & md PWNED", None),
    ("SRC\\%CD%x", "%%CD%%x", 0, "SRC\\%CD%x", None),
    ("SRC\\(p) x) & (md PWNED", "(p)", 0, "SRC\\(p) x) & (md PWNED", None),
    ("SRC\\!CD!x & md PWNED", "!CD!x", 0, "SRC\\!CD!x & md PWNED", None),
    ("SRC\\a;b,c=d", "a;b,c=d", 0, "SRC\\a;b,c=d", None),
    ("SRC\\caf\u00e9 cr\u00e8me", "caf", 0, "SRC\\caf\u00e9 cr\u00e8me", None),
    # Linux allows a quote, which would end cd's quoted path; Wine cannot
    # enter it
    ('SRC\\q" & md PWNED & "q', "q", 10, None,
     'Unable to change to "M:\\SRC\\q" & md PWNED & "q".'),
    # the longest path a TreeFile line holds, with cmd.exe's characters in it
    (LONGEST, "p%%x", 0, LONGEST, None),
]


@pytest.mark.parametrize("directory, key, status, lands, text", NAME_TABLE,
                         ids=["blanks", "ampersand", "carets", "percent", "variable",
                              "parentheses", "exclamation marks", "semicolon comma equals",
                              "non-ASCII", "quote", "longest path"])
def test_a_directory_name_is_entered_and_nothing_else_runs(wine, directory, key, status,
                                                           lands, text):
    wine.tree({"WORK/": None, directory.replace("\\", "/") + "/": None})
    assert len(f"M:\\{directory}") <= len(f"M:\\{LONGEST}") == 258
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, f"/q {key}")
    assert got == status
    assert where == "M:\\" + (lands or "WORK")
    assert s.err == message(text)
    assert_nothing_else_ran(before, snapshot(wine.root),
                            ["TOOLS/back.hop", "TOOLS/dirtree.M"])
    assert not list(wine.root.rglob("PWNED"))
    if lands:  # dohop.bat is read in the OEM code page, here 437
        assert s.result_batch.raw == (b'M:\r\ncd "M:\\' + lands.replace("%", "%%").encode("cp437")
                                      + b'"\r\n')
        assert s.back_file.lines == ["M:\\WORK"]
    else:
        assert (s.result_batch.raw, s.back_file.exists) == (b"", False)


def test_a_name_without_an_equivalent_in_cmd_s_code_page_is_handed_on_by_its_short_name(wine):
    # cmd.exe reads dohop.bat in the console's (OEM) code page, which has no
    # euro sign: a "?" in its place would be a wildcard that cd could resolve
    # to M:\SRC\zzxb.
    wine.tree({"WORK/": None, "SRC/zz\u20acb/": None, "SRC/zzxb/": None,
               "TOOLS/home.hop": b"M:\\SRC\\zz\x80b\r\n"})
    for words in ("/q /h", "/q zz\u20ac"):
        s = wine.shell([f"{wine.program} %HOPWORDS%", "echo status=%errorlevel%",
                        r"call M:\TOOLS\dohop.bat", "cd"], cwd="WORK", env={"HOPWORDS": words},
                       unicode=True, timeout=TIMEOUT)
        assert s.lines == ["status=" + ("127" if "/h" in words else "0"),
                           "M:\\SRC\\zz\u20acb"], (words, s.stderr)
        assert b"?" not in s.result_batch.raw and b"~" in s.result_batch.raw, s.result_batch


# ---- the data directory ----------------------------------------------------------------------

DATA = {"HOPDATADIR": "M:\\DATA"}

# words, status, message ({} is the data directory)
DATA_WORDS = [
    ("hop", 21, 'Can\'t create "{}\\dirtree.M".'),
    ("/b", 26, 'Couldn\'t open "{}\\back.hop".'),
    ("/h", 25, 'Couldn\'t open "{}\\home.hop".'),
    ("/define home M:\\SRC", 24, 'Couldn\'t create "{}\\home.hop".'),
]


@pytest.mark.parametrize("spoil", ["missing", "a file", "read-only"])
@pytest.mark.parametrize("words, status, text", DATA_WORDS, ids=["search", "back", "home",
                                                                 "define home"])
def test_an_unusable_empty_data_directory(wine, spoil, words, status, text):
    wine.tree({"WORK/": None, "SRC/HOP/": None})
    if spoil == "a file":
        wine.tree({"DATA": "x\r\n"})
    elif spoil == "read-only":
        wine.tree({"DATA/": None})
        wine.make_read_only("DATA")
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, "/q " + words, env=DATA)
    assert (got, where) == (status, "M:\\WORK")
    assert s.err == message(text.format("M:\\DATA"))
    assert_nothing_else_ran(before, snapshot(wine.root))


@pytest.mark.parametrize("words, status, text", [
    ("hop", 27, 'Couldn\'t create "M:\\DATA\\back.hop".'),
    ("/b", 27, 'Couldn\'t create "M:\\DATA\\back.hop".'),
    ("/r", 21, 'Can\'t create "M:\\DATA\\dirtree.M".'),
    ("/define home M:\\WORK", 24, 'Couldn\'t create "M:\\DATA\\home.hop".'),
    ("/disable backlog hop", 0, None),  # nothing to write but the ResultBatch
])
def test_a_read_only_data_directory_keeps_every_data_file(wine, words, status, text):
    wine.tree({"WORK/": None, "SRC/HOP/": None, "DATA/dirtree.M": "M:\\WORK\r\nM:\\SRC\\HOP\r\n",
               "DATA/back.hop": "M:\\SRC\r\n", "DATA/home.hop": "M:\\SRC\r\n",
               "DATA/hop.cfg": "/ex\r\n"})
    wine.make_read_only("DATA")
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, "/q " + words, env=DATA)
    assert (got, where) == (status, "M:\\SRC\\HOP" if status == 0 else "M:\\WORK")
    assert s.err == message(text)
    assert_nothing_else_ran(before, snapshot(wine.root))


# ---- a drive or a directory that goes away -----------------------------------------------------

def test_a_drive_that_disappears_after_its_scan(wine):
    wine.tree({"WORK/": None})
    other = wine.drive("N", {"SRC/HOP/": None})
    got, where, s = hop_in_shell(wine, "/q n:hop")
    assert (got, where) == (0, "N:\\SRC\\HOP")
    tree = s.tree_file("N").raw
    assert tree == b"N:\\SRC\r\nN:\\SRC\\HOP\r\n"

    wine.bed.map("N", None)  # the drive goes between the scan and the search
    before = snapshot(wine.root)
    got, where, s = hop_in_shell(wine, "/q n:hop")
    assert (got, where) == (11, "M:\\WORK")
    assert s.err == message("Attempt to change to drive N: failed.")
    assert s.tree_file("N").raw == tree
    assert_nothing_else_ran(before, snapshot(wine.root))

    # another disk in its place: the old TreeFile leads nowhere, the rebuild
    # lists what is there now
    wine.bed.map("N", other.root.parent / "N2")
    (other.root.parent / "N2" / "NEW").mkdir(parents=True)
    got, where, s = hop_in_shell(wine, "/q n:hop")
    assert (got, where) == (3, "M:\\WORK")
    assert s.err == message(NO_MATCH.format("hop"))
    assert s.tree_file("N").raw == b"N:\\NEW\r\n"

    # a data directory on the lost drive
    wine.bed.map("N", None)
    got, where, s = hop_in_shell(wine, "/q work", env={"HOPDATADIR": "N:\\DATA"})
    assert (got, where) == (21, "M:\\WORK")
    assert s.err == message('Can\'t create "N:\\DATA\\dirtree.M".')


@pytest.mark.parametrize("words, status, lands, text", [
    ("hop", 0, "NEW\\HOP", None),  # the rebuild finds what is there now
    ("/n hop", 10, None, 'Unable to change to "M:\\SRC\\HOP".'),
    ("/r hop", 0, "NEW\\HOP", None),
])
def test_a_candidate_removed_between_scan_and_search(wine, words, status, lands, text):
    wine.tree({"WORK/": None, "SRC/HOP/": None})
    assert wine.run("/r").status == 127
    wine.path("SRC\\HOP").rmdir()
    wine.tree({"NEW/HOP/": None})
    got, where, s = hop_in_shell(wine, "/q " + words)
    assert (got, where) == (status, "M:\\" + (lands or "WORK"))
    assert s.err == message(text)
    assert s.back_file.exists == (status == 0)
