"""hop.exe under DOSBox: /skip on a FAT drive, by name, by path from the
root and by wildcard, from the command line and from the HOP.CFG that
install writes; each skipped directory keeps its line."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
SKIPS = "/skip NodeMod /skip \\windows\\winsxs /skip bld-*"

# Created in this order, which is DOS's listing order on a FAT image.
DRIVE = ["APP", "APP/NODEMOD", "APP/NODEMOD/LEFTPAD", "APP/SRC", "APP/SRC/NODEMOD",
         "APP/SRC/NODEMOD/X", "WINDOWS", "WINDOWS/WINSXS", "WINDOWS/WINSXS/AMD64",
         "WINDOWS/SYSTEM", "OLD", "OLD/WINDOWS", "OLD/WINDOWS/WINSXS",
         "OLD/WINDOWS/WINSXS/KEPT", "BLD-DBG", "BLD-DBG/OBJ", "BLDTOOLS", "BLDTOOLS/BIN"]
SKIPPED = ["APP", "APP/NODEMOD", "APP/SRC", "APP/SRC/NODEMOD", "WINDOWS", "WINDOWS/WINSXS",
           "WINDOWS/SYSTEM", "OLD", "OLD/WINDOWS", "OLD/WINDOWS/WINSXS",
           "OLD/WINDOWS/WINSXS/KEPT", "BLD-DBG", "BLDTOOLS", "BLDTOOLS/BIN"]


def tree_bytes(letter: str, paths) -> bytes:
    return b"".join(f"{letter}:\\{p}\r\n".replace("/", "\\").encode() for p in paths)


def test_skipped_directories_keep_their_lines_and_lose_their_subtrees(dos_bed):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "LINE/": None, "CFG/": None})
    dos_bed.image("D", {p + "/": None for p in DRIVE})
    line = {"HOPDATADIR": r"C:\LINE"}
    cfg = {"HOPDATADIR": r"C:\CFG"}
    results = dos_bed.run([
        DosCase(HOP, f"/q {SKIPS} /r", cwd="D:\\", env=line),
        DosCase(HOP, f"/install /q {SKIPS}", cwd=r"C:\CFG", env=cfg),
        DosCase(HOP, "/r", cwd="D:\\", env=cfg),
        # found by its own name, but nothing below it is, even after a rebuild
        DosCase(HOP, "nodemod", cwd=r"D:\APP", env=cfg),
        DosCase(HOP, "/ex leftpad", cwd="D:\\", env=cfg),
        DosCase(HOP, "/r /skip", cwd="D:\\", env=line),
    ])
    by_line, install, rescan, found, lost, refused = results
    assert (by_line.status, by_line.out, by_line.err) == (127, b"", b"")
    assert dos_bed.read("C", r"LINE\DIRTREE.D") == tree_bytes("D", SKIPPED)
    assert install.status == 127, install.stderr
    assert dos_bed.read("C", r"CFG\HOP.CFG") == (
        b"/q \r\n/skip NodeMod \r\n/skip \\windows\\winsxs \r\n/skip bld-* \r\n")
    assert (rescan.status, rescan.out) == (127, b"")  # hop.cfg holds /q
    assert found.status == 0 and found.cwd == r"D:\APP\NODEMOD"
    assert lost.status == 3 and lost.cwd == "D:\\"
    assert lost.stderr == 'hop: No match found for "leftpad".\n'
    assert dos_bed.read("C", r"CFG\DIRTREE.D") == tree_bytes("D", SKIPPED)
    assert refused.status == 109
    assert refused.stderr == 'hop: Option "/skip name" needs the name of a directory.\n'
