"""hopi386.exe under Wine: the command line as a user meets it. Option
words and their spellings, exclusions and occurrence limits, the request
loop, the banner, help and verbosity levels, back, home and define home,
drive keys, the ResultBatch and BackFile that hand a change on to cmd.exe,
and the inputs too long for the program's buffers."""

from pathlib import Path

import pytest

SEARCH_KEY_MAX = 259    # searchKey holds 260 characters with its terminator
OPTION_ARG_MAX = 520    # longest option argument
JOINED_MAX = 1299       # hop.cfg and command line joined, without the terminator

from listings import HELP_NT as HELP  # noqa: E402

RESCANNING = b"hop: Rescanning directory structure.\r\n"


def split_banner(out: bytes) -> tuple[bool, bytes]:
    """Whether stdout opens with the two banner lines, and what follows them."""
    lines = out.split(b"\r\n", 2)
    if len(lines) == 3 and lines[0].startswith(b"hop 1.0 - ") and b"licen" in lines[1].lower():
        return True, lines[2]
    return False, out


def cd_line(path: str) -> str:
    return f'cd "{path}"'


# ---- the banner ------------------------------------------------------------------------

def test_the_banner_names_hop_its_version_and_the_licence(wine):
    r = wine.run("/n")
    assert r.status == 127 and r.err == b""
    first, second, rest = r.out.split(b"\r\n", 2)
    assert first.startswith(b"hop 1.0 - ") and len(first.split()) >= 6
    assert b"licen" in second.lower() and second.strip() == second
    assert rest == b""  # only options: nothing beyond the banner


# ---- option words ------------------------------------------------------------------------

@pytest.mark.parametrize("word", ["/r", "/R", "-r", "/rescan", "/RESCAN", "-ReScan"])
def test_every_spelling_of_an_option_acts(wine, word):
    r = wine.run(word, "/q")
    assert r.status == 127, r.stderr
    assert r.out == b"" and r.err == b""
    assert r.tree_file().lines == ["M:\\TOOLS"]


@pytest.mark.parametrize("words, shown", [
    (["/res"], "/res"),            # neither the mandatory part alone nor the whole tail
    (["/rx"], "/rx"),
    (["/he"], "/he"),              # /h is home and /help is help
    (["/"], "/"),
    (["-"], "-"),
    (["/case"], "/case"),          # "/c" or "/case sensitive", nothing between
    (["/qfoo"], "/qfoo"),
    (["/disable"], "/disable"),
    (["/define"], "/define"),
    (["/x"], "/x"),
    (["/r", "src", "/rx"], "/rx"),  # found while reading: nothing has been done
    (["/m", "/rx"], "/rx"),         # printed although mute came first
])
def test_an_unknown_option_ends_the_run_before_anything_is_done(wine, words, shown):
    wine.tree({"SRC/": None, "TOOLS/dohop.bat": "cd \\\r\n"})
    r = wine.run(*words)
    assert r.status == 101
    assert r.err == f'hop: Unknown option "{shown}"\r\n'.encode()
    assert r.out == b""  # read before the banner
    assert r.result_batch.raw == b""
    assert not r.tree_file().exists


@pytest.mark.parametrize("word, help_shown, target", [
    ("/rescanfoo", False, "M:\\FOO"),  # /rescan, then the search key foo
    ("/quietfoo", False, "M:\\FOO"),
    ("/helpx", True, "M:\\X"),
    ("-?x", True, "M:\\X"),
])
def test_a_matched_option_needs_no_blank_after_it(wine, word, help_shown, target):
    wine.tree({"FOO/": None, "X/": None})
    r = wine.run("/q", word)
    assert r.status == 0, r.stderr
    assert r.result_batch.lines == ["M:", cd_line(target)]
    assert r.out == (HELP if help_shown else b"")


