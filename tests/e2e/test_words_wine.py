"""hopi386.exe under Wine with f[requent first]: keys as people type them,
through the hop.bat that /install writes, in Wine's cmd.exe (several words
reach the program through %1 ... %9), a piece of a name, path keys whose
first part stands anywhere in the parent's name; with /t two words stay an
error. A key that nothing holds lands nowhere, names near misses, and
rescans only a TreeFile older than an hour."""

import os
import time

import pytest

# The drive's directories, in the order of its TreeFile. A1\...\A7\LEAF
# takes all nine of hop.bat's parameters to reach (/f and eight words);
# A1\LEAF, nearer to WORK, holds only the first and the last of them.
CHAIN = "\\".join(f"A{n}" for n in range(1, 8))
TREE = ["WORK", "ACME", "ACME\\SRC", "ACME\\TESTS", "API-SERVER", "API-SERVER\\SRC", "BETA",
        "BETA\\SRC", "CLIENT", *("\\".join(f"A{n}" for n in range(1, k + 1)) for k in range(1, 8)),
        CHAIN + "\\LEAF", "A1\\LEAF", "DATE", "GATE", "LATE", "MATE", "ZZ", "ZZ\\ATELIER", "TOOLS",
        "XMYPROJ", "MY PROJECTS"]
FRESH = "FRESHLY"  # on the drive, but made after the TreeFile was written


def tree_bytes(lines):
    return b"".join(b"M:\\" + line.encode() + b"\r\n" for line in lines)


def drive(wine, *install):
    """The drive, its TreeFile and (with install options) hop.bat in WORK.
    Returns the TreeFile's bytes."""
    wine.tree({d.replace("\\", "/") + "/": None for d in [*TREE, FRESH]})
    data = tree_bytes(TREE)
    wine.tree({"TOOLS/dirtree.M": data})
    if install:
        r = wine.run("/install", *install, cwd="WORK")
        assert r.status == 127, r.stderr
    return data


def age_tree_file(wine, seconds):
    """Sets the TreeFile's time seconds back; returns that time."""
    when = time.time() - seconds
    os.utime(wine.path("TOOLS\\dirtree.M"), (when, when))
    return os.stat(wine.path("TOOLS\\dirtree.M")).st_mtime_ns


# What the user types at cmd's prompt in M:\WORK, and where cmd stands then.
TYPED = [
    ("/f acme src", "M:\\ACME\\SRC"),               # two words: %2 and %3
    ("/f Acme SRC", "M:\\ACME\\SRC"),               # case folds in every word
    ("/f serv", "M:\\API-SERVER"),                  # a piece from inside a name
    ("/f cli", "M:\\CLIENT"),                       # the beginning of a name
    ("/f ate", "M:\\ZZ\\ATELIER"),                  # begins: before nearer names that hold it
    ("/f api\\src", "M:\\API-SERVER\\SRC"),         # a path key: its part in the parent's name
    ("/f a1 leaf", "M:\\A1\\LEAF"),                 # the nearer of the two, neither visited
    ("/f a1 a2 a3 a4 a5 a6 a7 leaf", "M:\\" + CHAIN + "\\LEAF"),  # up to %9
    ("/f my proj", "M:\\MY PROJECTS"),             # the words in the name itself, in order
    ("/f my projects", "M:\\MY PROJECTS"),         # all of it, as cmd splits it
    ("/f proj my", "M:\\WORK"),                     # out of order: nothing holds it
    ("/f src acme", "M:\\WORK"),                    # out of order: nothing holds it
    ("/t acme src", "M:\\WORK"),                    # tree order: a second word is an error
]


def test_words_typed_through_hop_bat_land_as_the_rules_say(wine):
    tree = drive(wine, "/q")
    lines = [r"set PATH=M:\WORK;%PATH%"]
    for typed, _ in TYPED:
        lines += [r"cd /d M:\WORK", f"call hop.bat {typed}", "cd"]
    s = wine.shell(lines, cwd="WORK")
    assert s.lines == [where for _, where in TYPED], (s.lines, s.stderr)
    assert s.stderr.splitlines() == [
        'hop: No match found for "proj my".',
        'hop: No match found for "src acme".',
        'hop: Too many occurences of option "search key".',
    ]
    # A fresh TreeFile: the miss rescanned nothing.
    assert wine.read("TOOLS\\dirtree.M") == tree


