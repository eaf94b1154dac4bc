"""hop.exe under DOSBox: the command line as a DOS user meets it. The DOS
build's smaller sizes, a few parser cases, the help listing, and back, home,
define home and drive keys, whose changes the program makes itself: DOS
keeps the drive and directory after it ends, and dohop.bat stays empty."""

from dosbed import HOP_EXE, DosCase, dos_bed  # noqa: F401  (dos_bed is a fixture)

HOP = r"C:\TOOLS\HOP.EXE"
PATH_MAX = 79      # every path buffer holds 80 characters with the terminator
JOINED_MAX = 399   # hop.cfg and command line joined, without the terminator
CONFIG_CHUNK = 159  # a hop.cfg line is read in pieces of this many characters

from listings import HELP  # noqa: E402

# Prints dohop.bat without touching the directories of drives C and D.
SHOW_RESULT_BATCH = DosCase.shell(r"type C:\TOOLS\DOHOP.BAT", cwd="Y:\\")

# Eight levels of 8-character names and one of 4 on drive D: a path of 79
# characters, the longest that fits hop.exe's 80-byte buffers. DOSBox, unlike
# DOS, keeps such a current directory.
DEEP = "/".join(f"DEPTH{n:02d}X" for n in range(1, 9)) + "/ABCD"
DEEP_DOS = "D:\\" + DEEP.replace("/", "\\")


def has_banner(out: bytes) -> bool:
    first, _, rest = out.partition(b"\r\n")
    second = rest.partition(b"\r\n")[0]
    return first.startswith(b"hop 1.0") and second != b""


def tools_drive(bed, **more):
    return bed.folder("C", {"TOOLS/HOP.EXE": HOP_EXE, "TOOLS/DOHOP.BAT": "cd \\OLD\r\n",
                            "WORK/": None, "SRC/HOP/": None, **more})


