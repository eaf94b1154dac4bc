"""hopi386.exe under Wine, through the hop.bat that /install writes, in Wine's
cmd.exe: matches ranked by use (/f), the visits that hop's own changes and
/add record in use.hop, the cycle through the ranked matches, landings only
passed through, /l, and recorded directories that the TreeFile lacks or that
are gone."""

import pytest

import ranktree
from usefile import UseFile

APP, LIB, TOOL, NOTES = ranktree.docs_dirs("M")
TREE_ORDER = [APP, LIB, TOOL, NOTES]
DOCSET = "M:\\DOCSET"  # a prefix of "docs": in the ranked cycle after the unvisited whole names


def installed(wine, *options, more=()):
    """The sample drive with its TreeFile (and the directories `more`, which
    the TreeFile does not list), and hop.bat installed in M:\\WORK with /q
    and options. Returns the TreeFile's bytes."""
    wine.tree(ranktree.folders(more))
    data = ranktree.tree_bytes("M")
    wine.tree({"TOOLS/dirtree.M": data})
    r = wine.run("/install", "/q", *options, cwd="WORK")
    assert r.status == 127, r.stderr
    return data


def hop_shell(wine, lines):
    """Runs lines in one cmd.exe, which starts in M:\\WORK with hop.bat's
    directory on PATH (named in full: call hop.bat)."""
    return wine.shell([r"set PATH=M:\WORK;%PATH%", r"cd /d M:\WORK", *lines], cwd="WORK")


def use_text(wine):
    return UseFile(wine.read("TOOLS\\use.hop")).text().upper()


def test_visits_of_every_kind_rank_the_matches_and_the_cycle_reaches_each_once(wine):
    installed(wine)
    s = hop_shell(wine, [
        # TOOL: three visits by /add, one of them relative to where cmd stands
        r"call hop.bat /add M:\TOOL\DOCS", r"call hop.bat /add M:\TOOL\DOCS",
        r"cd /d M:\TOOL", r"call hop.bat /add DOCS",
        # LIB: two, by /b and by /h
        r"cd /d M:\LIB\DOCS", "call hop.bat /f docset", "call hop.bat /f /b", "cd",
        r"call hop.bat /define home M:\LIB\DOCS", r"cd /d M:\WORK", "call hop.bat /f /h", "cd",
        # NOTES: one, by a search landing that the user stays on
        r"cd /d M:\NOTES", r"call hop.bat /f notes\docs", "cd",
        r"cd /d M:\WORK",
        "call hop.bat /f /l docs", "cd",   # ranked; the listing leaves cmd where it was
        "call hop.bat /l docs",            # tree order without /f
        "call hop.bat /m /f /l docs",      # the listing is asked for: /m keeps it
        # the cycle from a directory that is no match: the best-ranked first,
        # then the next in the listed order, round to the first again
        *["call hop.bat /f docs", "cd"] * 6,
        # the user stays on TOOL: the landings passed through count for nothing
        r"cd /d M:\WORK", "call hop.bat /f /l docs",
    ])
    # DOCSET, visited once, before APP, the whole name never visited.
    ranked = [TOOL, LIB, NOTES, DOCSET, APP]
    assert s.lines == (
        ["M:\\LIB\\DOCS", "M:\\LIB\\DOCS", NOTES]
        + ranked + ["M:\\WORK"] + TREE_ORDER + ranked
        + [TOOL, LIB, NOTES, DOCSET, APP, TOOL]
        + ranked), (s.lines, s.stderr)
    assert s.stderr == ""
    # APP was only passed through: never recorded. DOCSET's landing is kept.
    assert APP not in use_text(wine)
    assert "M:\\DOCSET" in use_text(wine)


def test_a_landing_passed_through_is_withdrawn(wine):
    installed(wine)
    s = hop_shell(wine, [
        r"cd /d M:\TOOL",
        # Nothing recorded: the nearest first (TOOL's, one step down), then
        # the others, all three steps away, by path: APP's, then LIB's.
        *["call hop.bat /f docs", "cd"] * 3,
        "call hop.bat /f docset", "cd",        # another key: the user stayed on LIB
        r"cd /d M:\WORK", "call hop.bat /f /l docs",
    ])
    # Only LIB was visited: from WORK, where every DOCS is three steps away,
    # it comes first, and the others follow by path. Had TOOL and APP, which
    # were passed through, kept their visits, they would rank with LIB, ahead
    # of NOTES.
    assert s.lines == [TOOL, APP, LIB, DOCSET, LIB, DOCSET, APP, NOTES, TOOL], (s.lines, s.stderr)
    assert s.stderr == ""
    assert TOOL not in use_text(wine) and APP not in use_text(wine)
    assert LIB in use_text(wine)


