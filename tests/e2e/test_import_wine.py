"""hopi386.exe's /import under Wine, on files in the formats that zoxide
(its `query --list --score`), autojump (autojump.txt) and z (path|rank|time)
write, with Windows paths and line ends: the entries by README's rule, the
landings of hop.bat /f that follow from them, a second import that changes
nothing, and files refused with their own status and nothing changed."""

from usefile import UseFile

# From MUSIC, where the landings are asked for, every SRC and both DOCS
# are four steps away: use alone decides.
DIRS = ["WORK/ALPHA/SRC", "WORK/BETA/SRC", "WORK/GAMMA/SRC", "WORK/BETA/DOCS", "ME/NOTES/DOCS",
        "MUSIC"]
# What `zoxide query --list --score` prints (0.4.3: the score right-aligned
# in four columns), best first; "M:\GONE" is no longer there.
ZOXIDE = ("  24 M:\\WORK\\BETA\\SRC\r\n  20 M:\\ME\\NOTES\\DOCS\r\n  16 M:\\GONE\r\n"
          "  12 M:\\WORK\\ALPHA\\SRC\r\n   8 M:\\WORK\\BETA\\DOCS\r\n   4 M:\\MUSIC\r\n")
# autojump.txt: weights lowest first, a tab before the path.
AUTOJUMP = ("10.0\tM:\\MUSIC\n14.1\tM:\\WORK\\ALPHA\\SRC\n22.4\tM:\\WORK\\GAMMA\\SRC\n"
            "30.0\tM:\\WORK\\BETA\\DOCS\n")
Z = "M:\\WORK\\GAMMA\\SRC|40|1700000000\nM:\\MUSIC|2.5|1700000100\n"


def use(wine):
    return UseFile(wine.read("TOOLS\\use.hop"))


def scores(wine):
    return {path.upper(): score for path, score, _t in use(wine).entries}


def landings(wine, keys):
    """Where hop.bat /f KEY lands from MUSIC, each key from the UseFile as
    the imports left it (a landing is a visit: the file is put back)."""
    saved = wine.read("TOOLS\\use.hop")
    lines = [r"set PATH=M:\WORK;%PATH%"]
    for key in keys:
        lines += [r"cd /d M:\MUSIC", f"call hop.bat /f {key}", "cd",
                  r"copy /y M:\HIST\saved.hop M:\TOOLS\use.hop >nul"]
    wine.tree({"HIST/saved.hop": saved})
    s = wine.shell(lines, cwd="MUSIC")
    assert s.stderr == "", s.stderr
    return s.lines


def test_imports_merge_by_the_rule_and_lead_the_landings(wine):
    wine.tree({d: None for d in DIRS})
    wine.tree({"HIST/zoxide.txt": ZOXIDE, "HIST/autojump.txt": AUTOJUMP, "HIST/z": Z})
    assert wine.run("/install", "/q", cwd="WORK").status == 127
    assert wine.run("/q", "/r").status == 127

    r = wine.run("/import", "zoxide", "M:\\HIST\\zoxide.txt")
    assert r.status == 127, r.stderr
    assert r.lines[-2:] == ["hop: 6 directories read from M:\\HIST\\zoxide.txt: "
                            "5 new, 0 raised, 0 known already.",
                            "hop: 1 that no longer exist left out."], r.lines
    # Four times zoxide's score.
    assert scores(wine) == {"M:\\WORK\\BETA\\SRC": "96.00", "M:\\ME\\NOTES\\DOCS": "80.00",
                            "M:\\WORK\\ALPHA\\SRC": "48.00", "M:\\WORK\\BETA\\DOCS": "32.00",
                            "M:\\MUSIC": "16.00"}
    assert landings(wine, ["src", "docs"]) == ["M:\\WORK\\BETA\\SRC", "M:\\ME\\NOTES\\DOCS"]

    # A second import changes nothing; autojump's raise what they outweigh.
    before = wine.read("TOOLS\\use.hop")
    assert wine.run("/q", "/import", "zoxide", "M:\\HIST\\zoxide.txt").status == 127
    assert wine.read("TOOLS\\use.hop") == before
    r = wine.run("/import", "AUTOJUMP", "M:\\HIST\\autojump.txt")
    assert r.status == 127, r.stderr
    assert "4 directories read" in r.stdout and "1 new, 3 raised, 0 known already" in r.stdout
    got = scores(wine)
    assert got["M:\\WORK\\BETA\\DOCS"] == "120.00" and got["M:\\WORK\\GAMMA\\SRC"] == "89.60"
    assert got["M:\\WORK\\ALPHA\\SRC"] == "56.40" and got["M:\\MUSIC"] == "40.00"
    assert landings(wine, ["docs"]) == ["M:\\WORK\\BETA\\DOCS"]

    # z's visits, older than those hop holds and of lower ranks, lower
    # nothing.
    before = wine.read("TOOLS\\use.hop")
    r = wine.run("/import", "z", "z", cwd="HIST")  # a file named relative to where hop runs
    assert r.status == 127, r.stderr
    assert "2 directories read from z" in r.stdout and "0 new, 0 raised, 2 known already" in r.stdout
    assert wine.read("TOOLS\\use.hop") == before


def test_files_of_another_format_are_refused_and_nothing_changes(wine):
    wine.tree({d: None for d in DIRS})
    wine.tree({"HIST/zoxide.txt": ZOXIDE, "HIST/autojump.txt": AUTOJUMP, "HIST/z": Z})
    assert wine.run("/q", "/add", "M:\\MUSIC").status == 127
    before = wine.read("TOOLS\\use.hop")
    cases = [(("z", "M:\\HIST\\zoxide.txt"), 46, 'Line 1 of "M:\\HIST\\zoxide.txt" is not'),
             (("autojump", "M:\\HIST\\z"), 46, "is not a line of autojump's history"),
             (("zoxide", "M:\\HIST\\autojump.txt"), 46, "Line 1 of"),
             (("fasd", "M:\\HIST\\none"), 45, "Couldn't read"),
             (("mcd", "M:\\HIST\\z"), 44, "takes zoxide, autojump, z or fasd"),
             (("zoxide",), 44, "zoxide's list is read from a file")]
    for words, status, says in cases:
        r = wine.run("/import", *words)
        assert r.status == status, (words, r.stderr)
        assert says in r.stderr, (words, r.stderr)
        assert wine.read("TOOLS\\use.hop") == before
    help_text = wine.run("/?").stdout
    assert "/import format" in help_text
    assert "hop /import zoxide zoxide.txt" in help_text
