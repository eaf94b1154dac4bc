"""README's DOS quick start as written: HOP.EXE and hop.bat in C:\\UTIL,
installed from there, that directory on PATH. For `hop KEY` COMMAND.COM
starts HOP.EXE itself (it tries .COM and .EXE before .BAT), which changes
the directory itself, so the shell lands without hop.bat."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)


def test_hop_typed_after_the_dos_quick_start_lands(dos_bed):
    # Without call: had COMMAND.COM started hop.bat, it would never come back
    # to the cd after it.
    typed = ["@echo off", "hop src", "cd", "hop /b", "cd", "hop xyzzy",
             r"if errorlevel 3 if not errorlevel 4 echo status 3"]
    dos_bed.folder("C", {"UTIL/HOP.EXE": HOP_EXE, "WORK/": None, "SRC/": None,
                         "U/TYPED.BAT": "".join(line + "\r\n" for line in typed)})
    install, session = dos_bed.run([
        DosCase.shell(r"C:\UTIL\HOP /install /q", cwd=r"C:\UTIL"),
        DosCase.shell(r"C:\U\TYPED.BAT", cwd=r"C:\WORK", setup=[r"set PATH=Z:\;C:\UTIL"]),
    ])
    assert dos_bed.exists("C", r"UTIL\HOP.BAT") and dos_bed.exists("C", r"UTIL\HOP.CFG")
    assert session.lines == [r"C:\SRC", r"C:\WORK", "status 3"], session
    assert session.cwd == r"C:\WORK"