def test_a_directory_made_after_the_scan_is_found_once_visited_without_a_rescan(wine):
    tree = installed(wine, more=["NEW\\DOCS", "NEW\\FRESH"])
    s = hop_shell(wine, [
        "call hop.bat /n /l docs",
        "call hop.bat /f /n fresh", "cd",   # nothing in the TreeFile matches
        r"call hop.bat /add M:\NEW\DOCS", r"call hop.bat /add M:\NEW\FRESH",
        "call hop.bat /f /n /l docs",
        "call hop.bat /f /n docs", "cd",
        "call hop.bat /f /n fresh", "cd",
        r"cd /d M:\WORK", "call hop.bat /n /l docs",   # without /f: the TreeFile alone
    ])
    new = "M:\\NEW\\DOCS"
    # Ranked from WORK, where every DOCS is three steps away: the visited one
    # first, the others (never visited) by path; without /f, tree order.
    by_path = [APP, LIB, NOTES, TOOL, DOCSET]
    assert s.lines == (TREE_ORDER + ["M:\\WORK"] + [new] + by_path
                       + [new, "M:\\NEW\\FRESH"] + TREE_ORDER), (s.lines, s.stderr)
    assert s.stderr == 'hop: No match found for "fresh".\n'
    assert wine.read("TOOLS\\dirtree.M") == tree


def test_a_recorded_directory_that_is_gone_is_dropped_and_never_landed_on(wine):
    installed(wine, more=["OLD\\DOCS", "OLD\\ONLY"])
    s = hop_shell(wine, [
        *[r"call hop.bat /add M:\OLD\DOCS"] * 3, r"call hop.bat /add M:\TOOL\DOCS",
        r"call hop.bat /add M:\OLD\ONLY",
        "call hop.bat /f /l docs",
        r"rd /s /q M:\OLD",
        "call hop.bat /f /l docs",
        "call hop.bat /f /n only", "cd",     # the only match is gone: no match, no change
        "call hop.bat /f docs", "cd",
    ])
    old = "M:\\OLD\\DOCS"
    assert s.lines == ([old, TOOL, APP, LIB, NOTES, DOCSET] + [TOOL, APP, LIB, NOTES, DOCSET]
                       + ["M:\\WORK", TOOL]), (s.lines, s.stderr)
    assert s.stderr == 'hop: No match found for "only".\n'
    # Dropped by the landing that found it gone.
    assert old not in use_text(wine)
    assert TOOL in use_text(wine)


def test_install_keeps_frequent_first_and_the_command_line_can_still_choose_tree_order(wine):
    installed(wine, "/f")
    assert wine.read("TOOLS\\hop.cfg") == b"/q \r\n/f \r\n"
    s = hop_shell(wine, [
        r"call hop.bat /add M:\NOTES\DOCS",
        "call hop.bat docs", "cd",         # ranked: NOTES before APP, the tree's first
        "call hop.bat docs", "cd",         # then the rest in tree order
        r"cd /d M:\WORK", "call hop.bat /t docs", "cd",
    ])
    assert s.lines == [NOTES, APP, APP], (s.lines, s.stderr)
    assert s.stderr == ""


def test_a_listing_changes_and_records_nothing_and_add_ends_as_runs_without_a_search(wine):
    installed(wine)
    # From a match, the listing ends with it; the others, never visited and
    # all four steps away, come before it by path.
    listing = wine.run("/q", "/f", "/l", "docs", cwd="LIB\\DOCS")
    assert (listing.status, listing.err) == (0, b"")
    assert listing.lines == [APP, NOTES, TOOL, DOCSET, LIB], listing.lines
    assert listing.out.count(b"\r\n") == 5
    none = wine.run("/q", "/f", "/l", "/n", "zzz", cwd="LIB\\DOCS")
    assert none.status == 3
    assert (none.out, none.stderr) == (b"", 'hop: No match found for "zzz".\n')
    for r in (listing, none):
        assert r.result_batch.lines == []
        assert not r.back_file.exists
    assert not wine.exists("TOOLS\\use.hop")
    # Typed in another case and relative to the current directory: the same
    # directory as the TreeFile's line, ranked once.
    added = wine.run("/q", "/add", "docs", cwd="NOTES")
    assert (added.status, added.out, added.err) == (127, b"", b"")
    assert added.result_batch.lines == []
    assert NOTES in use_text(wine)
    again = wine.run("/q", "/f", "/l", "docs", cwd="WORK")
    assert (again.status, again.err) == (0, b"")
    assert [line.upper() for line in again.lines] == [NOTES, APP, LIB, TOOL, DOCSET]


@pytest.mark.parametrize("target", ["M:\\NOWHERE", "M:\\TOOLS\\hopi386.exe"],
                         ids=["missing", "a file"])
def test_add_of_what_is_no_directory_is_refused_and_records_nothing(wine, target):
    installed(wine)
    r = wine.run("/q", "/add", target, cwd="WORK")
    assert r.status == 30
    assert r.stderr == 'hop: Illegal argument for option "/add".\n'
    assert not wine.exists("TOOLS\\use.hop")
