"""hopi386.exe under Wine: the progress line of a rescan shows on a console
only (Wine makes a console of a terminal), redrawn in place and ended with
the final count; a file or a pipe gets none of it."""

import re

import pytest

RESCAN = "hop: Rescanning directory structure."
BANNER = (b"hop 1.0 - change to any directory by typing part of its name\r\n"
          b"Free software under the MIT License; see the file LICENSE.\r\n")
PROGRESS = re.compile(r"hop: Directories on M: (\d+)")


def big_tree(wine, width=40, depth=60):
    """width * depth directories and TOOLS: enough for the walk to take a
    while under Wine."""
    for i in range(width):
        for j in range(depth):
            (wine.root / f"D{i:02}" / f"E{j:02}").mkdir(parents=True)


def test_a_console_shows_one_progress_line_that_ends_with_the_final_count(wine):
    big_tree(wine)
    r = wine.console("/r", "/skip", "D3?")
    assert r.status == 127, r.raw
    found = len(wine.read("TOOLS\\dirtree.M").splitlines())
    assert found == 1 + 40 + 30 * 60
    # The counts drawn only grow, and the last one is the whole drive's.
    counts = [int(n) for n in PROGRESS.findall(r.text)]
    assert counts and counts == sorted(counts) and counts[-1] == found, counts
    # Drawn in place: the screen holds one progress line, after the message.
    screen = [line for line in r.screen if line]
    assert screen[-2:] == [RESCAN, f"hop: Directories on M: {found}"], screen


@pytest.mark.parametrize("words", [["/q", "/r"], ["/m", "hop"]], ids=["quiet", "mute"])
def test_a_quiet_console_shows_no_progress(wine, words):
    wine.tree({"HOP/": None})
    r = wine.console(*words)
    assert "Directories" not in r.text and RESCAN not in r.text, r.raw
    assert wine.read("TOOLS\\dirtree.M") == b"M:\\HOP\r\nM:\\TOOLS\r\n"


def test_no_progress_bytes_reach_a_file_or_a_pipe(wine):
    big_tree(wine, 10, 10)
    r = wine.run("/r")
    assert (r.status, r.out, r.err) == (127, BANNER + RESCAN.encode() + b"\r\n", b"")
    # Through cmd.exe: a redirection to a file, and a pipe into another program.
    s = wine.shell([r"M:\TOOLS\hopi386.exe /r > W:\file.txt",
                    r"M:\TOOLS\hopi386.exe /r | more > W:\pipe.txt"])
    assert s.status == 0, s.stderr
    scratch = wine.path("W:\\")
    for name in ("file.txt", "pipe.txt"):
        assert (scratch / name).read_bytes() == BANNER + RESCAN.encode() + b"\r\n", name