def test_tree_order_refuses_a_second_word_with_102(wine):
    tree = drive(wine)
    r = wine.run("/q", "/t", "acme", "src", cwd="WORK")
    assert r.status == 102
    assert r.stderr == 'hop: Too many occurences of option "search key".\n'
    assert r.result_batch.lines == []
    assert wine.read("TOOLS\\dirtree.M") == tree


MINUTES_30, HOURS_2 = 30 * 60 + 20, 2 * 3600 + 20
YOUNG = "hop: The tree was scanned 30 minutes ago; /rescan scans it now."
OLD = "hop: The tree was scanned 2 hours ago; /rescan scans it now."
RESCAN = "hop: Rescanning directory structure."

MISSES = {
    # words, the TreeFile's age, status, where it lands, rescanned, stderr
    "near miss named":
        (["/f", "clent"], MINUTES_30, 3, None, False,
         ["hop: Did you mean CLIENT?", YOUNG, 'hop: No match found for "clent".']),
    "three near misses at most":
        (["/f", "xate"], MINUTES_30, 3, None, False,
         ["hop: Did you mean DATE, GATE or LATE?", YOUNG, 'hop: No match found for "xate".']),
    "quiet":
        (["/f", "/q", "clent"], MINUTES_30, 3, None, False, ['hop: No match found for "clent".']),
    "young tree file: no rescan":
        (["/f", "freshly"], MINUTES_30, 3, None, False,
         [YOUNG, 'hop: No match found for "freshly".']),
    "old tree file: one rescan finds it":
        (["/f", "freshly"], HOURS_2, 0, FRESH, True, []),
    "old tree file: one rescan, still nothing":
        (["/f", "zzqq"], HOURS_2, 3, None, True, ['hop: No match found for "zzqq".']),
    "old tree file, /n: no rescan":
        (["/f", "/n", "freshly"], HOURS_2, 3, None, False,
         [OLD, 'hop: No match found for "freshly".']),
    # Tree order keeps its rules: a miss rescans whatever the TreeFile's age,
    # then takes a name that shares the key's first letters.
    "tree order rescans a young tree file":
        (["/t", "freshly"], MINUTES_30, 0, FRESH, True, []),
    "tree order lands on a partial match":
        (["/t", "serv"], MINUTES_30, 0, "ACME\\SRC", True, []),
}


@pytest.mark.parametrize("words, age, status, target, rescanned, errors", MISSES.values(),
                         ids=MISSES.keys())
def test_a_key_that_nothing_holds_lands_nowhere_and_rescans_only_an_old_tree(
        wine, words, age, status, target, rescanned, errors):
    tree = drive(wine)
    stamp = age_tree_file(wine, age)
    r = wine.run(*words, cwd="WORK")
    assert (r.status, r.stderr.splitlines()) == (status, errors), r
    assert r.lines.count(RESCAN) == (rescanned and "/q" not in words)
    written = r.tree_file()
    if rescanned:
        assert "M:\\" + FRESH in written.lines
    else:
        assert written.raw == tree
        assert os.stat(written.path).st_mtime_ns == stamp
    if target is None:  # nothing changed or recorded
        assert r.result_batch.lines == []
        assert not r.back_file.exists
        assert not wine.exists("TOOLS\\use.hop")
    else:
        assert r.result_batch.lines == ["M:", f'cd "M:\\{target}"']
        assert r.back_file.lines == ["M:\\WORK"]


def test_a_miss_through_hop_bat_leaves_cmd_where_it_was(wine):
    drive(wine, "/f")  # not quiet: the near misses are named
    s = wine.shell([r"set PATH=M:\WORK;%PATH%", "call hop.bat acme src", "cd",
                    r"cd /d M:\ACME\TESTS", "call hop.bat clent", "cd"], cwd="WORK")
    # The landing before changes nothing for the miss after it.
    assert [line for line in s.lines if line.startswith("M:")] == \
        ["M:\\ACME\\SRC", "M:\\ACME\\TESTS"], s
    assert s.stderr.splitlines() == [
        "hop: Did you mean CLIENT?",
        "hop: The tree was scanned less than a minute ago; /rescan scans it now.",
        'hop: No match found for "clent".']
