"""hop.exe in DOSBox: Ctrl-C and Ctrl-Break.

DOSBox cannot press Ctrl-C in a headless run, so the probe BREAKIN.COM
(tests/e2e/dosprobe/breakin.cpp) breaks in the way DOS does with BREAK ON: it
calls the program's int 23h handler at the entry of a chosen service call
("4F 0 30": the 30th find-next, inside the walk; "40 5 1": the first write
to a file; "56 0 1": the first rename, that is, while a replacement is put in
place). The break then leaves every old data file whole, no temporary file
behind ("DIRTREE.~", "BACK.HO~"), the drive and every directory as the run
found them, and the status 130.

DOSBox reports no error for writes to a full image, so a full disk cannot be
shown here (the Wine tests show it).
"""

import pytest

from dosbed import HOP_EXE, REPO, DosBed, DosCase, ensure_built

BREAKIN = REPO / "build" / "breakin.com"
HOP = r"C:\TOOLS\HOP.EXE"
OLD_TREE = b"C:\\OLD\r\n"
OLD_D_TREE = b"D:\\OLD\r\n"
DATA_DIRS = [f"DATA{n}" for n in range(1, 7)]


def c_tree_lines(data_dirs):
    """The TreeFile of drive C as a mounted folder lists it (sorted)."""
    names = {f"D{a}": [f"S{b}" for b in range(10)] for a in range(10)}
    names.update({d: [] for d in ("TOOLS", "WORK", *data_dirs)})
    lines = []
    for top in sorted(names):
        lines.append(f"C:\\{top}")
        lines += [f"C:\\{top}\\{sub}" for sub in names[top]]
    return lines


@pytest.fixture(scope="module")
def breaks(tmp_path_factory):
    """One DOSBox launch for every case of this file."""
    ensure_built(HOP_EXE, BREAKIN)
    dos_bed = DosBed(tmp_path_factory.mktemp("breaks"))
    data = {f"{d}/": None for d in DATA_DIRS}
    c = {"TOOLS/HOP.EXE": HOP_EXE, "TOOLS/BREAKIN.COM": BREAKIN, "WORK/": None, **data,
         "TOOLS/DOHOP.BAT": "C:\r\ncd \\OLD\r\n",
         "DATA1/DIRTREE.C": OLD_TREE, "DATA2/DIRTREE.D": OLD_D_TREE,
         "DATA3/BACK.HOP": "D:\\X\r\n", "DATA4/BACK.HOP": "C:\\D1\r\n",
         "DATA5/DIRTREE.C": OLD_TREE, "DATA6/DIRTREE.C": OLD_TREE}
    for a in range(10):
        for b in range(10):
            c[f"D{a}/S{b}/"] = None
    dos_bed.folder("C", c)
    dos_bed.folder("D", {"SRC/": None, "X/": None, **{f"N{n:02d}/": None for n in range(20)}})

    def case(data, words, setup=()):
        return DosCase(r"C:\TOOLS\BREAKIN.COM", words, cwd=r"C:\WORK", drives="CD",
                       env={"HOPDATADIR": f"C:\\DATA{data}"}, setup=[r"cd D:\SRC", *setup])

    results = dos_bed.run([
        case(1, rf"4F 0 30 {HOP} /r"),
        case(2, rf"4F 0 5 {HOP} /r d:x"),
        case(3, rf"40 5 1 {HOP} /b"),
        case(4, rf"40 5 1 {HOP} /b"),
        case(5, rf"56 0 1 {HOP} /r"),
        DosCase(HOP, "/r", cwd=r"C:\WORK", env={"HOPDATADIR": r"C:\DATA6"},
                setup=[r"echo stale> C:\DATA6\DIRTREE.~"]),
    ])
    return dos_bed, results


def files_of(bed, data):
    folder = bed.folders["C"] / data
    return {p.name: p.read_bytes() for p in folder.iterdir()}


@pytest.mark.parametrize("index, data, kept", [
    (0, "DATA1", {"DIRTREE.C": OLD_TREE}),           # during the walk of C
    (1, "DATA2", {"DIRTREE.D": OLD_D_TREE}),         # the walk of the key's drive D
    (2, "DATA3", {"BACK.HOP": b"D:\\X\r\n"}),        # /b has entered D:\X
    (3, "DATA4", {"BACK.HOP": b"C:\\D1\r\n"}),       # /b has entered C:\D1
])
def test_a_break_keeps_the_old_file_and_puts_back_drive_and_directories(breaks, index, data,
                                                                         kept):
    bed, results = breaks
    r = results[index]
    assert r.status == 130, r
    assert files_of(bed, data) == kept
    assert (r.cwd, r.drives) == ("C:\\WORK", {"C": "C:\\WORK", "D": "D:\\SRC"})
    assert bed.read("C", r"TOOLS\DOHOP.BAT") == b""


def test_a_break_while_the_new_tree_file_is_put_in_place_waits_until_it_is_whole(breaks):
    bed, results = breaks
    r = results[4]
    assert r.status == 130, r
    assert set(files_of(bed, "DATA5")) == {"DIRTREE.C"}
    tree = bed.read("C", r"DATA5\DIRTREE.C").decode("latin-1").split("\r\n")
    assert tree[-1] == ""
    assert sorted(tree[:-1]) == sorted(c_tree_lines(DATA_DIRS))


def test_after_a_break_a_rescan_replaces_a_stale_temporary_file(breaks):
    bed, results = breaks
    r = results[5]
    assert r.status == 127
    assert set(files_of(bed, "DATA6")) == {"DIRTREE.C"}
    tree = bed.read("C", r"DATA6\DIRTREE.C").decode("latin-1").split("\r\n")
    assert sorted(tree[:-1]) == sorted(c_tree_lines(DATA_DIRS))
