"""hopi386.exe under Wine: the directory scan and the TreeFile it writes, the
matching of keys against TreeFile lines, and the search run around them
(rebuilds, path keys, lost directories, cycling as a user sees it)."""

import pytest

RESCAN = "hop: Rescanning directory structure."

# The sample drive's directories, in the order of its TreeFile.
SAMPLE = ["DOS", "SRC", "SRC\\HOP", "SRC\\HOPPER", "SRC\\TOOLS", "SRC\\TOOLS\\HOP",
          "TMP", "USERS", "USERS\\ANNA", "USERS\\ANNA\\HOPS"]


def tree_bytes(lines):
    return b"".join(b"M:\\" + line.encode() + b"\r\n" for line in lines)


def make_drive(wine, listed=SAMPLE, disk=SAMPLE, extra=b""):
    """Directories `disk` on drive M and a TreeFile listing `listed` (None:
    no TreeFile), followed by the raw bytes `extra`. Returns the TreeFile's
    bytes."""
    wine.tree({d.replace("\\", "/") + "/": None for d in disk})
    if listed is None:
        return None
    data = tree_bytes(listed) + extra
    wine.tree({"TOOLS/dirtree.M": data})
    return data


def batch_for(target):
    """The ResultBatch lines of a search that lands in M:\\target."""
    return ["M:", f'cd "M:\\{target}"']


def landed(r):
    """The directory the ResultBatch hands to the shell, None when empty."""
    lines = r.result_batch.lines
    if not lines:
        return None
    assert lines[0] == "M:" and len(lines) == 2, lines
    assert lines[1].startswith('cd "M:\\') and lines[1].endswith('"'), lines
    return lines[1][len('cd "M:\\'):-1]


def fatal(message):
    return b"hop: " + message.encode() + b"\r\n"


# ---- the scan and the TreeFile -------------------------------------------------------

def build_listing_tree(wine):
    wine.tree({
        "SRC/HOP/FILE": "not a directory",
        "SRC/hopper/": None,
        "SRC/TOOLS/HOP/": None,
        "SRC/TOOLS/NOTADIR": "",
        "SRC/readme.txt": "x",
        "SRC/.git/objects/": None,
        "tmp/Sub/": None,
        ".cache/deep/inner/": None,
        ".cache/SRC/": None,
        "ZZZ": "a file at the root",
    })
    wine.hide("tmp")
    wine.drive("N")


# Wine lists names sorted without regard to case; names keep their case;
# '.' names, their subtrees and files are left out; the hidden tmp is in.
LISTING = ["SRC", "SRC\\HOP", "SRC\\hopper", "SRC\\TOOLS", "SRC\\TOOLS\\HOP",
           "tmp", "tmp\\Sub", "TOOLS"]


@pytest.mark.parametrize("words, cwd, status, batch", [
    (["/r"], "SRC", 127, []),
    (["sub"], "SRC", 0, batch_for("tmp\\Sub")),       # no TreeFile yet: built first
    (["m:hopper"], "N:\\", 0, batch_for("SRC\\hopper")),  # drive typed in lower case
], ids=["rescan option", "missing tree file", "lower-case drive prefix"])
def test_the_scan_writes_every_directory_depth_first_in_listing_order(
        wine, words, cwd, status, batch):
    build_listing_tree(wine)
    r = wine.run(*words, cwd=cwd)
    assert (r.status, r.err) == (status, b"")
    assert r.tree_file().raw == tree_bytes(LISTING)
    assert r.result_batch.lines == batch
    assert r.lines.count(RESCAN) == 1


@pytest.mark.parametrize("words, shown", [
    (["/r"], True),
    (["/v", "/r"], True),
    (["/q", "/r"], False),
    (["/m", "/r"], False),
    (["hop"], True),         # the rebuild of a missing TreeFile
    (["/q", "hop"], False),
    (["/m", "hop"], False),
], ids=lambda v: " ".join(v) if isinstance(v, list) else str(v))
def test_the_rebuild_message_is_shown_at_the_verbose_level_only(wine, words, shown):
    make_drive(wine, listed=None)
    r = wine.run(*words)
    assert r.err == b""
    assert r.tree_file().lines[0] == "M:\\DOS"
    assert r.lines.count(RESCAN) == shown
    assert (RESCAN in r.stdout) == shown