@pytest.mark.parametrize("words, found", [
    ([], True),
    (["/c"], False), (["/C"], False), (["-c"], False),
    (["/case", "sensitive"], False), (["/CASE", "Sensitive"], False),
    (["/case sensitive"], False),  # a word that holds a blank is read as two words
])
def test_both_spellings_of_case_sensitive_make_the_search_case_sensitive(wine, words, found):
    wine.tree({"Src/": None})
    r = wine.run("/q", "/ex", *words, "src")
    if found:
        assert r.status == 0, r.stderr
        assert r.result_batch.lines == ["M:", cd_line("M:\\Src")]
    else:
        assert r.status == 3
        assert r.err == b'hop: No match found for "src".\r\n'


# ---- exclusions ----------------------------------------------------------------------------

@pytest.mark.parametrize("config, words, banner, rescan", [
    ("", ["/r", "/n"], True, False),
    ("", ["/n", "/r"], True, True),
    ("/r\r\n", ["/n"], True, False),      # the command line comes after hop.cfg
    ("/n\r\n", ["/r"], True, True),
    ("", ["/q", "/v"], True, False),
    ("", ["/v", "/q", "/r"], False, True),
    ("", ["/v", "/m", "/q"], False, False),
    ("/q\r\n", ["/v", "/r"], True, True),
    ("/v\r\n", ["/m"], False, False),
    ("/q\r\n/r\r\n", [], False, True),  # no words: the directory is printed
])
def test_a_later_option_of_a_group_cancels_an_earlier_one(wine, config, words, banner, rescan):
    wine.tree({"TOOLS/hop.cfg": config})
    r = wine.run(*words)
    assert r.status == 127, r.stderr
    shown, rest = split_banner(r.out)
    assert shown == banner
    assert rest == (RESCANNING if rescan and banner else b"") + (b"" if words else b"M:\\\r\n")
    assert r.tree_file().exists == rescan


def test_a_repeated_back_goes_back_once(wine):
    # Two back Requests would go to M:\A and then, through the BackFile just
    # rewritten, return to M:\SRC.
    wine.tree({"SRC/": None, "A/": None, "TOOLS/back.hop": "M:\\A\r\n"})
    r = wine.run("/b", "/back", "-B", cwd="SRC")
    assert r.status == 127, r.stderr
    assert r.result_batch.lines == ["M:", cd_line("M:\\A")]
    assert r.back_file.lines == ["M:\\SRC"]


# ---- occurrence limits and the RequestList ------------------------------------------------

def keys(n: int) -> list[str]:
    return [f"k{i}" for i in range(n)]


@pytest.mark.parametrize("config, words, status, message", [
    ("", ["a", "b"], 102, 'Too many occurences of option "search key".'),
    ("a\r\n", ["b"], 102, 'Too many occurences of option "search key".'),
    ("", ["/inst", "/inst"], 102, 'Too many occurences of option "/inst[all]".'),
    ("/install\r\n", ["/INST"], 102, 'Too many occurences of option "/inst[all]".'),
    ("", ["/m", "a", "b"], 102, None),        # the check comes after the banner
    ("", keys(49), 102, 'Too many occurences of option "search key".'),  # 49 + banner fit
    ("", keys(50), 100, "Too many requested actions"),
    ("", ["/m"] + keys(49), 100, "Too many requested actions"),  # found while reading
    ("", ["/m"] + keys(48), 102, None),
    ("", ["/inst"] + keys(49), 100, "Too many requested actions"),
])
def test_too_many_occurrences_or_requests_end_the_run(wine, config, words, status, message):
    wine.tree({"SRC/": None, "A/": None, "B/": None, "TOOLS/hop.cfg": config})
    r = wine.run(*words, cwd="SRC")
    assert r.status == status
    assert r.err == (f"hop: {message}\r\n".encode() if message else b"")
    if message is None or status == 100:
        assert r.out == b""
    assert r.result_batch.raw == b""
    assert not r.launcher_batch.exists
    assert r.config_file.raw == config.encode()  # install did not run
    assert not r.back_file.exists


