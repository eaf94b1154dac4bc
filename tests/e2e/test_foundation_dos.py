"""hop.exe under DOSBox: start-up without words, the image's size, and the
DOS services behind it as a user sees them (program path, per-drive
directories, listings, text files)."""

import re

from dosbed import HOP_EXE, REPO, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
STACK_RESERVE = 6144  # platform/dos.ld


def tools_drive(bed, **more):
    """Drive C with hop.exe in C:\\TOOLS, a stale ResultBatch and a few
    directories."""
    return bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "TOOLS/DOHOP.BAT": "cd \\OLD\r\n",
                            "SRC/HOP/": None, **more})


def test_started_without_words_prints_directory_and_empties_result_batch(dos_bed):
    tools_drive(dos_bed)
    dos_bed.image("D", {"SRC/DEEP/": None})
    table = [
        # how it is started, expected directory
        (DosCase(HOP, cwd=r"C:\SRC"), r"C:\SRC"),
        (DosCase(HOP, cwd="C:\\"), "C:\\"),
        (DosCase(HOP, cwd=r"D:\SRC\DEEP"), r"D:\SRC\DEEP"),
        # by a bare name through PATH: its own path still comes from DOS
        (DosCase.shell("hop", cwd=r"D:\SRC", setup=[r"set PATH=Z:\;C:\TOOLS"]), r"D:\SRC"),
        (DosCase(HOP, cwd=r"C:\SRC\HOP", version=(3, 0)), r"C:\SRC\HOP"),
    ]
    results = dos_bed.run([case for case, _ in table])
    for (case, directory), result in zip(table, results):
        where = f"{case.program} {case.tail} from {case.cwd}"
        assert result.status == (127 if case.program == HOP else 0), where
        assert result.lines[-1] == directory, where
        assert result.out.endswith(directory.encode() + b"\r\n"), where
        assert result.err == b"", where
        assert result.cwd == directory, where
    # Every run empties the ResultBatch beside the program, never one in the
    # directory it was started from.
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""
    assert not dos_bed.exists("D", r"SRC\DOHOP.BAT")
    assert not dos_bed.exists("D", r"SRC\DEEP\DOHOP.BAT")


def test_image_is_flat_and_leaves_room_for_the_stack():
    image = HOP_EXE.read_bytes()
    assert image[:2] != b"MZ"  # loaded as a .COM image at offset 0x100
    link_map = (REPO / "build" / "dos" / "hop.map").read_text()
    bss_end = int(re.search(r"(0x[0-9a-f]+)\s+__bss_end = ", link_map).group(1), 16)
    assert 0x100 + len(image) <= bss_end
    assert bss_end + STACK_RESERVE <= 0xFFFE  # DOS starts SP at 0xFFFE at most


def test_defined_home_uses_each_drives_own_directory(dos_bed):
    tools_drive(dos_bed, **{"H1/": None, "H2/": None, "H3/": None, "H4/": None})
    dos_bed.image("D", {"SRC/DEEP/": None})
    table = [
        # start directory, setup, path word, HomeFile line (None: refused)
        (r"C:\SRC\HOP", [], "..", r"C:\SRC"),
        (r"D:\SRC", [r"cd C:\SRC\HOP"], "c:x", r"C:\SRC\HOP\x"),
        (r"C:\SRC", [r"cd D:\SRC\DEEP"], r"D:../a/b", r"D:\SRC/a/b"),
        (r"C:\SRC", [], r"..\..", None),
    ]
    cases = [DosCase(HOP, "/define home " + word, cwd=cwd, setup=setup,
                     env={"HOPDATADIR": rf"C:\H{n}"})
             for n, (cwd, setup, word, _) in enumerate(table, 1)]
    results = dos_bed.run(cases)
    for n, ((cwd, _, word, line), result) in enumerate(zip(table, results), 1):
        home = dos_bed.read("C", rf"H{n}\HOME.HOP")
        if line is None:
            assert result.status == 28, word
            assert home is None, word
        else:
            assert result.status == 127, (word, result.stderr)
            assert home == line.encode() + b"\r\n", word
        assert result.cwd == cwd, word  # defining home changes no directory


def test_rescan_lists_visible_directories_and_replaces_the_tree_file(dos_bed):
    tools_drive(dos_bed, **{"DATA/DIRTREE.D": "D:\\OLD\r\n"})
    dos_bed.image("D", {"SRC/DEEP/": None, "HID/IN/": None, "SYS/": None, "WORK/": None,
                        "SRC/NOTES.TXT": "x\r\n", "WORK/A/B/": None},
                  hidden=["HID"], system=["SYS"])
    result, = dos_bed.run([DosCase(HOP, "/r", cwd=r"D:\SRC", env={"HOPDATADIR": r"C:\DATA"})])
    assert result.status == 127, result.stderr
    # Depth first in directory-entry order; hidden and system directories
    # and files are not listed.
    assert dos_bed.read("C", r"DATA\DIRTREE.D") == (
        b"D:\\SRC\r\nD:\\SRC\\DEEP\r\nD:\\WORK\r\nD:\\WORK\\A\r\nD:\\WORK\\A\\B\r\n")
    leftovers = [p.name for p in (dos_bed.folders["C"] / "DATA").iterdir() if "~" in p.name]
    assert leftovers == []


def test_config_file_is_read_as_dos_text(dos_bed):
    # CR LF line ends, and a Ctrl-Z that ends the text as COPY CON leaves it.
    tools_drive(dos_bed, **{"TOOLS/HOP.CFG": "/q\r\n\x1a/unknown\r\n"})
    result, = dos_bed.run([DosCase(HOP, cwd=r"C:\SRC")])
    assert result.status == 127, result.stderr
    assert result.out == b"C:\\SRC\r\n"  # quiet: no banner




def test_tree_file_that_cannot_be_replaced_leaves_nothing_behind(dos_bed):
    # The TreeFile's name is taken by a directory, which cannot be deleted
    # to make room: the rescan fails, the directory stays, and no temporary
    # file is left beside it.
    tools_drive(dos_bed, **{"DATA/DIRTREE.C/KEEP.TXT": "x\r\n"})
    dos_bed.image("D", {"SRC/": None, "DATA/DIRTREE.D/KEEP.TXT": "x\r\n"})
    results = dos_bed.run([DosCase(HOP, "/r", cwd=cwd, env={"HOPDATADIR": data})
                           for cwd, data in ((r"C:\SRC", r"C:\DATA"), (r"D:\SRC", r"D:\DATA"))])
    for letter, result in zip("CD", results):
        assert result.status == 21, letter
        assert f"DIRTREE.{letter}" in result.stderr.upper(), letter
        assert dos_bed.read(letter, rf"DATA\DIRTREE.{letter}\KEEP.TXT") == b"x\r\n", letter
        assert not dos_bed.exists(letter, r"DATA\DIRTREE.~"), letter
