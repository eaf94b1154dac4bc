"""hop.exe under DOSBox, fed bad input: damaged data files and lines over the
DOS build's 80- and 160-character buffers, directory names full of the
characters DOS allows, a data directory that cannot be used, a drive or a
directory that goes away.

hop.exe makes every change itself and leaves dohop.bat empty, so what the
shell does afterwards is where DOS stands when the program has ended: each
case checks the status, the message, that drive and directory, and the data
files left behind. Many cases share one DOSBox launch.
"""

import os
import subprocess
from pathlib import Path

import pytest

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
RESULT_BATCH = r"TOOLS\DOHOP.BAT"
CONFIG_CHUNK = 159  # a hop.cfg line is read in pieces of this many characters
ARG_MAX = 160
JOINED_MAX = 399    # hop.cfg and the command line joined, without the terminator

NO_MATCH = 'No match found for "hop".'
LOST_CWD = "The current working directory can't be found."
STALE_TREE = b"C:\\WORK\r\n"
BINARY = bytes(range(256))
TEXT_BINARY = bytes(range(1, 256))  # no NUL; DOS text ends at its Ctrl-Z (0x1A)


def long_line_with(tail: str) -> str:
    """A hop.cfg line longer than one piece: "/q /ex " words, one of them
    cut where the piece ends (159 = 7 * 22 + 5), then tail."""
    line = "/q /ex " * 25 + tail
    assert len(line) > CONFIG_CHUNK and line[CONFIG_CHUNK - 2:CONFIG_CHUNK] == "/e"
    return line