def test_repeated_options_that_cancel_each_other_never_fill_the_list(wine):
    r = wine.run("/q", *(["/r", "/n", "/c", "/ex", "/v", "/q", "/help"] * 10))
    assert r.status == 127, r.stderr
    assert r.out == HELP  # help once, after the banner that quiet suppressed
    assert not r.tree_file().exists  # the last of /r and /n is /n


# ---- hop.cfg lines ---------------------------------------------------------------------------

@pytest.mark.parametrize("config, unknown", [
    ("/r\t/q\r\n", "/r\t/q"),     # a tab does not separate words
    ("/r /q\r\n", None),
    ("/r\r\n/q\r\n", None),
    ("\t/r \t\r\n  /q\t\r\n", None),  # white space before a word and at a line's end
    ("/r\n/q", None),              # bare LF, no line end on the last line
    ("/r\r\n\r\n\t\r\n/q\r\n", None),
])
def test_hop_cfg_words_are_separated_by_blanks_and_lines(wine, config, unknown):
    wine.tree({"TOOLS/hop.cfg": config})
    r = wine.run()
    if unknown:
        assert r.status == 101
        assert r.err == f'hop: Unknown option "{unknown}"\r\n'.encode()
        assert not r.tree_file().exists
    else:
        assert r.status == 127, r.stderr
        assert r.out == b"M:\\\r\n"  # no banner; no words on the command line
        assert r.tree_file().exists


def test_a_key_a_home_and_a_skip_name_with_blanks_pass_whole_through_hop_bat(wine):
    wine.tree({"Program Files/y/": None, "WORK/": None,
               "System Volume Information/inner/": None})
    s = wine.shell([r'M:\TOOLS\hopi386.exe /install /q /skip "System Volume Information"',
                    r"call M:\WORK\hop.bat /r",
                    r'call M:\WORK\hop.bat "program files"', "cd",
                    r'call M:\WORK\hop.bat /define home "M:\Program Files\y"', "cd",
                    r"call M:\WORK\hop.bat /h", "cd"], cwd="WORK")
    # (The batch's status is the last hop's, 127 for /h, which Wine's call
    # turns into 1: hop.bat hands the program's status on.)
    assert s.stderr == "", s.stderr
    assert s.lines == ["M:\\Program Files", "M:\\Program Files", "M:\\Program Files\\y"]
    assert wine.read("TOOLS\\hop.cfg") == b'/q \r\n/skip "System Volume Information" \r\n'
    tree = s.file("TOOLS\\dirtree.M").lines
    assert "M:\\System Volume Information" in tree
    assert "M:\\System Volume Information\\inner" not in tree
    assert wine.read("TOOLS\\home.hop") == b"M:\\Program Files\\y\r\n"


# Each line as typed at cmd.exe's prompt, and the key that the program saw
# (named in its message): the Microsoft C runtime's rules, for words with
# blanks in them (test_foundation_wine.py has the rest, through hop.cfg).
SPLIT_CASES = [
    ('"Program Files"', "Program Files"),
    (r'"a b\\"', "a b\\"),           # 2n backslashes and a quote: n, and the quote acts
    (r'"a b\\\"c"', 'a b\\"c'),       # 2n+1: n and a literal quote
    ('"a""b c"', 'a"b c'),             # two quotes inside quotes: one literal quote
    ('x"y z"w', "xy zw"),              # quotes group within a word
    ('"tab\tin"', "tab\tin"),
]


def test_words_with_blanks_and_the_programs_own_word_are_split_by_the_c_runtime_rules(wine):
    wine.tree({"SRC/": None})
    assert wine.run("/q", "/r").status == 127
    lines = [f"M:\\TOOLS\\hopi386.exe /q /n /ex {typed}" for typed, _ in SPLIT_CASES]
    # The program's own word by its own rule: quotes may stand anywhere in it.
    lines += ['"M:\\TOOLS\\hopi386.exe" /q /n /ex "one key"',
              '"M:\\TOOLS"\\hopi386.exe /q /n /ex "two key"']
    s = wine.shell(lines)
    seen = [line.removeprefix('hop: No match found for "').removesuffix('".')
            for line in s.stderr.splitlines()]
    assert seen == [key for _, key in SPLIT_CASES] + ["one key", "two key"]