def long_path_tree(wine):
    # A chain of directories down to PARENT, whose path has 256 characters;
    # below it, paths of 258 characters fit a TreeFile line and 259 do not.
    chain = ["LONG"]
    length = len("M:\\LONG")
    while length + 51 <= 256:
        chain.append(f"D{len(chain)}".ljust(50, "x"))
        length += 51
    chain.append("E".ljust(256 - length - 1, "e"))
    parent = "\\".join(chain)
    assert len("M:\\" + parent) == 256
    deep = "/".join(["c" * 60] * 4)  # far beyond any line, as Linux allows
    wine.tree({"/".join(chain) + "/" + sub: None
               for sub in ("a/y/", f"ab/{deep}/", "b/")})
    wine.tree({"LONG/Z/": None})  # the walk goes on after the long branch
    return ["\\".join(chain[:i + 1]) for i in range(len(chain))] + [
        parent + "\\a", parent + "\\b", "LONG\\Z", "TOOLS"]


def link_loop_tree(wine):
    wine.tree({"SRC/A/B/": None, "SRC/Z/": None})
    a = wine.path("SRC\\A")
    (a / "loop").symlink_to("..")
    (a / "self").symlink_to(".")
    return ["SRC", "SRC\\A", "SRC\\A\\B", "SRC\\A\\loop", "SRC\\A\\self", "SRC\\Z", "TOOLS"]


@pytest.mark.parametrize("build", [long_path_tree, link_loop_tree],
                         ids=["long paths", "link loops"])
def test_the_scan_ends_and_writes_only_true_lines(wine, build):
    # A path longer than a TreeFile line is left out with its subtree, never
    # written cut; a link keeps its line but is not descended.
    expected = build(wine)
    r = wine.run("/r")
    assert (r.status, r.err) == (127, b"")
    assert r.tree_file().raw == tree_bytes(expected)
    for line in r.tree_file().lines:
        assert len(line) <= 258
        assert wine.path(line).is_dir()


def test_a_directory_at_the_longest_line_is_found_and_entered(wine):
    expected = long_path_tree(wine)
    deepest = [line for line in expected if line.endswith("\\b")][0]
    assert len("M:\\" + deepest) == 258
    r = wine.run("b")  # no TreeFile yet: built, then searched
    assert (r.status, r.err) == (0, b"")
    assert landed(r) == deepest


# ---- reading the TreeFile --------------------------------------------------------------

LONG_HEAD = b"M:\\SUB\\TARGET" + b"X" * 300     # its first 259 bytes would be a prefix match
LONG_TAIL = b"M:\\" + b"Y" * 300 + b"\\TARGET"  # its last bytes would be a whole-name match


def limit_path(length):
    """A directory M:\\LIMIT\\...\\TARGET whose full path has `length` characters."""
    return "LIMIT\\" + "P" * (length - len("M:\\LIMIT\\") - len("\\TARGET")) + "\\TARGET"


# A line of 258 characters is the longest that fits with its newline; Wine
# could enter a directory of 259, so only the reading keeps it out.
FIRST = b"M:\\REAL\\TARGETS\r\n"


@pytest.mark.parametrize("content, target", [
    (LONG_HEAD + b"\r\n" + FIRST, "REAL\\TARGETS"),
    (LONG_TAIL + b"\r\n" + FIRST, "REAL\\TARGETS"),
    (FIRST + LONG_TAIL, "REAL\\TARGETS"),
    (FIRST + b"M:\\REAL\\TARGET", "REAL\\TARGET"),
    (FIRST + b"M:\\" + limit_path(258).encode() + b"\r\n", limit_path(258)),
    (FIRST + b"M:\\" + limit_path(258).encode(), limit_path(258)),
    (FIRST + b"M:\\" + limit_path(259).encode() + b"\r\n", "REAL\\TARGETS"),
    (FIRST + b"M:\\" + limit_path(259).encode(), "REAL\\TARGETS"),
], ids=["long line head", "long line tail", "long last line unended", "last line unended",
        "258", "258 unended", "259", "259 unended"])
def test_an_over_long_line_is_skipped_whole_and_a_last_line_counts(wine, content, target):
    wine.tree({"REAL/TARGETS/": None, "REAL/TARGET/": None, "TOOLS/dirtree.M": content})
    wine.tree({limit_path(n).replace("\\", "/") + "/": None for n in (258, 259)})
    r = wine.run("/n", "target")
    assert (r.status, r.err) == (0, b"")
    assert landed(r) == target


# ---- matching keys against the sample TreeFile ------------------------------------------