# data file, its bytes, words, status, where DOS stands afterwards, message
# ({} is the file's path), and the TreeFile hop leaves (None: as it was; a
# list of names: rebuilt with those lines).
REBUILT = ["C:\\OTHER", "C:\\OTHER\\HOP", "C:\\SRC", "C:\\SRC\\HOP", "C:\\TOOLS", "C:\\WORK"]
FILE_TABLE = [
    ("DIRTREE.C", b"", "/n hop", 6, r"C:\WORK", LOST_CWD, None),
    ("DIRTREE.C", b"", "hop", 0, r"C:\OTHER\HOP", None, REBUILT),
    ("DIRTREE.C", BINARY * 3, "/n hop", 6, r"C:\WORK", LOST_CWD, None),
    ("DIRTREE.C", BINARY * 3, "hop", 0, r"C:\OTHER\HOP", None, REBUILT),
    ("DIRTREE.C", STALE_TREE + b"C:\\SRC\\HOP", "/n hop", 0, r"C:\SRC\HOP", None, None),
    # judged in pieces, the tail of the long line would be a whole-name match
    ("DIRTREE.C", STALE_TREE + b"C:\\" + b"A" * 90 + b"\\HOP\r\nC:\\SRC\\HOP\r\n", "/n hop", 0,
     r"C:\SRC\HOP", None, None),
    ("DIRTREE.C", b"C:\\WORK\rC:\\SRC\\HOP\r", "/n hop", 0, r"C:\SRC\HOP", None, None),
    ("DIRTREE.C", b"C:\\WORK\nC:\\SRC\\HOP\n", "/n hop", 0, r"C:\SRC\HOP", None, None),
    ("DIRTREE.C", STALE_TREE + b"C:\\SRC\\HOP\x00JUNK\r\nC:\\OTHER\\HOP\r\n", "/n hop", 0,
     r"C:\OTHER\HOP", None, None),
    ("DIRTREE.C", STALE_TREE + b"C:\\SRC\\HOP\x00", "/n hop", 3, r"C:\WORK", NO_MATCH, None),
    ("DIRTREE.C", STALE_TREE + b"\x1aC:\\SRC\\HOP\r\n", "/n hop", 3, r"C:\WORK", NO_MATCH, None),

    # hop.cfg beside a stale TreeFile: /n shows as "No match"
    ("HOP.CFG", b"", "hop", 0, r"C:\OTHER\HOP", None, REBUILT),
    ("HOP.CFG", b"/n", "hop", 3, r"C:\WORK", NO_MATCH, None),
    ("HOP.CFG", b"/ex\r/n\r", "hop", 3, r"C:\WORK", NO_MATCH, None),
    ("HOP.CFG", b"/ex\n/n\n", "hop", 3, r"C:\WORK", NO_MATCH, None),
    ("HOP.CFG", b"/ex\x00/n\r\n", "hop", 107, r"C:\WORK", 'A line of "{}" holds a NUL byte.',
     None),
    ("HOP.CFG", BINARY, "hop", 107, r"C:\WORK", 'A line of "{}" holds a NUL byte.', None),
    ("HOP.CFG", TEXT_BINARY, "hop", 102, r"C:\WORK",
     'Too many occurences of option "search key".', None),
    ("HOP.CFG", long_line_with("/n\r\n").encode(), "hop", 3, r"C:\WORK", NO_MATCH, None),
    ("HOP.CFG", long_line_with("/define home C:\\" + "h" * (ARG_MAX - 3)).encode(), "hop", 28,
     r"C:\WORK", 'Illegal argument for option "/home".', None),
    ("HOP.CFG", long_line_with("/define home C:\\" + "h" * (ARG_MAX - 2)).encode(), "hop", 103,
     r"C:\WORK", 'The argument of option "/define home path" is too long.', None),
    ("HOP.CFG", ("/n " * ((JOINED_MAX + 3) // 3)).encode(), "hop", 104, r"C:\WORK",
     "The options of hop.cfg and the command line are too long.", None),
]
for name, word in (("BACK.HOP", "/b"), ("HOME.HOP", "/h")):
    FILE_TABLE += [
        (name, b"", word, 127, r"C:\WORK", None, None),
        (name, b"C:\\SRC\\HOP", word, 127, r"C:\SRC\HOP", None, None),
        (name, b"C:\\SRC\\HOP\rC:\\OTHER\r", word, 127, r"C:\SRC\HOP", None, None),
        (name, b"C:\\SRC\\HOP\nC:\\OTHER\n", word, 127, r"C:\SRC\HOP", None, None),
        (name, b"C:\\" + b"X" * 90 + b"\r\n", word, 107, r"C:\WORK",
         'The first line of "{}" is too long.', None),
        # used cut, the line would lead to C:\SRC\HOP
        (name, b"C:\\SRC\\HOP\x00\\GONE\r\n", word, 107, r"C:\WORK",
         'The first line of "{}" holds a NUL byte.', None),
        (name, BINARY, word, 107, r"C:\WORK", 'The first line of "{}" holds a NUL byte.', None),
        (name, TEXT_BINARY, word, 9, r"C:\WORK",
         'Unable to change to "' + bytes(range(1, 10)).decode() + '".', None),
    ]


def test_damaged_data_files_and_lines_over_the_buffers(dos_bed):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, "SRC/HOP/": None,
                         "OTHER/HOP/": None})
    # Each case has a data directory of its own on drive E; hop.cfg cases
    # have a stale TreeFile beside it.
    data = {}
    for n, (name, content, *_) in enumerate(FILE_TABLE, 1):
        data[f"D{n:02d}/{name}"] = content
        if name == "HOP.CFG":
            data[f"D{n:02d}/DIRTREE.C"] = STALE_TREE
    dos_bed.folder("E", data)
    results = dos_bed.run([DosCase(HOP, "/q " + row[2], cwd=r"C:\WORK",
                                   env={"HOPDATADIR": rf"E:\D{n:02d}"})
                           for n, row in enumerate(FILE_TABLE, 1)])
    wrong = []
    for n, (row, result) in enumerate(zip(FILE_TABLE, results), 1):
        name, content, words, status, where, text, tree = row
        folder = rf"D{n:02d}"
        shown = text and text.format(rf"E:\{folder}\{name.lower()}")
        changed = where != r"C:\WORK"
        old_tree = content if name == "DIRTREE.C" else STALE_TREE if name == "HOP.CFG" else None
        expected = {
            "status": status, "cwd": where, "out": b"",
            "err": b"hop: " + shown.encode("latin-1") + b"\r\n" if text else b"",
            # a change records where the run started, and only a change does
            "BACK.HOP": b"C:\\WORK\r\n" if changed else content if name == "BACK.HOP" else None,
            "DIRTREE.C": old_tree if tree is None else "".join(p + "\r\n" for p in tree).encode(),
        }
        if name in ("HOP.CFG", "HOME.HOP"):
            expected[name] = content  # read, never written
        actual = {"status": result.status, "cwd": result.cwd, "out": result.out,
                  "err": result.err}
        actual.update({file: dos_bed.read("E", rf"{folder}\{file}") for file in expected
                       if file.isupper()})
        if actual != expected:
            wrong.append(((n, name, content[:24], words), actual, expected))
    assert not wrong, "\n".join(f"{case}:\n  got  {got}\n  want {want}" for case, got, want in wrong)
    assert dos_bed.read("C", RESULT_BATCH) == b""