# ---- the request loop ---------------------------------------------------------------------------

@pytest.mark.parametrize("words, rescans, target", [
    (["src", "/r"], 1, "M:\\W\\SRC"),  # the key is taken, then the rescan, then the search
    (["/r", "src"], 1, "M:\\W\\SRC"),
    (["*"], 0, None),                # the wildcard alone leaves no key: no search
    (["/inst", "/r"], 0, None),      # install ends the run first
])
def test_requests_run_in_the_order_of_their_action(wine, words, rescans, target):
    wine.tree({"W/SRC/": None, "SRC/": None})
    r = wine.run(*words, cwd="W")
    assert r.status == (0 if target else 127), r.stderr
    shown, rest = split_banner(r.out)
    assert shown
    installing = "/inst" in words
    assert rest.count(RESCANNING) == rescans
    assert r.result_batch.lines == (["M:", cd_line(target)] if target else [])
    assert r.launcher_batch.exists == installing
    assert r.tree_file().exists == bool(target)
    if not target and not installing:
        assert rest == b""  # words were given: the directory is not printed


# ---- define home -----------------------------------------------------------------------------

@pytest.mark.parametrize("words, home, target", [
    (["/define", "home"], "M:\\SRC", None),             # no path: the current directory
    (["/define", "home", "M:\\x", "y"], "M:\\x", "M:\\Y"),  # then y is the search key
    (["/DEFINE", "HOME", "M:\\x"], "M:\\x", None),
    (["/define home M:\\x"], "M:\\x", None),            # one word holding blanks
    (["/define", "home", "M:\\a", "/define", "home", "M:\\b"], "M:\\b", None),
])
def test_define_home_writes_the_home_file_and_changes_nothing(wine, words, home, target):
    wine.tree({"SRC/": None, "Y/": None})
    r = wine.run("/q", *words, cwd="SRC")
    assert r.status == (0 if target else 127), r.stderr
    assert r.home_file.raw == home.encode() + b"\r\n"
    assert r.result_batch.lines == (["M:", cd_line(target)] if target else [])
    assert r.back_file.exists == bool(target)


# ---- back and home ---------------------------------------------------------------------------

@pytest.mark.parametrize("word, file, content, status, message", [
    ("/b", "back.hop", None, 26, "Couldn't open \"M:\\TOOLS\\back.hop\"."),
    ("/b", "back.hop", "", 127, None),              # no line: nothing happens
    ("/b", "back.hop", "M:\\GONE\r\n", 9, 'Unable to change to "M:\\GONE".'),
    ("/h", "home.hop", None, 25, "Couldn't open \"M:\\TOOLS\\home.hop\"."),
    ("/h", "home.hop", "", 127, None),
    ("/h", "home.hop", "M:\\GONE\r\n", 9, 'Unable to change to "M:\\GONE".'),
    ("/home", "home.hop", "M:\\GONE", 9, 'Unable to change to "M:\\GONE".'),  # no line end
])
def test_back_and_home_without_a_usable_line(wine, word, file, content, status, message):
    wine.tree({"SRC/": None, "TOOLS/dohop.bat": "cd \\\r\n"})
    if content is not None:
        wine.tree({f"TOOLS/{file}": content})
    r = wine.run("/q", word, cwd="SRC")
    assert r.status == status
    assert r.err == (f"hop: {message}\r\n".encode() if message else b"")
    assert r.out == b""
    assert r.result_batch.raw == b""
    assert r.file(f"TOOLS\\{file}").raw == (None if content is None else content.encode())
    if file == "home.hop":
        assert not r.back_file.exists


def test_back_alternates_between_two_directories_in_the_shell(wine):
    wine.tree({"SRC/": None, "A/B/": None, "TOOLS/home.hop": "M:\\A\\B\r\n"})
    hop = f"{wine.program} /q"
    step = [r"call M:\TOOLS\dohop.bat", "cd"]
    s = wine.shell([f"{hop} /h", *step, f"{hop} /b", *step, f"{hop} -back", *step], cwd="SRC")
    assert s.lines == ["M:\\A\\B", "M:\\SRC", "M:\\A\\B"]
    assert s.back_file.lines == ["M:\\SRC"]
    assert s.home_file.lines == ["M:\\A\\B"]


