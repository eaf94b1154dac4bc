"""hop.exe under DOSBox: the progress line of a rescan shows on the console
device, drawn in place and ended with the final count; a redirected
standard output gets none of it."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
SAID = (b"hop 1.0 - change to any directory by typing part of its name\r\n"
        b"Free software under the MIT License; see the file LICENSE.\r\n"
        b"hop: Rescanning directory structure.\r\n")


def test_no_progress_bytes_reach_a_redirected_output(dos_bed):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "OUT/": None})
    dos_bed.image("D", {f"D{i}/E{j}/": None for i in range(8) for j in range(8)})
    probe, shell, missing = dos_bed.run([
        DosCase(HOP, "/r", cwd="D:\\"),  # the bed's own files on handles 1 and 2
        DosCase.shell(r"C:\TOOLS\HOP.EXE /r > C:\OUT\FILE.TXT", cwd="D:\\"),
        DosCase(HOP, "d0", cwd="D:\\", env={"HOPDATADIR": r"C:\OUT"}),  # a rebuild
    ])
    assert (probe.status, probe.out, probe.err) == (127, SAID, b"")
    assert shell.status == 0 and dos_bed.read("C", r"OUT\FILE.TXT") == SAID
    assert missing.status == 0 and missing.out == SAID
    assert missing.cwd == r"D:\D0"
    assert len(dos_bed.read("C", r"TOOLS\DIRTREE.D").splitlines()) == 8 + 64


def test_the_console_device_shows_one_progress_line_that_ends_with_the_final_count(dos_bed):
    dos_bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE})
    dos_bed.image("D", {f"D{i}/E{j}/": None for i in range(8) for j in range(8)})
    shown, quiet = dos_bed.run([
        DosCase(HOP, "/r", cwd="D:\\", console=True),
        DosCase(HOP, "/q /r", cwd="D:\\", console=True),
    ])
    assert (shown.status, shown.out, shown.err) == (127, b"", b"")
    # Drawn in place: one line, below the message, with the whole drive's count.
    assert [line for line in shown.screen if line] == SAID.decode().splitlines() + [
        "hop: Directories on D: 72"]
    assert quiet.status == 127 and not any(quiet.screen), quiet.screen
