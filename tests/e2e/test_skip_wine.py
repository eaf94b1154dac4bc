"""hopi386.exe under Wine: /skip leaves the subtrees of the directories it
names out of the scan, by name, by path from the root and by wildcard, from
the command line and from hop.cfg; each skipped directory keeps its line."""

import pytest

SKIPS = ["Node_Modules", r"\windows\winsxs", "build-*"]

TREE = {
    "APP/node_modules/left-pad/lib/": None,
    "APP/SRC/node_modules/x/": None,
    "Windows/WinSxS/amd64_x/": None,
    "Windows/System32/drivers/": None,
    "OLD/Windows/WinSxS/kept/": None,
    "build-debug/obj/": None,
    "build-release/obj/": None,
    "buildtools/bin/": None,
}

# Wine lists names sorted without regard to case.
SKIPPED_TREE = ["APP", "APP\\node_modules", "APP\\SRC", "APP\\SRC\\node_modules",
                "build-debug", "build-release", "buildtools", "buildtools\\bin",
                "OLD", "OLD\\Windows", "OLD\\Windows\\WinSxS", "OLD\\Windows\\WinSxS\\kept",
                "TOOLS", "Windows", "Windows\\System32", "Windows\\System32\\drivers",
                "Windows\\WinSxS"]


def tree_bytes(lines):
    return b"".join(b"M:\\" + line.encode() + b"\r\n" for line in lines)


def skip_words():
    return [word for name in SKIPS for word in ("/skip", name)]


@pytest.mark.parametrize("source", ["command line", "hop.cfg", "install"])
def test_skipped_directories_keep_their_lines_and_lose_their_subtrees(wine, source):
    wine.tree(TREE)
    if source == "command line":
        r = wine.run("/q", *skip_words(), "/r")
    else:
        if source == "hop.cfg":
            wine.tree({"TOOLS/hop.cfg": "".join(f"/skip {name}\r\n" for name in SKIPS)})
        else:
            r = wine.run("/install", "/q", *skip_words(), cwd="TOOLS")
            assert (r.status, r.err) == (127, b"")
            assert r.config_file.raw == b"/q \r\n" + b"".join(
                b"/skip " + name.encode() + b" \r\n" for name in SKIPS)
        r = wine.run("/q", "/r")
    assert (r.status, r.out, r.err) == (127, b"", b"")
    assert r.tree_file().raw == tree_bytes(SKIPPED_TREE)

    # A skipped directory is still found by its name; what lies below it is
    # not, even after the rebuild that a failing key asks for.
    found = wine.run("/q", *skip_words(), "node_modules", cwd="APP")
    assert (found.status, found.err) == (0, b"")
    assert found.result_batch.lines == ["M:", 'cd "M:\\APP\\node_modules"']
    for key in ("left-pad", "amd64_x"):
        lost = wine.run("/q", "/ex", *skip_words(), key)
        assert lost.status == 3, key
        assert lost.err == f'hop: No match found for "{key}".\r\n'.encode()
    assert lost.tree_file().raw == tree_bytes(SKIPPED_TREE)


@pytest.mark.parametrize("words", [["/r", "/skip"], ["/skip", "/r"], ["/skip", "\\", "/r"],
                                   ["/skip", "M:", "/r"], ["/skip", "-r"]],
                         ids=["no name", "an option after it", "the root", "a drive",
                              "an option by its other switch character"])
def test_a_skip_that_names_no_directory_is_refused_before_anything_is_written(wine, words):
    wine.tree({"SRC/": None})
    r = wine.run(*words)
    assert r.status == 109
    assert r.err == b'hop: Option "/skip name" needs the name of a directory.\r\n'
    assert not r.tree_file().exists


def test_a_skip_on_one_drive_leaves_the_other_drives_whole(wine):
    wine.tree({"Windows/WinSxS/a/": None})
    other = wine.drive("N", {"Windows/WinSxS/a/": None})
    r = wine.run("/q", "/skip", r"m:\Windows\WinSxS", "/r")
    assert r.tree_file().lines == ["M:\\TOOLS", "M:\\Windows", "M:\\Windows\\WinSxS"]
    r = wine.run("/q", "/skip", r"m:\Windows\WinSxS", "/r", cwd="N:\\")
    assert r.status == 127, r.stderr
    assert r.tree_file("N").lines == ["N:\\Windows", "N:\\Windows\\WinSxS",
                                      "N:\\Windows\\WinSxS\\a"]
    assert other.exists("Windows\\WinSxS\\a")


def test_a_skip_name_beyond_ascii_matches_by_whole_characters_and_either_case(wine):
    # '?' takes é (two bytes) whole; МОСКВА names Москва as the file system
    # compares names.
    wine.tree({"SRC/Москва/a/": None, "SRC/café/b/": None, "SRC/cafés/c/": None})
    r = wine.run("/q", "/skip", "МОСКВА", "/skip", "caf?", "/r")
    assert (r.status, r.err) == (127, b"")
    assert sorted(r.tree_file().raw.decode().split("\r\n")[:-1]) == sorted(
        ["M:\\TOOLS", "M:\\SRC", "M:\\SRC\\café", "M:\\SRC\\cafés", "M:\\SRC\\cafés\\c",
         "M:\\SRC\\Москва"])