# ---- a search key beside back or home, and mute -------------------------------------------------

@pytest.mark.parametrize("level", [None, "/q", "/m"])
@pytest.mark.parametrize("words, status, message", [
    (["/b", "src"], 23, 'No search key may be specified with "/b[ack]".'),
    (["src", "/back"], 23, 'No search key may be specified with "/b[ack]".'),
    (["/h", "src"], 22, 'No search key may be specified with "/g[o home]".'),
    (["n:", "/h"], 22, 'No search key may be specified with "/g[o home]".'),
])
def test_a_search_key_beside_back_or_home_is_refused_after_the_banner(wine, level, words,
                                                                      status, message):
    wine.tree({"SRC/": None, "TOOLS/back.hop": "M:\\SRC\r\n", "TOOLS/home.hop": "M:\\SRC\r\n"})
    wine.drive("N")
    r = wine.run(*([level] if level else []), *words)
    assert r.status == status
    shown, rest = split_banner(r.out)
    assert shown == (level is None) and rest == b""
    assert r.err == (b"" if level == "/m" else f"hop: {message}\r\n".encode())
    assert r.result_batch.raw == b""
    assert r.back_file.lines == ["M:\\SRC"]


@pytest.mark.parametrize("level, banner, info, error", [
    ([], True, True, True),
    (["/v"], True, True, True),
    (["/verbose"], True, True, True),
    (["/q"], False, False, True),
    (["/m"], False, False, False),
    (["/m", "/v"], True, True, True),
    (["-M", "/ex"], False, False, False),
])
def test_each_level_lets_its_output_through(wine, level, banner, info, error):
    # A rescan says so; the search then ends with no match, after the banner.
    wine.tree({"SRC/": None})
    r = wine.run(*level, "/r", "/ex", "zzz")
    assert r.status == 3
    shown, rest = split_banner(r.out)
    assert shown == banner
    assert rest == (RESCANNING if info else b"")
    assert r.err == (b'hop: No match found for "zzz".\r\n' if error else b"")


# ---- help ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("words, banner, target", [
    (["/?"], True, None),
    (["/q", "/?"], False, None),
    (["/m", "/help"], False, None),      # asked for: printed at every level
    (["/HELP", "/q", "-?"], False, None),  # once, however often asked for
    (["/q", "/?", "src"], False, "M:\\SRC"),  # help, then the search goes on
    (["src", "/help"], True, "M:\\SRC"),
])
def test_help_prints_the_listing_and_the_run_goes_on(wine, words, banner, target):
    wine.tree({"SRC/": None})
    r = wine.run(*words)
    assert r.status == (0 if target else 127), r.stderr
    assert r.err == b""
    shown, rest = split_banner(r.out)
    assert shown == banner
    if target:
        assert rest == HELP + (RESCANNING if banner else b"")  # the search builds dirtree.M
        assert r.result_batch.lines == ["M:", cd_line(target)]
    else:
        assert rest == HELP
        assert r.result_batch.raw == b""


# ---- drive keys -----------------------------------------------------------------------------------

@pytest.mark.parametrize("words, backlog", [
    (["N:"], True),
    (["n:"], True),
    (["/disable", "backlog", "n:"], False),
])
def test_a_drive_alone_writes_only_the_drive_line(wine, words, backlog):
    wine.tree({"SRC/": None, "TOOLS/back.hop": "M:\\OLD\r\n"})
    wine.drive("N", {"P/": None})
    r = wine.run("/q", *words, cwd="SRC")
    assert r.status == 127, r.stderr
    assert r.out == b""
    assert r.result_batch.raw == b"N:\r\n"
    assert r.back_file.lines == (["M:\\SRC"] if backlog else ["M:\\OLD"])
    assert not r.tree_file("M").exists and not r.tree_file("N").exists