# ---- directory names ----------------------------------------------------------------------

# Seven levels and a full 8.3 name: 78 characters with "D:\", the longest
# path a TreeFile line of hop.exe holds.
DEEP = "/".join(f"LEVEL{n}&%" for n in range(1, 8)) + "/(P)%!&^X.{}~"
DEEP_DOS = "D:\\" + DEEP.replace("/", "\\")


def test_directory_names_with_every_character_dos_allows(dos_bed):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None})
    names = ["A&B", "X^Y", "P%Q", "(P)", "!X!", "{B}~", "#1$@", "`T`-_", "~T~"]
    dos_bed.image("D", {**{n + "/": None for n in names}, DEEP + "/": None,
                        "CAF\u00c9/": None})
    assert len(DEEP_DOS) == 78
    data = {"HOPDATADIR": r"C:\TOOLS"}
    table = [(f"d:{n.lower()}", "D:\\" + n) for n in names]
    table += [("d:(p)%", DEEP_DOS)]
    results = dos_bed.run(
        [DosCase(HOP, "/q /r", cwd=r"C:\WORK", env=data)]
        + [DosCase(HOP, "/q " + key, cwd=r"C:\WORK", env=data, drives="C") for key, _ in table]
        # DOSBox enters no name with a byte above 0x7F, not even with its own
        # cd: hop reports it like any directory it cannot enter, and leaves
        # DOS on the drive it started from
        + [DosCase.shell("cd D:\\CAF\x90", cwd=r"C:\WORK", setup=["cd D:\\"], drives="D"),
           DosCase(HOP, "/q d:caf", cwd=r"C:\WORK", env=data, drives="D")])
    scan, *found, dos_cd, cafe = results
    assert (scan.status, scan.err) == (127, b"")
    tree = dos_bed.read("C", r"TOOLS\DIRTREE.D").decode("latin-1").splitlines()
    assert tree[-1] == "D:\\CAF\x90"
    assert DEEP_DOS in tree
    for (key, where), result in zip(table, found):
        assert (result.status, result.err) == (0, b""), key
        assert result.cwd == where, key
        assert result.drives == {"C": r"C:\WORK"}, key
    assert dos_cd.out.startswith(b"Unable to change to") and dos_cd.drives == {"D": "D:\\"}
    assert cafe.status == 10
    assert cafe.err == b'hop: Unable to change to "D:\\CAF\x90".\r\n'
    assert (cafe.cwd, cafe.drives) == (r"C:\WORK", {"D": "D:\\"})
    assert dos_bed.read("C", RESULT_BATCH) == b""


# ---- the data directory ----------------------------------------------------------------------

@pytest.fixture
def read_only_folder():
    """read_only_folder(path): nothing can be created, removed or renamed in
    that Linux folder until the test ends (chattr +i as root, whom file
    modes do not bind). DOSBox deletes read-only files on FAT images, so a
    folder is the way to show a data directory DOS cannot write."""
    undo = []

    def make(path: Path):
        if os.geteuid() == 0:
            if subprocess.run(["chattr", "+i", str(path)], stderr=subprocess.DEVNULL).returncode:
                pytest.skip("chattr +i is not available here; root ignores file modes")
            undo.append(lambda: subprocess.run(["chattr", "-i", str(path)]))
        else:
            mode = path.stat().st_mode
            path.chmod(0o555)
            undo.append(lambda: path.chmod(mode))

    yield make
    for step in undo:
        step()