# key words, start directory, where the run lands (a list: each run starts
# where the one before landed; None: no candidate), and whether the pass
# ends at once with a whole-name match after the current directory.
MATCH_TABLE = [
    (["hop"], "\\", "SRC\\HOP", True),
    (["hop"], "SRC\\HOP", "SRC\\TOOLS\\HOP", True),
    (["hop"], "SRC\\TOOLS\\HOP", "SRC\\HOP", False),
    (["hop"], "SRC\\TOOLS", "SRC\\TOOLS\\HOP", True),
    (["hop"], "USERS\\ANNA\\HOPS", "SRC\\HOP", False),
    (["hops"], "SRC\\HOP", "USERS\\ANNA\\HOPS", True),
    (["hopp"], "\\", "SRC\\HOPPER", False),
    (["hopp"], "SRC\\HOPPER", "SRC\\HOPPER", False),
    (["ho"], "SRC\\HOPPER", "SRC\\TOOLS\\HOP", False),
    (["hop*"], "SRC\\HOP",
     ["SRC\\HOPPER", "SRC\\TOOLS\\HOP", "USERS\\ANNA\\HOPS", "SRC\\HOP"], False),
    (["HOP*"], "TMP", "USERS\\ANNA\\HOPS", False),
    (["/n", "hopx"], "\\", "SRC\\HOP", False),
    (["/n", "hopx"], "SRC\\HOP", "SRC\\HOPPER", False),
    (["/n", "hopper2"], "SRC\\TOOLS", "SRC\\HOPPER", False),
    (["/n", "usr"], "\\", "USERS", False),
    (["/ex", "hopx"], "\\", None, False),
    (["/ex", "hopx"], "SRC\\HOP", None, False),
    (["tools\\hop"], "\\", "SRC\\TOOLS\\HOP", True),
    (["rc\\hop"], "\\", "SRC\\HOP", True),
    (["src\\"], "SRC\\HOP", "SRC\\HOPPER", False),
    (["users\\anna\\h"], "\\", "USERS\\ANNA\\HOPS", False),
    (["/n", "tools\\hopz"], "\\", None, False),
    (["/c", "HOP"], "SRC\\HOP", "SRC\\TOOLS\\HOP", True),
    (["/c", "hop"], "\\", None, False),
    (["/c", "hop"], "SRC\\TOOLS", None, False),
]


@pytest.mark.parametrize("words, cwd, lands, at_once", MATCH_TABLE,
                         ids=[f"{' '.join(w)} from {c}" for w, c, _, _ in MATCH_TABLE])
def test_the_matcher_chooses_the_target(wine, words, cwd, lands, at_once):
    extra = b""
    if at_once:
        # A later line with the same tail would match as well: a pass that
        # read on after its change would change again and land there.
        later = "LATER\\" + lands
        wine.tree({later.replace("\\", "/") + "/": None})
        extra = tree_bytes([later])
    data = make_drive(wine, extra=extra)
    if lands is None:
        r = wine.run(*words, cwd=cwd)
        key = words[-1].rstrip("*")
        assert (r.status, r.err) == (3, fatal(f'No match found for "{key}".'))
        assert r.result_batch.raw == b""
        assert r.lines.count(RESCAN) == (0 if "/n" in words else 1)
        return
    for target in ([lands] if isinstance(lands, str) else lands):
        r = wine.run(*words, cwd=cwd)
        assert (r.status, r.err) == (0, b"")
        assert landed(r) == target
        assert RESCAN not in r.lines and r.tree_file().raw == data
        cwd = target


# ---- the search run ---------------------------------------------------------------------

