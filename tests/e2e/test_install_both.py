"""Both builds installed from one directory: the hop.bat that either writes
starts the same two program files, so one installation serves Windows and
DOS alike."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (fixtures)
from winebed import wine  # noqa: F401


def program_lines(batch: bytes) -> tuple[str, str]:
    """The NT and DOS command lines' program paths, in upper case (DOS and
    Windows names ignore case)."""
    lines = [line for line in batch.decode("ascii").split("\r\n")
             if line.endswith(" %1 %2 %3 %4 %5 %6 %7 %8 %9")]
    assert len(lines) == 2
    return lines[0].split(" ")[0].upper(), lines[1].split(" ")[0].upper()


def test_both_builds_name_the_same_two_programs(wine, dos_bed):
    dos_bed.folder("M", {"TOOLS/HOP.EXE": HOP_EXE})
    [dos] = dos_bed.run([DosCase(r"M:\TOOLS\HOP.EXE", "/install /q", cwd=r"M:\TOOLS")])
    assert dos.status == 127, dos.stderr
    nt = wine.run("/install", "/q", cwd="TOOLS")
    assert nt.status == 127, nt.stderr

    from_dos = program_lines(dos_bed.read("M", r"TOOLS\HOP.BAT"))
    from_nt = program_lines(nt.launcher_batch.raw)
    assert from_dos == from_nt == (r"M:\TOOLS\HOPI386.EXE", r"M:\TOOLS\HOP.EXE")