def test_the_shell_stands_on_the_drive_after_a_drive_alone(wine):
    wine.tree({"SRC/": None})
    wine.drive("N", {"P/": None})
    s = wine.shell([r"cd /d N:\P", r"cd /d M:\SRC", f"{wine.program} /q n:",
                    r"call M:\TOOLS\dohop.bat", "cd"], cwd="SRC")
    assert s.lines == ["N:\\P"]  # the drive's own directory, kept by the shell


@pytest.mark.parametrize("word", ["q:x", "Q:", "q:"])
def test_a_key_on_an_unmapped_drive_ends_with_status_11(wine, word):
    wine.tree({"SRC/": None, "TOOLS/back.hop": "M:\\OLD\r\n", "TOOLS/dohop.bat": "cd \\\r\n"})
    r = wine.run("/q", word, cwd="SRC")
    assert r.status == 11
    assert r.err == b"hop: Attempt to change to drive Q: failed.\r\n"
    assert r.result_batch.raw == b""
    assert r.back_file.lines == ["M:\\OLD"]


def test_a_drive_prefixed_key_uses_that_drive_s_tree_file(wine):
    # dirtree.N lists only OTHER\PROJ although A\PROJ comes first on the drive.
    wine.tree({"SRC/": None, "TOOLS/dirtree.N": "N:\\OTHER\r\nN:\\OTHER\\PROJ\r\n"})
    wine.drive("N", {"A/PROJ/": None, "OTHER/PROJ/": None})
    r = wine.run("/q", "/n", "n:proj", cwd="SRC")
    assert r.status == 0, r.stderr
    assert r.result_batch.lines == ["N:", cd_line("N:\\OTHER\\PROJ")]
    assert r.back_file.lines == ["M:\\SRC"]
    assert not r.tree_file("M").exists


def test_a_drive_prefixed_key_rebuilds_that_drive_s_tree_file_in_upper_case(wine):
    wine.tree({"SRC/": None})
    wine.drive("N", {"A/PROJ/": None, "OTHER/PROJ/": None})
    r = wine.run("/q", "n:proj", cwd="SRC")
    assert r.status == 0, r.stderr
    assert r.result_batch.lines == ["N:", cd_line("N:\\A\\PROJ")]
    assert r.tree_file("N").lines == ["N:\\A", "N:\\A\\PROJ", "N:\\OTHER", "N:\\OTHER\\PROJ"]
    assert sorted(p.name for p in wine.path("TOOLS").iterdir()) == [
        "back.hop", "dirinfo.N", "dirtree.N", "dohop.bat", "hopi386.exe", "treelck.N"]


# ---- disable backlog ----------------------------------------------------------------------------------

@pytest.mark.parametrize("back, words, status, target", [
    (None, ["/disable", "backlog", "src"], 0, "M:\\SRC"),
    ("M:\\OLD\r\n", ["src", "/DISABLE", "BACKLOG"], 0, "M:\\SRC"),
    ("M:\\A\r\n", ["/disable backlog", "/b"], 127, "M:\\A"),
    ("M:\\OLD\r\n", ["/disable", "backlog", "\\A"], 0, "\\A"),
])
def test_disable_backlog_leaves_the_back_file_alone(wine, back, words, status, target):
    wine.tree({"SRC/": None, "A/": None, "W/": None})
    if back:
        wine.tree({"TOOLS/back.hop": back})
    r = wine.run("/q", *words, cwd="W")
    assert r.status == status, r.stderr
    drive = [] if target.startswith("\\") else ["M:"]
    assert r.result_batch.lines == drive + [cd_line(target)]
    assert r.back_file.raw == (back.encode() if back else None)


# ---- names that cmd.exe would read as commands -----------------------------------------------------------