# Each row: TreeFile lines (None: no TreeFile), directories on disk, start
# directory, words, exit status, ResultBatch lines, rebuilds, message.
RUN_TABLE = {
    "missing tree file: built, partial match allowed":
        (None, SAMPLE, "\\", ["hopx"], 0, batch_for("SRC\\HOP"), 1, None),
    "no match: rebuilt, then partial match":
        (SAMPLE, SAMPLE, "\\", ["hopx"], 0, batch_for("SRC\\HOP"), 1, None),
    "no match after the rebuild":
        (SAMPLE, SAMPLE, "\\", ["xyz"], 3, [], 1, 'No match found for "xyz".'),
    "no match, no rescan":
        (SAMPLE, SAMPLE, "\\", ["/n", "xyz"], 3, [], 0, 'No match found for "xyz".'),
    "no match after the rescan option":
        (SAMPLE, SAMPLE, "\\", ["/r", "xyz"], 3, [], 1, 'No match found for "xyz".'),
    "partial match in the rescan option's only pass":
        (SAMPLE, SAMPLE, "\\", ["/r", "hopx"], 0, batch_for("SRC\\HOP"), 1, None),
    "current directory made after the scan":
        (SAMPLE, SAMPLE + ["SRC\\HOPPER\\NEW"], "SRC\\HOPPER\\NEW", ["hop"], 0,
         batch_for("SRC\\TOOLS\\HOP"), 1, None),
    "current directory made after the scan, no rescan":
        (SAMPLE, SAMPLE + ["SRC\\HOPPER\\NEW"], "SRC\\HOPPER\\NEW", ["/n", "hop"], 6, [], 0,
         "The current working directory can't be found."),
    "current directory never scanned":
        (SAMPLE, SAMPLE + [".cache\\deep"], ".cache\\deep", ["hop"], 6, [], 1,
         "The current working directory can't be found."),
    "current directory never scanned, rescan option":
        (SAMPLE, SAMPLE + [".cache\\deep"], ".cache\\deep", ["/r", "hop"], 6, [], 1,
         "The current working directory can't be found."),
    "removed whole-name match: quiet rebuild":
        (SAMPLE, [d for d in SAMPLE if d != "SRC\\HOP"], "\\", ["hop"], 0,
         batch_for("SRC\\TOOLS\\HOP"), 1, None),
    "removed prefix match: quiet rebuild":
        (SAMPLE, [d for d in SAMPLE if d != "SRC\\HOPPER"], "\\", ["hopp"], 0,
         batch_for("SRC\\HOP"), 1, None),
    "removed match, no rescan":
        (SAMPLE, [d for d in SAMPLE if d != "SRC\\HOP"], "\\", ["/n", "hop"], 10, [], 0,
         'Unable to change to "M:\\SRC\\HOP".'),
    # GONE was removed; the rescan finds "GONE.", which Windows cannot enter.
    "removed match, then one that cannot be entered":
        (SAMPLE + ["GONE"], SAMPLE + ["GONE."], "\\", ["gone"], 10, [], 1,
         'Unable to change to "M:\\GONE.".'),
    "path key from the root, tree file built first":
        (None, SAMPLE, "SRC", ["\\DOS"], 0, ['cd "\\DOS"'], 1, None),
    "path key up":
        (None, SAMPLE, "SRC\\HOP", [".."], 0, ['cd ".."'], 1, None),
    "path key down":
        (None, SAMPLE, "SRC", [".\\HOP"], 0, ['cd ".\\HOP"'], 1, None),
    "path key up and down":
        (None, SAMPLE, "SRC", ["..\\TMP"], 0, ['cd "..\\TMP"'], 1, None),
    "path key with a tree file":
        (SAMPLE, SAMPLE, "SRC\\HOP", ["\\DOS"], 0, ['cd "\\DOS"'], 0, None),
    "path key that cannot be entered":
        (None, SAMPLE, "SRC", ["\\NOPE"], 9, [], 1, 'Unable to change to "\\NOPE".'),
}


@pytest.mark.parametrize("listed, disk, cwd, words, status, batch, rebuilds, message",
                         RUN_TABLE.values(), ids=RUN_TABLE.keys())
def test_the_search_run(wine, listed, disk, cwd, words, status, batch, rebuilds, message):
    data = make_drive(wine, listed=listed, disk=disk)
    r = wine.run(*words, cwd=cwd)
    assert (r.status, r.err) == (status, fatal(message) if message else b"")
    assert r.result_batch.lines == batch
    assert r.lines.count(RESCAN) == rebuilds
    tree = r.tree_file()
    if rebuilds:  # a fresh listing: TOOLS is in no TreeFile written here
        assert "M:\\TOOLS" in tree.lines
        assert ("M:\\" + cwd in tree.lines) == (cwd not in ("\\", ".cache\\deep"))
    else:
        assert tree.raw == data


@pytest.mark.parametrize("words, status, target, rebuilds", [
    (["HOP"], 0, "SRC\\TOOLS\\HOP", 0),
    (["/c", "HOP"], 6, None, 1),
    (["/c", "/n", "HOP"], 6, None, 0),
    (["/r", "/c", "HOP"], 6, None, 1),
], ids=["case blind", "case sensitive", "no rescan", "rescan option"])
def test_case_sensitive_search_needs_the_current_directory_in_its_case(
        wine, words, status, target, rebuilds):
    # The shell keeps the case the user typed: its directory is M:\src\TOOLS.
    data = make_drive(wine)
    r = wine.shell([r"cd \src\tools", " ".join([wine.program] + words)])
    assert r.status == status
    assert r.lines.count(RESCAN) == rebuilds
    if target:
        assert landed(r) == target and r.err == b""
    else:
        assert r.err == fatal("The current working directory can't be found.")
        assert r.result_batch.raw == b""
    if not rebuilds:
        assert r.tree_file().raw == data


def test_repeating_a_key_visits_every_whole_name_match_and_wraps_round(wine):
    wine.tree({"A/HOP/X/hop/": None, "B/HOPPER/": None, "Old Stuff/Hop/": None,
               "USERS/HOPS/": None})
    step = [wine.program + " hop", r"call M:\TOOLS\dohop.bat", "cd"]
    r = wine.shell(step * 5)
    assert r.status == 0
    visits = [line for line in r.lines if line.startswith("M:\\")]
    assert visits == ["M:\\A\\HOP", "M:\\A\\HOP\\X\\hop", "M:\\Old Stuff\\Hop",
                      "M:\\A\\HOP", "M:\\A\\HOP\\X\\hop"]
    assert r.lines.count(RESCAN) == 1  # the first run built the TreeFile
