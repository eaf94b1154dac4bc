"""hop.exe under DOSBox: install writes the DOS variant of hop.bat and the
ConfigFile, and hop typed through hop.bat in DOSBox's own shell lands the
user in the directory found, with dohop.bat left empty."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)
from test_install_wine import launcher as both_launcher

HOP = r"C:\TOOLS\HOP.EXE"
CFG_MESSAGE = b"hop: Creating new hop.cfg\r\n"
BAT_MESSAGE = b"hop: Creating new hop.bat in current working directory.\r\n"


def launcher(first_line: str) -> bytes:
    """hop.bat as hop.exe in C:\\TOOLS writes it: the same lines as
    hopi386.exe's, its own first line, and the Windows program's name in
    the case that DOS gives hop.exe's."""
    return both_launcher(r"C:\TOOLS\HOPI386.EXE", r"C:\TOOLS\HOP.EXE", r"C:\TOOLS\dohop.bat",
                         first_line)


def tools_drive(bed, **more):
    return bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "WORK/": None, **more})


def test_the_launcher_s_first_line_follows_the_dos_version(dos_bed):
    # "@" before a command needs DOS 3.3 (reported as 3.30; the minor number
    # is compared with 3).
    table = [((3, 0), "echo off"), ((3, 2), "echo off"), ((3, 3), "@echo off"),
             ((3, 20), "@echo off"), ((6, 22), "@echo off"), (None, "@echo off")]
    tools_drive(dos_bed, **{f"V{n}/": None for n in range(len(table))})
    results = dos_bed.run([DosCase(HOP, "/install /q", cwd=rf"C:\V{n}", version=version)
                           for n, (version, _) in enumerate(table)])
    for n, ((version, first), result) in enumerate(zip(table, results)):
        assert result.status == 127, (version, result.stderr)
        assert result.out == b"" and result.err == b"", version
        assert dos_bed.read("C", rf"V{n}\HOP.BAT") == launcher(first), version
        assert result.cwd == rf"C:\V{n}", version
    assert not dos_bed.exists("C", r"TOOLS\HOP.BAT")  # written where install was typed
    assert dos_bed.read("C", r"TOOLS\HOP.CFG") == b"/q \r\n"


def test_the_config_file_keeps_the_install_command_s_other_words(dos_bed):
    table = [
        # words, hop.cfg, messages shown
        ("/install /q /n", b"/q \r\n/n \r\n", False),
        ("/q /install /n", b"/q \r\n/n \r\n", False),
        ("/inst /q /n", b"/q \r\n/n \r\n", False),
        ("-install -q", b"-q \r\n", False),
        (r"/INSTALL /define home C:\WORK /n", b"/define home C:\\WORK \r\n/n \r\n", True),
        ("/Inst", b"", True),
        ("/install", b"", True),
    ]
    tools_drive(dos_bed, **{f"I{n}/": None for n in range(len(table))})
    cases = []
    for n, (words, _, _) in enumerate(table):
        where = {"cwd": rf"C:\I{n}", "env": {"HOPDATADIR": rf"C:\I{n}"}}
        cases.append(DosCase(HOP, words, **where))
        # hop.cfg is read back ahead of the next command line and must not
        # install again
        cases.append(DosCase(HOP, "", setup=[rf"del C:\I{n}\HOP.BAT"], **where))
    results = dos_bed.run(cases)
    for n, (words, config, shown) in enumerate(table):
        install, again = results[2 * n:2 * n + 2]
        assert install.status == 127, (words, install.stderr)
        messages = install.out.split(b"\r\n", 2)[2] if shown else install.out
        assert messages == (CFG_MESSAGE + BAT_MESSAGE if shown else b""), words
        assert again.status == 127, (words, again.stderr)
        assert again.lines[-1] == rf"C:\I{n}", words
        assert dos_bed.read("C", rf"I{n}\HOP.CFG") == config, words
        assert not dos_bed.exists("C", rf"I{n}\HOP.BAT"), words


def test_an_install_that_cannot_finish_says_why(dos_bed):
    tools_drive(dos_bed, **{"KEY/HOP.CFG": "src\r\n", "BAT/HOP.BAT/": None,
                            "CFG/HOP.CFG/": None, "FREE/": None})
    table = [
        # words, start and data directory, status, message, hop.cfg written
        ("/install src", "FREE", 19, "No search key may be specified when installing", False),
        ("/install", "KEY", 19, "No search key may be specified when installing", False),
        ("/install /q", "BAT", 8, 'Attempt to create "hop.bat" failed.', True),
        ("/install /q", "CFG", 20, "Can't create file hop.cfg", False),
    ]
    results = dos_bed.run([DosCase(HOP, words, cwd="C:\\" + where,
                                   env={"HOPDATADIR": "C:\\" + where})
                           for words, where, _, _, _ in table])
    for (words, where, status, message, written), result in zip(table, results):
        case = (words, where)
        assert result.status == status, (case, result.stderr)
        assert result.stderr == f"hop: {message}\n", case
        config = dos_bed.read("C", where + r"\HOP.CFG")
        assert (config == b"/q \r\n") == written, case
    assert not dos_bed.exists("C", r"FREE\HOP.BAT")
    assert not dos_bed.exists("C", r"FREE\HOP.CFG")
    assert dos_bed.read("C", r"KEY\HOP.CFG") == b"src\r\n"
    assert not dos_bed.exists("C", r"KEY\HOP.BAT")
    assert not dos_bed.exists("C", r"CFG\HOP.BAT")


def test_hop_typed_through_hop_bat_moves_the_dos_shell(dos_bed):
    # What the user types at the DOS prompt after installing: each hop runs
    # hop.bat, and cd shows where the shell stands; dohop.bat, shown after
    # each step, stays empty.
    steps = ["hop hop", "hop hop", "hop d:deep", "hop /b"]
    typed = ["@echo off"] + [line for step in steps
                             for line in ("call " + step, "cd", r"type C:\TOOLS\DOHOP.BAT")]
    tools_drive(dos_bed, **{"LIB/HOP/": None, "SRC/HOP/": None,
                            "U/TYPED.BAT": "".join(line + "\r\n" for line in typed)})
    dos_bed.image("D", {"SRC/DEEP/": None})
    install, session = dos_bed.run([
        DosCase(HOP, "/install /q", cwd=r"C:\TOOLS"),
        DosCase.shell(r"C:\U\TYPED.BAT", cwd=r"C:\WORK", setup=[r"set PATH=Z:\;C:\TOOLS"],
                      drives="CD"),
    ])
    assert install.status == 127, install.stderr
    assert dos_bed.read("C", r"TOOLS\HOP.BAT") == launcher("@echo off")
    # From C:\WORK, the last line of drive C's TreeFile, the key wraps round
    # to LIB\HOP, then goes on to SRC\HOP; a key on drive D leaves D
    # current; back returns to where that run started.
    assert session.lines == [r"C:\LIB\HOP", r"C:\SRC\HOP", r"D:\SRC\DEEP", r"C:\SRC\HOP"]
    assert session.err == b""
    assert session.cwd == r"C:\SRC\HOP"
    assert session.drives == {"C": r"C:\SRC\HOP", "D": r"D:\SRC\DEEP"}
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""
