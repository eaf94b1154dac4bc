"""hop.exe under DOSBox with /f: keys as people type them through HOP.BAT in
COMMAND.COM (two words, a piece of a name, a path key whose first part
stands anywhere in the parent's name; with /t two words stay an error), and
a key that nothing holds: status 3, near misses named, nothing changed, and
a rescan only of a TreeFile older than an hour."""

import os
import time

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
TREE = ["WORK", "ACME", "ACME\\SRC", "ACME\\TESTS", "APISERV", "APISERV\\SRC", "BETA",
        "BETA\\SRC", "CLIENT", "TOOLS"]
FRESH = "FRESHLY"  # on the drive, but made after the TreeFile was written
RESCAN = "hop: Rescanning directory structure."


def tree_bytes(lines):
    return b"".join(f"C:\\{line}\r\n".encode() for line in lines)


def errorlevel_lines(*levels):
    """COMMAND.COM lines that echo "EL n" for the errorlevel n among levels."""
    return [f"if errorlevel {n} if not errorlevel {n + 1} echo EL {n}" for n in levels]


# What the user types in C:\WORK, the errorlevel, where the shell stands.
TYPED = [
    ("hop /f acme src", 0, r"C:\ACME\SRC"),    # two words through HOP.BAT
    ("hop /f serv", 0, r"C:\APISERV"),         # a piece from inside a name
    ("hop /f api\\src", 0, r"C:\APISERV\SRC"),  # a path key: its part in the parent's name
    ("hop /f Beta SRC", 0, r"C:\BETA\SRC"),    # case folds
    ("hop /f src acme", 3, r"C:\WORK"),        # out of order: nothing holds it
    ("hop /t acme src", 102, r"C:\WORK"),      # tree order: a second word is an error
]


def test_words_typed_through_hop_bat_land_as_the_rules_say(dos_bed):
    batch = ["@echo off"]
    for typed, _, _ in TYPED:
        batch += [r"cd \WORK", "call " + typed, *errorlevel_lines(0, 3, 102), "cd"]
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "TOOLS/DIRTREE.C": tree_bytes(TREE),
                         **{d.replace("\\", "/") + "/": None for d in TREE},
                         "U/TYPED.BAT": "".join(line + "\r\n" for line in batch)})
    install, session = dos_bed.run([
        DosCase(HOP, "/install /q", cwd=r"C:\TOOLS"),
        DosCase.shell(r"C:\U\TYPED.BAT", cwd=r"C:\WORK", setup=[r"set PATH=Z:\;C:\TOOLS"]),
    ])
    assert install.status == 127, install.stderr
    assert session.lines == [line for _, level, where in TYPED
                             for line in (f"EL {level}", where)], session.stderr
    assert session.stderr.splitlines() == [
        'hop: No match found for "src acme".',
        'hop: Too many occurences of option "search key".',
    ]
    assert dos_bed.read("C", r"TOOLS\DIRTREE.C") == tree_bytes(TREE)  # no rescan
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""


MINUTES_30, HOURS_2 = 30 * 60 + 20, 2 * 3600 + 20
YOUNG = "hop: The tree was scanned 30 minutes ago; /rescan scans it now."
OLD = "hop: The tree was scanned 2 hours ago; /rescan scans it now."

MISSES = [
    # words, the TreeFile's age, status, where the user stands after, rescanned, stderr
    ("/f clent", MINUTES_30, 3, r"C:\WORK", False,
     ["hop: Did you mean CLIENT?", YOUNG, 'hop: No match found for "clent".']),
    ("/f /q clent", MINUTES_30, 3, r"C:\WORK", False, ['hop: No match found for "clent".']),
    ("/f freshly", MINUTES_30, 3, r"C:\WORK", False, [YOUNG, 'hop: No match found for "freshly".']),
    ("/f freshly", HOURS_2, 0, "C:\\" + FRESH, True, []),
    ("/f /n freshly", HOURS_2, 3, r"C:\WORK", False, [OLD, 'hop: No match found for "freshly".']),
    ("/t freshly", MINUTES_30, 0, "C:\\" + FRESH, True, []),  # tree order rescans as before
]


def test_a_key_that_nothing_holds_lands_nowhere_and_rescans_only_an_old_tree(dos_bed):
    # Each case has a data directory of its own, with a TreeFile of its age.
    tree = tree_bytes(TREE)
    folder = dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE,
                                  **{d.replace("\\", "/") + "/": None for d in [*TREE, FRESH]},
                                  **{f"D{n}/DIRTREE.C": tree for n in range(len(MISSES))}})
    now = time.time()
    for n, (_, age, *_) in enumerate(MISSES):
        os.utime(folder / f"D{n}" / "DIRTREE.C", (now - age, now - age))
    results = dos_bed.run([DosCase(HOP, words, cwd=r"C:\WORK", env={"HOPDATADIR": f"C:\\D{n}"})
                           for n, (words, *_) in enumerate(MISSES)])
    for n, ((words, age, status, where, rescanned, errors), r) in enumerate(zip(MISSES, results)):
        case = (words, age)
        assert (r.status, r.stderr.splitlines()) == (status, errors), case
        assert r.cwd == where, case
        assert r.lines.count(RESCAN) == (rescanned and "/q" not in words), case
        written = dos_bed.read("C", f"D{n}\\DIRTREE.C")
        assert (written != tree) == rescanned, case
        if rescanned:
            assert f"C:\\{FRESH}\r\n".encode() in written, case
        # Only a landing with /f records a visit.
        assert dos_bed.exists("C", f"D{n}\\USE.HOP") == (status == 0 and "/f" in words), case
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""