def test_inputs_beyond_the_dos_sizes_end_with_their_own_status(dos_bed):
    # The joined text's limit lies beyond what a DOS command tail (126
    # characters) can carry, so hop.cfg supplies the rest; each case has a
    # data directory of its own. No word reaching the parser can exceed the
    # argument limit of 160: hop.cfg lines are read in pieces of 159.
    filler = "/n\r\n" * ((JOINED_MAX - 3) // 3)  # "/n " each: 396 characters joined
    home = "C:\\" + "\\".join(["HOMEDIRX"] * 8)  # 74 characters
    table = [
        # hop.cfg, words, status, message (None: no message)
        (filler, "/q", 127, None),  # 399 characters joined: they fit
        (filler, "/qu", 104, "The options of hop.cfg and the command line are too long."),
        (filler + "/n\r\n/n\r\n", "", 104,
         "The options of hop.cfg and the command line are too long."),
        ("", "/n " + "k" * PATH_MAX, 3, f'No match found for "{"k" * PATH_MAX}".'),
        ("", "/n c:" + "k" * PATH_MAX, 3, f'No match found for "{"k" * PATH_MAX}".'),
        ("", "k" * (PATH_MAX + 1), 105, "The search key is too long."),
        ("", "c:" + "k" * (PATH_MAX + 1), 105, "The search key is too long."),
        ("k" * (PATH_MAX + 1) + "\r\n", "", 105, "The search key is too long."),
        # define home: a path of 79 characters is stored, one of 80 is not
        ("", rf"/define home {home}\ABCD", 127, None),
        ("", rf"/define home {home}\ABCDE", 28, 'Illegal argument for option "/home".'),
        # the longest argument a hop.cfg line can carry passes the parser
        ("/define home\r\nC:\\" + "a" * (CONFIG_CHUNK - 3) + "\r\n", "", 28,
         'Illegal argument for option "/home".'),
    ]
    drive = tools_drive(dos_bed)
    for n, (config, _, _, _) in enumerate(table, 1):
        (drive / f"S{n}").mkdir()
        (drive / f"S{n}" / "HOP.CFG").write_bytes(config.encode())
    results = dos_bed.run([DosCase(HOP, words, cwd=r"C:\WORK", env={"HOPDATADIR": rf"C:\S{n}"})
                           for n, (_, words, _, _) in enumerate(table, 1)])
    for n, ((config, words, status, message), result) in enumerate(zip(table, results), 1):
        case = (n, words)
        assert result.status == status, (case, result.stderr)
        assert result.stderr == (f"hop: {message}\n" if message else ""), case
        assert result.cwd == r"C:\WORK", case
        home_file = dos_bed.read("C", rf"S{n}\HOME.HOP")
        if status == 127 and "define" in words:
            assert home_file == words.split()[-1].encode() + b"\r\n", case
        else:
            assert home_file is None, case
    assert dos_bed.read("C", r"TOOLS\DOHOP.BAT") == b""


def test_parser_cases_and_the_help_listing(dos_bed):
    tools_drive(dos_bed, **{"CFG/HOP.CFG": "/q\r\n"})
    table = [
        # words, hop.cfg in C:\CFG, status, banner, stdout after it, stderr
        ("/res", False, 101, False, b"", 'hop: Unknown option "/res"\n'),  # before the banner
        ("/m /res", False, 101, False, b"", 'hop: Unknown option "/res"\n'),  # and mute
        ("/m /b src", False, 23, False, b"", ""),
        ("/b src", False, 23, True, b"", 'hop: No search key may be specified with "/b[ack]".\n'),
        ("src hop", False, 102, True, b"", None),
        ("/q /v", False, 127, True, b"", ""),
        ("-V -Q", False, 127, False, b"", ""),
        ("/v", True, 127, True, b"", ""),  # the command line overrides hop.cfg
        ("/?", False, 127, True, HELP, ""),
        ("/q /help", False, 127, False, HELP, ""),
        ("/?", True, 127, False, HELP, ""),
        # no room for the import: an unknown option, which help lists not
        (r"/import z C:\Z.TXT", False, 101, False, b"", 'hop: Unknown option "/import"\n'),
    ]
    results = dos_bed.run([DosCase(HOP, words, cwd=r"C:\WORK",
                                   env={"HOPDATADIR": r"C:\CFG"} if config else {})
                           for words, config, _, _, _, _ in table])
    for (words, config, status, banner, rest, err), result in zip(table, results):
        case = (words, config)
        assert result.status == status, (case, result.stderr)
        assert has_banner(result.out) == banner, case
        shown = result.out.split(b"\r\n", 2)[2] if banner else result.out
        assert shown == rest, case
        if err is None:
            assert result.stderr.startswith("hop: Too many occurences of option "), case
        else:
            assert result.stderr == err, case
        assert result.cwd == r"C:\WORK", case


def test_back_home_and_drive_keys_leave_dos_where_they_went(dos_bed):
    tools_drive(dos_bed, **{"TOOLS/BACK.HOP": "C:\\OLD\r\n"})
    dos_bed.image("D", {"SRC/DEEP/": None, "X/": None})
    table = [
        # words, start, setup, status, directory afterwards, BackFile afterwards
        (r"/define home C:\SRC\HOP", r"D:\SRC\DEEP", [], 127, r"D:\SRC\DEEP", r"C:\OLD"),
        ("/h", r"D:\SRC\DEEP", [], 127, r"C:\SRC\HOP", r"D:\SRC\DEEP"),
        ("/b", r"C:\WORK", [], 127, r"D:\SRC\DEEP", r"C:\WORK"),
        ("/b", r"D:\SRC\DEEP", [], 127, r"C:\WORK", r"D:\SRC\DEEP"),  # and back again
        ("/disable backlog /h", r"D:\X", [], 127, r"C:\SRC\HOP", r"D:\SRC\DEEP"),
        ("/b", r"C:\SRC\HOP", [], 127, r"D:\SRC\DEEP", r"C:\SRC\HOP"),
        # a drive alone: that drive, in the directory DOS keeps for it
        ("D:", r"C:\WORK", [r"cd D:\X"], 127, r"D:\X", r"C:\WORK"),
        ("c:", r"D:\SRC\DEEP", [], 127, r"C:\WORK", r"D:\SRC\DEEP"),
        ("/disable backlog d:", r"C:\SRC", [], 127, r"D:\SRC\DEEP", r"D:\SRC\DEEP"),
        ("q:x", r"C:\WORK", [], 11, r"C:\WORK", r"D:\SRC\DEEP"),
    ]
    cases = []
    for words, cwd, setup, _, _, _ in table:
        cases.append(DosCase(HOP, "/q " + words, cwd=cwd, setup=setup, drives="CD"))
        cases.append(DosCase.shell(r"type C:\TOOLS\BACK.HOP", cwd="Y:\\"))
        cases.append(SHOW_RESULT_BATCH)
    results = dos_bed.run(cases)
    for n, (words, cwd, _, status, where, back) in enumerate(table):
        result, back_file, batch = results[3 * n:3 * n + 3]
        case = (words, cwd)
        assert result.status == status, (case, result.stderr)
        assert result.cwd == where, case
        if cwd[0] != where[0]:  # the drive left behind keeps its directory
            assert result.drives[cwd[0]] == cwd, case
        assert back_file.stdout == back + "\n", case
        assert batch.out == b"", case
    assert results[-3].stderr == "hop: Attempt to change to drive Q: failed.\n"
    assert dos_bed.read("C", r"TOOLS\HOME.HOP") == b"C:\\SRC\\HOP\r\n"


def test_back_and_home_reach_the_longest_path_dos_keeps(dos_bed):
    tools_drive(dos_bed, **{"LONG/HOME.HOP": DEEP_DOS + "X\r\n"})
    dos_bed.image("D", {DEEP + "/": None})
    table = [
        # words, start, data directory, status, directory afterwards
        ("/define home " + DEEP_DOS, r"C:\WORK", "TOOLS", 127, r"C:\WORK"),
        ("/h", r"C:\WORK", "TOOLS", 127, DEEP_DOS),
        ("c:", DEEP_DOS, "TOOLS", 127, r"C:\WORK"),  # writes the long path into back.hop
        ("/b", r"C:\WORK", "TOOLS", 127, DEEP_DOS),
        ("/h", r"C:\WORK", "LONG", 107, r"C:\WORK"),  # a line longer than any path
    ]
    results = dos_bed.run([DosCase(HOP, "/q " + words, cwd=cwd,
                                   env={"HOPDATADIR": "C:\\" + data})
                           for words, cwd, data, _, _ in table])
    for (words, cwd, data, status, where), result in zip(table, results):
        assert result.status == status, (words, result.stderr)
        assert result.cwd == where, words
    assert dos_bed.read("C", r"TOOLS\HOME.HOP") == DEEP_DOS.encode() + b"\r\n"
    assert results[-1].stderr == 'hop: The first line of "C:\\LONG\\home.hop" is too long.\n'