def test_a_data_directory_that_is_missing_a_file_or_read_only(dos_bed, read_only_folder):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, "SRC/HOP/": None,
                         "AFILE": "x\r\n"})
    old = {"DIRTREE.C": b"C:\\WORK\r\nC:\\SRC\\HOP\r\n", "BACK.HOP": b"C:\\SRC\r\n",
           "HOME.HOP": b"C:\\SRC\r\n"}
    drive = dos_bed.folder("D", {"DATA/" + name: content for name, content in old.items()})
    read_only_folder(drive / "DATA")
    table = [
        # data directory, words, status, where DOS stands, message ({} is the directory)
        *[(folder, words, status, r"C:\WORK", text)
          for folder in (r"C:\NOPE", r"C:\AFILE")
          for words, status, text in [
              ("hop", 21, 'Can\'t create "{}\\dirtree.C".'),
              ("/b", 26, 'Couldn\'t open "{}\\back.hop".'),
              ("/h", 25, 'Couldn\'t open "{}\\home.hop".'),
              (r"/define home C:\SRC", 24, 'Couldn\'t create "{}\\home.hop".')]],
        (r"D:\DATA", "/r", 21, r"C:\WORK", 'Can\'t create "{}\\dirtree.C".'),
        (r"D:\DATA", r"/define home C:\WORK", 24, r"C:\WORK", 'Couldn\'t create "{}\\home.hop".'),
        # hop.exe has entered the directory before back.hop is written: it
        # goes back, since DOS would keep it
        (r"D:\DATA", "hop", 27, r"C:\WORK", 'Couldn\'t create "{}\\back.hop".'),
        (r"D:\DATA", "/disable backlog /b", 127, r"C:\SRC", None),
    ]
    results = dos_bed.run([DosCase(HOP, "/q " + words, cwd=r"C:\WORK",
                                   env={"HOPDATADIR": folder})
                           for folder, words, *_ in table])
    for (folder, words, status, where, text), result in zip(table, results):
        case = (folder, words)
        assert result.status == status, (case, result.stderr)
        assert result.cwd == where, case
        assert result.stderr == ("hop: " + text.format(folder) + "\n" if text else ""), case
    for name, content in old.items():
        assert dos_bed.read("D", "DATA\\" + name) == content, name
    assert not [n for n in ("NOPE", "AFILE\\BACK.HOP") if dos_bed.exists("C", n)]
    assert dos_bed.read("C", RESULT_BATCH) == b""


# ---- a drive or a directory that goes away -----------------------------------------------------

def test_a_drive_or_a_candidate_that_goes_away(dos_bed):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, "SRC/HOP/": None})
    dos_bed.image("D", {"SRC/HOP/": None})
    data = {"HOPDATADIR": r"C:\TOOLS"}
    table = [
        # setup, words, status, where DOS stands, message
        ([], "d:hop", 0, r"D:\SRC\HOP", None),
        (["c:", "mount -u d"], "d:hop", 11, r"C:\WORK", "Attempt to change to drive D: failed."),
        ([], "/r", 127, r"C:\WORK", None),
        ([r"rd C:\SRC\HOP", r"md C:\NEW", r"md C:\NEW\HOP"], "/n hop", 10, r"C:\WORK",
         'Unable to change to "C:\\SRC\\HOP".'),
        ([], "hop", 0, r"C:\NEW\HOP", None),  # the rebuild finds what is there now
        (["cd \\", r"rd C:\NEW\HOP"], "hop", 3, r"C:\WORK", 'No match found for "hop".'),
    ]
    results = dos_bed.run([DosCase(HOP, "/q " + words, cwd=r"C:\WORK", env=data, setup=setup)
                           for setup, words, *_ in table])
    for (setup, words, status, where, text), result in zip(table, results):
        case = (setup, words)
        assert result.status == status, (case, result.stderr)
        assert result.cwd == where, case
        assert result.stderr == (f"hop: {text}\n" if text else ""), case
    assert dos_bed.read("C", r"TOOLS\DIRTREE.D") == b"D:\\SRC\r\nD:\\SRC\\HOP\r\n"
    assert dos_bed.read("C", r"TOOLS\DIRTREE.C") == b"C:\\NEW\r\nC:\\SRC\r\nC:\\TOOLS\r\nC:\\WORK\r\n"
    assert dos_bed.read("C", RESULT_BATCH) == b""
