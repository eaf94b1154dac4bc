"""hop.exe under DOSBox: visits recorded in USE.HOP by /add and by hop's own
changes, matches ranked by use (/f) and cycled through, /l's listing, and
USE.HOP kept within the DOS build's bound (HOP_USE_ENTRIES in
platform/hopconf.h) by aging."""

import ranktree
from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)
from usefile import UseFile

HOP = r"C:\TOOLS\HOP.EXE"
USE_FILE = r"TOOLS\USE.HOP"
DOS_USE_ENTRIES = 24  # HOP_USE_ENTRIES of the DOS build

APP, LIB, TOOL, NOTES = ranktree.docs_dirs("C")
TREE_ORDER = [APP, LIB, TOOL, NOTES]
DOCSET = "C:\\DOCSET"


def sample_drive(bed, more=()):
    """Drive C: the sample directories with their TreeFile, and the
    directories `more`, which the TreeFile does not list."""
    bed.folder("C", {**ranktree.folders(more), "TOOLS/HOP.EXE": HOP_EXE,
                     "TOOLS/DIRTREE.C": ranktree.tree_bytes("C")})


def use_paths(bed):
    """The directories that USE.HOP records, in upper case: its entries and
    the last landing's origin (the landing itself left out)."""
    use = UseFile(bed.read("C", USE_FILE), "latin-1")
    return [p.upper() for p in [*(path for path, _score, _time in use.entries),
                                *([use.origin] if use.origin else [])]]


def test_visits_rank_the_matches_the_cycle_reaches_each_once_and_l_lists_them(dos_bed):
    sample_drive(dos_bed)
    # The prefix DOCSET, never visited, after the whole names: every class
    # is in the cycle.
    ranked = [TOOL, LIB, NOTES, APP, DOCSET]
    cycle = [TOOL, LIB, NOTES, APP, DOCSET, TOOL]
    cases = [
        # TOOL: three visits by /add, one of them relative to the current directory
        DosCase(HOP, r"/q /add C:\TOOL\DOCS", cwd=r"C:\WORK"),
        DosCase(HOP, r"/q /add C:\TOOL\DOCS", cwd=r"C:\WORK"),
        DosCase(HOP, r"/q /add DOCS", cwd=r"C:\TOOL"),
        # LIB: two, by /add and by /h
        DosCase(HOP, r"/q /add C:\LIB\DOCS", cwd=r"C:\WORK"),
        DosCase(HOP, r"/q /define home C:\LIB\DOCS", cwd=r"C:\WORK"),
        DosCase(HOP, "/q /f /h", cwd=r"C:\WORK"),
        # NOTES: one, by a search landing that the user stays on
        DosCase(HOP, r"/q /f notes\docs", cwd=r"C:\NOTES"),
        DosCase(HOP, "/q /f /l docs", cwd=r"C:\WORK"),
        DosCase(HOP, "/q /l docs", cwd=r"C:\WORK"),
        # the same listing as a user redirects it in COMMAND.COM
        DosCase.shell(rf"{HOP} /q /f /l docs > C:\WORK\LIST.TXT", cwd=r"C:\WORK"),
    ]
    # Each search of the cycle starts where the one before landed, as DOS
    # keeps it; the user stays on the last.
    cases += [DosCase(HOP, "/q /f docs", cwd=start)
              for start in [r"C:\WORK", *cycle[:-1]]]
    cases.append(DosCase(HOP, "/q /f /l docs", cwd=r"C:\WORK"))
    results = dos_bed.run(cases)
    adds, home, landing = results[:5], results[5], results[6]
    listed, tree_listed, redirected = results[7:10]
    cycled, after = results[10:16], results[16]
    for r in adds:
        assert (r.status, r.out, r.err) == (127, b"", b""), r.case.tail
    assert (home.status, home.cwd) == (127, LIB), home.stderr
    assert (landing.status, landing.cwd) == (0, NOTES), landing.stderr
    for r, expected in ((listed, ranked), (tree_listed, TREE_ORDER), (after, ranked)):
        assert (r.status, r.err) == (0, b""), r.case.tail
        assert r.lines == expected, r.case.tail
        assert r.out.count(b"\r\n") == len(expected)
        assert r.cwd == r"C:\WORK"  # a listing changes nothing
    assert dos_bed.read("C", r"WORK\LIST.TXT") == "".join(p + "\r\n" for p in ranked).encode()
    assert [(r.status, r.cwd) for r in cycled] == [(0, p) for p in cycle], \
        [r.stderr for r in cycled]
    # APP was only passed through: never recorded.
    paths = use_paths(dos_bed)
    assert not any(APP in p for p in paths), paths
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""