@pytest.mark.parametrize("name", [
    "a & b %x%",
    "a & md PWNED & b",
    "(p) ^q %%x",
    "x %PATH% ^& y",
])
def test_a_directory_with_shell_characters_is_entered_and_nothing_else_runs(wine, name):
    home = f"M:\\{name}"
    wine.tree({f"{name}/": None, "SRC/": None, "TOOLS/home.hop": home + "\r\n"})
    env = {"x": "EXPANDED"}
    r = wine.run("/q", "/h", cwd="SRC", env=env)
    assert r.status == 127, r.stderr
    assert r.result_batch.raw == b"M:\r\ncd \"" + home.replace("%", "%%").encode() + b"\"\r\n"
    s = wine.shell([f"{wine.program} /q /h", r"call M:\TOOLS\dohop.bat", "cd"],
                   cwd="SRC", env=env)
    assert s.lines == [home]
    assert s.err == b""
    assert sorted(p.name for p in wine.root.iterdir()) == sorted([name, "SRC", "TOOLS"])
    assert not any(p.name == "PWNED" for p in Path(wine.root).rglob("*"))


# ---- inputs too long for the buffers --------------------------------------------------------------------

def filler_words(total: int) -> list[str]:
    """Command-line words "/n" (3 bytes each joined) and one of 3 or 4 bytes,
    so that with hop.cfg's 600 joined bytes and the leading "/q " the text
    holds total bytes."""
    rest = total - 603
    last = "/ex" if rest % 3 == 1 else "/c"
    count = (rest - len(last) - 1) // 3
    return ["/n"] * count + [last]


@pytest.mark.parametrize("config, words, status, message", [
    ("", ["/define", "home", "M:\\" + "a" * (OPTION_ARG_MAX - 3)], 28,
     'Illegal argument for option "/home".'),   # fits the argument, not a path
    ("", ["/define", "home", "M:\\" + "a" * (OPTION_ARG_MAX - 2)], 103,
     'The argument of option "/define home path" is too long.'),
    ("", ["/DEFINE", "HOME", "b" * 600], 103,
     'The argument of option "/define home path" is too long.'),
    ("/r\r\n" * 200, filler_words(JOINED_MAX), 127, None),
    ("/r\r\n" * 200, filler_words(JOINED_MAX + 1), 104,
     "The options of hop.cfg and the command line are too long."),
    ("", ["k" * (SEARCH_KEY_MAX + 1)], 105, "The search key is too long."),
    ("", ["k" * 600], 105, "The search key is too long."),
])
def test_an_input_too_long_ends_with_a_message_and_its_own_status(wine, config, words,
                                                                  status, message):
    wine.tree({"TOOLS/hop.cfg": config, "TOOLS/dohop.bat": "cd \\\r\n"})
    r = wine.run("/q", *words)
    assert r.status == status
    assert r.err == (f"hop: {message}\r\n".encode() if message else b"")
    assert r.result_batch.raw == b""
    assert not r.home_file.exists


def test_a_search_key_of_the_longest_length_is_searched_for_whole(wine):
    key = "k" * SEARCH_KEY_MAX
    wine.tree({"TOOLS/dirtree.M": "M:\\TOOLS\r\n"})
    r = wine.run("/q", "/n", key)
    assert r.status == 3
    assert r.err == f'hop: No match found for "{key}".\r\n'.encode()


# ---- a start directory without a drive letter --------------------------------------------------------------

def test_a_start_directory_outside_every_drive_ends_with_status_106(wine, tmp_path):
    # Wine gives a process whose Unix working directory lies on no mapped
    # drive a current directory without a drive letter.
    outside = tmp_path / "outside"
    outside.mkdir()
    wine.tree({"TOOLS/dohop.bat": "cd \\\r\n"})
    out, err = tmp_path / "out.txt", tmp_path / "err.txt"
    status = wine.bed.execute(["wine", wine.program, "src"], outside, None, out, err, 60)
    assert status == 106
    assert err.read_bytes() == b"hop: The current directory has no drive letter.\r\n"
    assert out.read_bytes() == b""
    assert wine.read("TOOLS\\dohop.bat") == b""  # emptied first: the shell does nothing
    assert not wine.exists("TOOLS\\dirtree.@")
