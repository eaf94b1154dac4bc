"""hop.exe under DOSBox: the TreeFile a DOS rescan writes on a FAT drive, and
searches as a DOS user sees them: the program changes drive and directory
itself, DOS keeps both after it ends, and dohop.bat stays empty."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
RESULT_BATCH = r"TOOLS\DOHOP.BAT"
RESCAN_MESSAGE = "hop: Rescanning directory structure."
# Prints dohop.bat without touching the directories of drives C and D.
SHOW_RESULT_BATCH = DosCase.shell(r"type C:\TOOLS\DOHOP.BAT", cwd="Y:\\")

# The sample drive, created in this order (which is DOS's listing order).
SAMPLE = ["DOS", "SRC", "SRC/HOP", "SRC/HOPPER", "SRC/TOOLS", "SRC/TOOLS/HOP", "TMP",
          "USERS", "USERS/ANNA", "USERS/ANNA/HOPS"]


def tree_bytes(letter: str, paths) -> bytes:
    """A TreeFile as DOS text: one full path per line, CR LF."""
    return b"".join(f"{letter}:\\{p}\r\n".replace("/", "\\").encode() for p in paths)


def tools_drive(bed, **more):
    return bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, **more})


def dot_names(image, *names):
    """Gives directory entries of a FAT image a name beginning with '.': each
    name, made by mtools as "_" plus the rest, gets its '_' replaced (mtools
    makes such names only as long names beside a short name like CACHE~1)."""
    data = bytearray(image.read_bytes())
    for name in names:
        entry = ("_" + name).ljust(11).encode() + b"\x10"
        at = data.find(entry)
        assert at >= 0 and data.find(entry, at + 1) < 0, name
        data[at] = ord(".")
    image.write_bytes(bytes(data))


def test_a_dos_rescan_lists_the_drive_as_dos_shows_it(dos_bed):
    tools_drive(dos_bed)
    # Names given in lower case (mtools keeps the short name in upper case
    # with a flag that only newer systems read), an order that is not
    # sorted, '.' names, hidden and system directories with subtrees, and a
    # file.
    image = dos_bed.image("D", {"tmp/": None, "src/hop/": None, "src/hopper/": None,
                                "src/_cache/inner/": None, "src/tools/hop/": None,
                                "_git/": None, "secret/inner/": None, "system/": None,
                                "apps/inner.txt": "x\r\n", "apps/bin/": None},
                          hidden=["secret"], system=["system"])
    dot_names(image, "CACHE", "GIT")
    results = dos_bed.run([
        # a lower-case drive prefix, no TreeFile for D yet: built first
        DosCase(HOP, "d:tools", cwd=r"C:\WORK", drives="CD"),
        # a name below a hidden or '.' directory is never found
        DosCase(HOP, "inner", cwd="D:\\"),
        DosCase(HOP, "/q /ex secret", cwd="D:\\"),
        DosCase(HOP, "/q /ex system", cwd="D:\\"),
    ])
    tools, inner, secret, system = results
    assert tools.status == 0, tools.stderr
    assert tools.lines[-1] == RESCAN_MESSAGE
    assert tools.cwd == r"D:\SRC\TOOLS"
    assert tools.drives == {"C": r"C:\WORK", "D": r"D:\SRC\TOOLS"}
    # One rescan per failing search; the TreeFile is the same each time.
    assert inner.status == 3 and inner.lines[-1] == RESCAN_MESSAGE
    assert inner.stderr == 'hop: No match found for "inner".\n'
    for result in (secret, system):
        assert result.status == 3 and result.out == b"", result.case.tail
        assert result.cwd == "D:\\"
    assert dos_bed.read("C", r"TOOLS\DIRTREE.D") == tree_bytes("D", [
        "TMP", "SRC", "SRC/HOP", "SRC/HOPPER", "SRC/TOOLS", "SRC/TOOLS/HOP", "APPS", "APPS/BIN"])
    assert dos_bed.read("C", RESULT_BATCH) == b""


def test_searches_leave_the_drive_and_directory_they_found(dos_bed):
    tools_drive(dos_bed, **{"TOOLS/DIRTREE.C": tree_bytes("C", ["TOOLS", "WORK"]),
                            "TOOLS/DIRTREE.D": tree_bytes("D", SAMPLE)})
    dos_bed.image("D", {p + "/": None for p in SAMPLE})
    table = [
        # words, start, setup, status, directory afterwards
        ("hop", "D:\\", [], 0, r"D:\SRC\HOP"),
        ("hop", r"D:\SRC\TOOLS", [], 0, r"D:\SRC\TOOLS\HOP"),
        ("ho", r"D:\SRC\HOPPER", [], 0, r"D:\SRC\TOOLS\HOP"),
        (r"users\anna\h", "D:\\", [], 0, r"D:\USERS\ANNA\HOPS"),
        ("src\\", r"D:\SRC\HOP", [], 0, r"D:\SRC\HOPPER"),
        (r"\tmp", r"D:\SRC", [], 0, r"D:\TMP"),
        ("..", r"D:\SRC\TOOLS\HOP", [], 0, r"D:\SRC\TOOLS"),
        # DOS names are upper case: only an upper-case key matches them
        ("/c HOP", r"D:\SRC\HOP", [], 0, r"D:\SRC\TOOLS\HOP"),
        ("/c hop", r"D:\SRC\HOP", [], 3, r"D:\SRC\HOP"),
        # a key on another drive searches there and leaves that drive current
        ("d:hops", r"C:\WORK", [], 0, r"D:\USERS\ANNA\HOPS"),
        ("D:hop", r"C:\WORK", [r"cd D:\SRC\HOP"], 0, r"D:\SRC\TOOLS\HOP"),
        ("c:work", r"D:\TMP", ["cd C:\\"], 0, r"C:\WORK"),
    ]
    cases = []
    for words, cwd, setup, _, _ in table:
        cases.append(DosCase(HOP, "/q " + words, cwd=cwd, setup=setup, drives="CD"))
        cases.append(SHOW_RESULT_BATCH)
    results = dos_bed.run(cases)
    for (words, cwd, _, status, where), result, batch in zip(table, results[::2], results[1::2]):
        assert result.status == status, (words, cwd, result.stderr)
        assert result.cwd == where, (words, cwd)
        other = "C" if where[0] == "D" else "D"
        if other == cwd[0]:  # the drive left behind keeps its directory
            assert result.drives[other] == cwd, (words, cwd)
        assert batch.out == b"", (words, cwd)


def test_the_same_key_typed_again_cycles_in_one_dos_session(dos_bed):
    # Typed one after another in one shell, each run starts where the last
    # one left DOS: whole names in TreeFile order, round again; names that
    # begin with the key when it ends in '*'.
    steps = ["hop", "hop", "hop", "hop*", "hop*", "hop*", "hop*"]
    lines = ["@echo off"] + [line for key in steps for line in (rf"{HOP} /q {key}", "cd")]
    tools_drive(dos_bed, **{"WORK/CYCLE.BAT": "".join(line + "\r\n" for line in lines)})
    dos_bed.image("D", {p + "/": None for p in SAMPLE})
    result, = dos_bed.run([DosCase.shell(r"C:\WORK\CYCLE.BAT", cwd="D:\\")])
    assert result.lines == [r"D:\SRC\HOP", r"D:\SRC\TOOLS\HOP", r"D:\SRC\HOP",
                            r"D:\SRC\HOPPER", r"D:\SRC\TOOLS\HOP", r"D:\USERS\ANNA\HOPS",
                            r"D:\SRC\HOP"]
    assert result.cwd == r"D:\SRC\HOP"
    assert result.err == b""
    assert dos_bed.read("C", r"TOOLS\DIRTREE.D") == tree_bytes("D", SAMPLE)


def test_a_stale_or_missing_tree_file_is_rebuilt_once(dos_bed):
    stale = tree_bytes("D", ["GONE", "GONE/HOP", "SRC", "SRC/HOP"])
    tools_drive(dos_bed, **{f"DATA{n}/DIRTREE.D": stale for n in range(1, 5)},
                EMPTY=None, EMPTY2=None)
    dos_bed.image("D", {"SRC/HOP/": None, "SRC/HOPPER/": None, "NEW/": None})
    fresh = tree_bytes("D", ["SRC", "SRC/HOP", "SRC/HOPPER", "NEW"])
    table = [
        # words, start, data directory, status, directory afterwards, rescan shown
        ("hopx", "D:\\", "EMPTY", 0, r"D:\SRC\HOP", True),  # no TreeFile yet
        ("/q hopx", "D:\\", "EMPTY2", 0, r"D:\SRC\HOP", False),
        ("xyz", r"D:\SRC", "EMPTY", 3, r"D:\SRC", True),
        ("/n xyz", r"D:\SRC", "EMPTY", 3, r"D:\SRC", False),
        # GONE\HOP comes first but was removed: tried again after a rescan
        ("hop", "D:\\", "DATA1", 0, r"D:\SRC\HOP", True),
        ("/n hop", "D:\\", "DATA2", 10, "D:\\", False),
        # NEW is not in the TreeFile yet
        ("hopper", r"D:\NEW", "DATA3", 0, r"D:\SRC\HOPPER", True),
        ("/n hopper", r"D:\NEW", "DATA4", 6, r"D:\NEW", False),
    ]
    results = dos_bed.run([DosCase(HOP, words, cwd=cwd, env={"HOPDATADIR": "C:\\" + data})
                           for words, cwd, data, _, _, _ in table])
    for (words, cwd, data, status, where, shown), result in zip(table, results):
        case = (words, cwd, data)
        assert result.status == status, (case, result.stderr)
        assert result.cwd == where, case
        assert result.lines.count(RESCAN_MESSAGE) == (1 if shown else 0), case
    messages = [r.stderr for r in results]
    assert messages[3] == 'hop: No match found for "xyz".\n'
    assert messages[5] == 'hop: Unable to change to "D:\\GONE\\HOP".\n'
    assert messages[7] == "hop: The current working directory can't be found.\n"
    for data in ("EMPTY", "DATA1", "DATA3"):
        assert dos_bed.read("C", data + r"\DIRTREE.D") == fresh, data
    for data in ("DATA2", "DATA4"):
        assert dos_bed.read("C", data + r"\DIRTREE.D") == stale, data


def test_paths_longer_than_a_tree_file_line_are_left_out_never_cut(dos_bed):
    # A chain of 8-character names: level n has a path of 2 + 9n characters.
    # A TreeFile line holds at most 78: level 8 (74) and its child ABC (78)
    # get lines, its child ABCD (79) and level 9 (83) with its subtree do
    # not, and the walk goes on after them. DOSBox, unlike DOS, enters paths
    # of more than 64 characters after "D:\\" (up to 78).
    chain = [f"DEPTH{n:02d}X" for n in range(1, 11)]
    levels = ["/".join(chain[:n]) for n in range(1, 11)]
    tools_drive(dos_bed)
    dos_bed.image("D", {levels[-1] + "/": None, levels[7] + "/ABC/": None,
                        levels[7] + "/ABCD/": None, "AFTER/": None})

    def dos(path):
        return "D:\\" + path.replace("/", "\\")

    table = [
        # words, start, status, directory afterwards
        ("/q depth07x", "D:\\", 0, dos(levels[6])),
        ("/q after", dos(levels[6]), 0, r"D:\AFTER"),
        ("/q depth08x", r"D:\AFTER", 0, dos(levels[7])),
        ("/q abc", dos(levels[7]), 0, dos(levels[7] + "/ABC")),
        ("/q after", dos(levels[7] + "/ABC"), 0, r"D:\AFTER"),
        # not listed, so neither found nor found in
        ("/q /ex abcd", r"D:\AFTER", 3, r"D:\AFTER"),
        ("/q /ex depth09x", r"D:\AFTER", 3, r"D:\AFTER"),
        ("/q after", dos(levels[7] + "/ABCD"), 6, dos(levels[7] + "/ABCD")),
    ]
    results = dos_bed.run([DosCase(HOP, words, cwd=cwd) for words, cwd, _, _ in table])
    for (words, cwd, status, where), result in zip(table, results):
        assert result.status == status, (words, cwd, result.stderr)
        assert result.cwd == where, (words, cwd)
    assert dos_bed.read("C", r"TOOLS\DIRTREE.D") == tree_bytes(
        "D", levels[:8] + [levels[7] + "/ABC", "AFTER"])


def test_a_start_directory_too_long_for_a_path_ends_with_a_message(dos_bed):
    # DOSBox enters directories whose path passes the 79 characters a path
    # buffer holds; hop then neither searches from them nor records them.
    chain = [f"DEPTH{n:02d}X" for n in range(1, 9)] + ["ABCDE"]
    deep = "D:\\" + "\\".join(chain)  # 80 characters: DOSBox enters up to 81
    tools_drive(dos_bed, **{"TOOLS/BACK.HOP": "C:\\\r\n"})
    dos_bed.image("D", {"/".join(chain) + "/": None, "SRC/": None})
    table = [
        # words, status
        ("", 108),
        ("/q src", 108),
        ("/q /b", 108),
    ]
    results = dos_bed.run([DosCase(HOP, words, cwd=deep) for words, _ in table])
    for (words, status), result in zip(table, results):
        assert result.status == status, (words, result.stderr)
        assert result.stderr == "hop: The current directory is too long.\n", words
        assert result.cwd == deep, words  # nothing changed
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""
    assert dos_bed.read("C", r"TOOLS\BACK.HOP") == b"C:\\\r\n"