def test_aging_keeps_use_hop_within_the_dos_bound_and_the_strongest_ranked_first(dos_bed):
    many = [f"V{n:02d}" for n in range(1, DOS_USE_ENTRIES + 7)]
    sample_drive(dos_bed, more=many)
    cases = [DosCase(HOP, r"/q /add C:\TOOL\DOCS", cwd=r"C:\WORK") for _ in range(4)]
    cases += [DosCase(HOP, rf"/q /add C:\{name}", cwd=r"C:\WORK") for name in many]
    cases.append(DosCase(HOP, "/q /f /l docs", cwd=r"C:\WORK"))
    cases.append(DosCase(HOP, f"/q /f /n /l {many[-1]}", cwd=r"C:\WORK"))
    results = dos_bed.run(cases)
    for r in results[:-2]:
        assert (r.status, r.err) == (127, b""), r.case.tail
    docs, last = results[-2:]
    paths = use_paths(dos_bed)
    assert 0 < len(paths) <= DOS_USE_ENTRIES, paths
    # Aging drops the single visits, not the directory visited most (the
    # others follow it by path: unrecorded and all three steps away), and
    # the directory just visited is still found, without a rescan.
    assert any(TOOL in p for p in paths), paths
    assert (docs.status, docs.lines) == (0, [TOOL, APP, LIB, NOTES, DOCSET]), docs.stderr
    assert (last.status, last.lines) == (0, [f"C:\\{many[-1]}"]), last.stderr


def test_a_use_hop_that_hopi386_wrote_is_left_whole_and_hop_exe_says_it_records_nothing(
        wine, dos_bed):
    """A data directory that both builds share: hopi386.exe records more
    than hop.exe keeps (more entries, the moves, learned weights), so
    hop.exe, which could only write back part of it, records nothing and
    says so; it still lands."""
    many = [f"V{n:02d}" for n in range(1, DOS_USE_ENTRIES + 5)]
    wine.tree({**{f"{name}/": None for name in many}, "TOOL/DOCS/": None,
               "R1/SRC/": None, "R1/TESTS/": None, "BIG/SRC/": None})
    for name in many + ["TOOL\\DOCS"] * 3:
        assert wine.run("/q", "/add", f"M:\\{name}", cwd="TOOLS").status == 127
    assert wine.run("/q", "/r", cwd="TOOLS").status == 127
    # A stay after a wrong landing teaches the weights.
    for _ in range(3):
        assert wine.run("/q", "/add", "M:\\BIG\\SRC", cwd="TOOLS").status == 127
    assert wine.run("/q", "/add", "M:\\R1\\TESTS", cwd="TOOLS").status == 127
    assert wine.run("/q", "/f", "src", cwd="R1\\TESTS").status == 0
    assert wine.run("/q", "/add", "M:\\R1\\SRC", cwd="TOOLS").status == 127
    written = wine.read("TOOLS\\use.hop")
    use = UseFile(written)
    assert len(use.entries) > DOS_USE_ENTRIES and use.moves and use.weights and use.stays == 1

    dos_bed.folder("C", {**ranktree.folders(()), "TOOLS/HOP.EXE": HOP_EXE,
                         "TOOLS/DIRTREE.C": ranktree.tree_bytes("C"), "TOOLS/USE.HOP": written})
    results = dos_bed.run([
        DosCase(HOP, r"/q /add C:\TOOL\DOCS", cwd=r"C:\WORK"),
        DosCase(HOP, "/q /f docs", cwd=r"C:\WORK"),
    ])
    note = "hop: The UseFile holds more than this hop keeps; the visit is not recorded.\n"
    add, search = results
    assert (add.status, add.out, add.stderr) == (127, b"", note)
    assert (search.status, search.stderr) == (0, note)
    assert search.cwd in TREE_ORDER  # hopi386.exe's were on its drive M
    assert dos_bed.read("C", USE_FILE) == written
